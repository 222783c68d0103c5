// Prints how fast GetInput echoes a key typed by the caller (median time
// from the key written at the caller's end of a pseudo-terminal to its echo
// arriving back), and the processor time the door uses while GetInput waits
// with no key coming. Goals: echo under 5 ms, waiting near 0 %.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"

namespace {
double NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

double ProcessorSeconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits for the byte to come back at the caller's end.
bool AwaitEcho(int master, char byte, int timeoutMs) {
  double end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[256];
    ssize_t n = read(master, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; i++)
      if (buffer[i] == byte) return true;
  }
  return false;
}
}  // namespace

int main() {
  int master, slave;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  struct termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  setenv("COM1", name, 1);

  int16_t error;
  WinDefine(1, 0, 1, 1, 23, 80, error);
  WinOpen(1, error);
  WinDefine(2, 0, 24, 1, 25, 80, error);
  WinOpen(2, error);
  Door.AllowedKeys = AllCharacters();
  Door.FullKeySet = AllCharacters();
  Caller.BaudRate = 38400;
  Caller.CommPort = 1;
  Caller.DataBits = 8;
  Caller.TimeDeadline = float(ClockSecondsOfDay() / 60 + 500);
  ComOpen(1, -384, 0, 1, 8, error);  // rates above 19200 go as minus the rate / 100
  if (error != 0) {
    std::printf("cannot open the line: error %d\n", error);
    return 1;
  }

  const int keys = 200;
  std::vector<double> echoes;
  double idleShare = 0;
  std::thread caller([&] {
    usleep(200000);
    for (int i = 0; i < keys; i++) {
      char key = char('a' + i % 26);
      double start = NowMs();
      if (write(master, &key, 1) != 1) break;
      if (!AwaitEcho(master, key, 2000)) break;
      echoes.push_back(NowMs() - start);
      usleep(5000);
    }
    double cpuBefore = ProcessorSeconds(), wallBefore = NowMs();
    sleep(3);
    idleShare = (ProcessorSeconds() - cpuBefore) / ((NowMs() - wallBefore) / 1000.0);
    char enter = '\r';
    ssize_t n = write(master, &enter, 1);
    (void)n;
  });
  GetInput("", 0, 0, 7);
  caller.join();

  std::sort(echoes.begin(), echoes.end());
  if (echoes.empty()) {
    std::printf("no echo came back\n");
    return 1;
  }
  std::printf("echo of a caller's key: median %.3f ms, 90th percentile %.3f ms over %zu keys (goal: under 5 ms)\n",
              echoes[echoes.size() / 2], echoes[echoes.size() * 9 / 10], echoes.size());
  std::printf("processor time while GetInput waits: %.3f %% of the wall time\n", idleShare * 100);
  ComClose(1, error);
  return 0;
}
