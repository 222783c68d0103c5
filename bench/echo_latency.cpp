// Echo latency: the time from a byte written at the far end of the line to
// ComRxCount seeing it, while the door waits as its input loop does
// (WaitForEvent). Goal: median under 2 ms.
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/wait.h"
#include "support/serial/com_driver.h"

namespace {
constexpr int Samples = 500;

double Ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
}  // namespace

int main() {
  int far, near;
  char name[256];
  if (openpty(&far, &near, name, nullptr, nullptr) != 0) {
    perror("openpty");
    return 1;
  }
  struct termios raw;
  tcgetattr(far, &raw);
  cfmakeraw(&raw);
  tcsetattr(far, TCSANOW, &raw);
  setenv("COM1", name, 1);
  int16_t error;
  ComOpen(1, -1152, 0, 1, 8, error);
  if (error != 0) {
    printf("ComOpen gave %d\n", error);
    return 1;
  }
  std::vector<double> times;
  for (int i = 0; i < Samples; i++) {
    char byte = static_cast<char>('a' + i % 26);
    double start = Ms();
    if (write(far, &byte, 1) != 1) break;
    int count = 0;
    for (;;) {
      ComRxCount(1, count, error);
      if (count > 0) break;
      WaitForEvent(100);
    }
    times.push_back(Ms() - start);
    std::string got;
    ComReceive(1, 1, got, error);
    usleep(1000);  // the door has its own work between keys
  }
  ComClose(1, error);
  std::sort(times.begin(), times.end());
  printf("byte on the line to ComRxCount: median %.3f ms, 90th percentile %.3f ms, worst %.3f ms (%zu samples; goal: median under 2 ms)\n",
         times[times.size() / 2], times[times.size() * 9 / 10], times.back(), times.size());
  return 0;
}
