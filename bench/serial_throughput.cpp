// Throughput of the door's waiting send: a long text through SendToCaller
// into a pseudo-terminal whose far end reads as fast as it can, as a ratio
// of a plain write() loop on the same kind of pseudo-terminal in the same
// run (goal: at least 0.8). Then the processor time the door uses while it
// waits for room on a line that is slower than the door.
#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "doorlib/dropfiles/caller_record.h"
#include "support/serial/com_driver.h"
#include "support/serial/remote_io.h"

namespace {
constexpr size_t TextBytes = 32u << 20;
constexpr int Runs = 9;

double Seconds(clockid_t clock) {
  struct timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

struct Pty {
  int far = -1, near = -1;
  std::string path;
  Pty() {
    char name[256];
    if (openpty(&far, &near, name, nullptr, nullptr) != 0) {
      perror("openpty");
      exit(1);
    }
    path = name;
    struct termios raw;
    for (int fd : {far, near}) {
      tcgetattr(fd, &raw);
      cfmakeraw(&raw);
      tcsetattr(fd, TCSANOW, &raw);
    }
  }
  ~Pty() {
    close(far);
    close(near);
  }
};

// The far end: reads until count bytes came; pauseUs after each read makes
// a slow line.
void ReadAll(int fd, size_t count, int pauseUs) {
  std::vector<char> buffer(1 << 16);
  size_t got = 0;
  while (got < count) {
    ssize_t n = read(fd, buffer.data(), pauseUs ? 1024 : buffer.size());
    if (n <= 0) break;
    got += n;
    if (pauseUs) usleep(pauseUs);
  }
}

double PlainWriteLoop(const std::string& text) {
  Pty pty;
  double start = Seconds(CLOCK_MONOTONIC);
  std::thread reader(ReadAll, pty.far, text.size(), 0);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(pty.near, text.data() + done, std::min<size_t>(8192, text.size() - done));
    if (put > 0) done += put;
  }
  reader.join();
  return text.size() / (Seconds(CLOCK_MONOTONIC) - start);
}

// Opens port 1 on a new pseudo-terminal as the door does, sends the text,
// and gives the bytes per second; cpuSeconds gets the door thread's
// processor time.
double DoorSend(const std::string& text, int pauseUs, double& cpuSeconds, double& wallSeconds) {
  Pty pty;
  setenv("COM1", pty.path.c_str(), 1);
  int16_t error;
  ComOpen(1, -1152, 0, 1, 8, error);
  if (error != 0) {
    printf("ComOpen gave %d\n", error);
    exit(1);
  }
  ComSetCtsFlow(1, true, error);
  Caller.BaudRate = 115200;
  Caller.CommPort = 1;
  double start = Seconds(CLOCK_MONOTONIC);
  double cpuStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
  std::thread reader(ReadAll, pty.far, text.size(), pauseUs);
  SendToCaller(text);
  cpuSeconds = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  reader.join();
  wallSeconds = Seconds(CLOCK_MONOTONIC) - start;
  ComClose(1, error);
  return text.size() / wallSeconds;
}
}  // namespace

int main() {
  std::string text(TextBytes, '\0');
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>(' ' + i % 95);
  std::vector<double> plain, door;
  double cpu, wall;
  for (int run = 0; run < Runs; run++) {  // taken in turns, so that both see the same machine
    plain.push_back(PlainWriteLoop(text));
    door.push_back(DoorSend(text, 0, cpu, wall));
  }
  std::sort(plain.begin(), plain.end());
  std::sort(door.begin(), door.end());
  double plainMedian = plain[Runs / 2], doorMedian = door[Runs / 2];
  printf("plain write() loop: %.1f MB/s (median of %d runs of %zu MB)\n", plainMedian / 1e6, Runs, TextBytes >> 20);
  printf("SendToCaller:       %.1f MB/s\n", doorMedian / 1e6);
  printf("ratio: %.2f (goal: at least 0.80)\n", doorMedian / plainMedian);

  // A line the door outruns, yet faster than any modem: the far end takes
  // 1024 bytes every 10 ms (about 100 KB/s).
  std::string slowText(256u << 10, 'x');
  DoorSend(slowText, 10000, cpu, wall);
  printf("waiting for room on a slow line: %.2f ms of processor time in %.0f ms of sending %zu KB (%.3f %%)\n",
         cpu * 1e3, wall * 1e3, slowText.size() >> 10, 100 * cpu / wall);
  return 0;
}
