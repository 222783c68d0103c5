// Throughput of the door's waiting send: a long text through SendToCaller
// into a pseudo-terminal whose far end reads as fast as it can, against a
// plain write() loop on the same kind of pseudo-terminal in the same run
// (goal: at least 0.97), with the context switches of both. Then the
// processor time the door uses while it waits for room on a line slower
// than the door. With --once door or --once plain it makes one send of
// either kind only, for bench/run to count its system calls under strace.
#include <fcntl.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/process.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"

namespace {
constexpr size_t TextBytes = 32u << 20;
// One send of either kind takes a tenth of a second or less, and on these
// shared machines single runs of the same send spread fourfold: the
// medians need many of them to settle. With 21 the ratio of the medians
// still moved from 0.83 to 1.50 between runs of the bench a few minutes
// apart; with 61 it stayed between 1.05 and 1.15 in four runs.
constexpr int Runs = 61;

long ContextSwitches() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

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

struct Send {
  double bytesPerSecond = 0, cpuSeconds = 0, wallSeconds = 0;
  long switches = 0;
};

Send PlainWriteLoop(const std::string& text) {
  BenchPty pty;
  Send send;
  long switches = ContextSwitches();
  double start = BenchSeconds();
  std::thread reader(ReadAll, pty.far, text.size(), 0);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = write(pty.near, text.data() + done, std::min<size_t>(8192, text.size() - done));
    if (put > 0) done += put;
  }
  reader.join();
  send.wallSeconds = BenchSeconds() - start;
  send.bytesPerSecond = text.size() / send.wallSeconds;
  send.switches = ContextSwitches() - switches;
  return send;
}

// Opens port 1 on a new pseudo-terminal as the door does and sends the
// text; the processor time is the door thread's.
Send DoorSend(const std::string& text, int pauseUs) {
  BenchPty pty;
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
  Send send;
  long switches = ContextSwitches();
  double start = BenchSeconds();
  double cpuStart = BenchSeconds(CLOCK_THREAD_CPUTIME_ID);
  std::thread reader(ReadAll, pty.far, text.size(), pauseUs);
  SendToCaller(text);
  send.cpuSeconds = BenchSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  reader.join();
  send.wallSeconds = BenchSeconds() - start;
  send.switches = ContextSwitches() - switches;
  ComClose(1, error);
  send.bytesPerSecond = text.size() / send.wallSeconds;
  return send;
}
}  // namespace

int main(int argc, char** argv) {
  SignalsInstall();  // as the door does first thing (door/main.cpp): its waits rely on them
  std::string text(TextBytes, '\0');
  for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>(' ' + i % 95);
  if (argc == 3 && strcmp(argv[1], "--once") == 0) {
    if (strcmp(argv[2], "door") == 0) DoorSend(text, 0);
    else PlainWriteLoop(text);
    return 0;
  }
  std::vector<double> plain, door, pairRatios, plainSwitches, doorSwitches;
  // Taken in turns, so that both see the same machine, and each first in
  // every other pair, so that neither always meets the machine as the
  // other left it.
  for (int run = 0; run < Runs; run++) {
    Send p, d;
    if (run % 2 == 0) {
      p = PlainWriteLoop(text);
      d = DoorSend(text, 0);
    } else {
      d = DoorSend(text, 0);
      p = PlainWriteLoop(text);
    }
    pairRatios.push_back(d.bytesPerSecond / p.bytesPerSecond);
    plain.push_back(p.bytesPerSecond / 1e6);
    door.push_back(d.bytesPerSecond / 1e6);
    plainSwitches.push_back(double(p.switches));
    doorSwitches.push_back(double(d.switches));
  }
  printf("SendToCaller of %zu MB, median of %d runs\n", TextBytes >> 20, Runs);
  BenchFigure("2. SendToCaller speed (floor: write() loop)", "MB/s", BenchMedian(door), BenchMedian(plain),
              "ratio at least 0.97");
  // What the ratio of the medians stands on: single runs of either kind
  // spread twofold and more (the kernel's pseudo-terminal work and the
  // wake-ups of the three threads land differently on the processors from
  // run to run, for the plain loop as for the door), and so does the
  // ratio within a pair. Set against itself (in place of the door), the
  // plain loop's two medians came 0.97 to 1.03 apart in five runs.
  printf("   middle half of the runs: door %.0f to %.0f MB/s, floor %.0f to %.0f MB/s; "
         "door/floor within a pair: median %.2f, middle half %.2f to %.2f\n",
         BenchPercentile(door, 0.25), BenchPercentile(door, 0.75), BenchPercentile(plain, 0.25),
         BenchPercentile(plain, 0.75), BenchMedian(pairRatios), BenchPercentile(pairRatios, 0.25),
         BenchPercentile(pairRatios, 0.75));
  BenchFigure("2. SendToCaller context switches", "", BenchMedian(doorSwitches), BenchMedian(plainSwitches),
              "-");

  // A line the door outruns, yet faster than any modem: the far end takes
  // 1024 bytes every 10 ms (about 100 KB/s).
  std::string slowText(256u << 10, 'x');
  Send slow = DoorSend(slowText, 10000);
  printf("waiting for room on a slow line: %.2f ms of processor time in %.0f ms of sending %zu KB (%.3f %%)\n",
         slow.cpuSeconds * 1e3, slow.wallSeconds * 1e3, slowText.size() >> 10, 100 * slow.cpuSeconds / slow.wallSeconds);
  return 0;
}
