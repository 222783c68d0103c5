// PrintLine of coloured text: 4,000 lines with @X colour codes to a caller
// on a pseudo-terminal whose far end (another process) reads as fast as it
// can, against a plain write() loop of the same rendered bytes on the same
// kind of pseudo-terminal, taken in turns; medians of several runs. Goals:
// at least 0.9 of the floor's speed, at most 2x its processor time.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/held_output.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/video.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"

extern char** environ;

namespace {
constexpr int Lines = 4000;
// Single runs of either kind spread twofold on these shared machines: the
// medians need many of them to settle, as the long send's do. With 21 the
// speed's ratio moved from 0.82 to 1.09 between runs of the bench a minute
// apart on a quiet machine; with 101, from 0.93 to 1.02. A profiler, which
// wants the door's part only (--door), gets 21.
constexpr int Runs = 101;
constexpr int ProfiledRuns = 21;
const char* const Words[] = {"Kestrel", "nest", "caller", "board", "donation", "registered", "colour", "line"};

uint64_t Fnv(const char* bytes, size_t count, uint64_t hash = 1469598103934665603ull) {
  for (size_t i = 0; i < count; i++) hash = (hash ^ uint8_t(bytes[i])) * 1099511628211ull;
  return hash;
}

// The far end: reads count bytes from fd and ends with 0 when they hash to
// the expected value. It first says it is ready on the descriptor ready.
int ReadAndHash(int fd, size_t count, uint64_t expected, int ready) {
  std::vector<char> buffer(1 << 16);
  if (write(ready, "r", 1) != 1) return 2;
  close(ready);
  size_t got = 0;
  uint64_t hash = 1469598103934665603ull;
  while (got < count) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) return 2;
    hash = Fnv(buffer.data(), size_t(n), hash);
    got += size_t(n);
  }
  return hash == expected && got == count ? 0 : 1;
}

// This program's file, for starting the reader (a profiler's
// /proc/self/exe would be the profiler's).
std::string selfPath;

// Starts the far end as a program of its own (this one, with --reader),
// and waits until it is ready, before either side's clock starts. A forked
// copy of this process would share its memory while the side measured
// writes: the copy-on-write faults (forty a run for the door, whose
// buffers are larger, six for the plain loop) and the fork itself would be
// counted as the writer's work, which a door never does.
pid_t StartReader(int fd, size_t count, uint64_t expected) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 3);
  posix_spawn_file_actions_adddup2(&actions, ready[1], 4);
  std::string countText = std::to_string(count), hashText = std::to_string(expected);
  char* args[] = {const_cast<char*>("print_line"), const_cast<char*>("--reader"), countText.data(), hashText.data(),
                  nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, selfPath.c_str(), &actions, nullptr, args, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(ready[1]);
  char byte;
  if (pid > 0 && read(ready[0], &byte, 1) != 1) printf("the reader did not start\n");
  close(ready[0]);
  return pid;
}

bool ReaderDone(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Run {
  double seconds = 0, processor = 0;
};

Run PlainLoop(const std::string& bytes, uint64_t hash) {
  BenchPty pty;
  pid_t reader = StartReader(pty.far, bytes.size(), hash);
  double start = BenchSeconds(), cpu = BenchProcessorSeconds();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(pty.near, bytes.data() + done, std::min<size_t>(8192, bytes.size() - done));
    if (put > 0) done += size_t(put);
  }
  Run run;
  run.processor = BenchProcessorSeconds() - cpu;
  if (!ReaderDone(reader)) printf("the plain loop's bytes did not arrive whole\n");
  run.seconds = BenchSeconds() - start;
  return run;
}

Run DoorLines(int far, const std::vector<std::string>& lines, size_t count, uint64_t hash) {
  pid_t reader = StartReader(far, count, hash);
  double start = BenchSeconds(), cpu = BenchProcessorSeconds();
  for (const std::string& line : lines) PrintLine(line, 0, 1, 7);
  SendHeldOutput();  // as the door's next wait (for a key, say) would
  VideoMemory();     // and a look at the local screen (the console's, a watcher's) after it
  Run run;
  run.processor = BenchProcessorSeconds() - cpu;
  bool whole = ReaderDone(reader);
  run.seconds = BenchSeconds() - start;
  run.processor = BenchProcessorSeconds() - cpu;  // the pump's last sends too
  if (!whole) printf("the door's bytes differ from the rendered text\n");
  return run;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--reader")
    return ReadAndHash(3, std::stoull(argv[2]), std::stoull(argv[3]), 4);
  char self[PATH_MAX];
  ssize_t selfLength = readlink("/proc/self/exe", self, sizeof self - 1);
  selfPath = selfLength > 0 ? std::string(self, size_t(selfLength)) : std::string(argv[0]);
  SignalsInstall();  // as the door does first thing (door/main.cpp): its waits for room rely on them
  // --door runs the door's part alone, for a profiler.
  const bool doorOnly = argc > 1 && std::string(argv[1]) == "--door";
  // The lines, and the bytes an ANSI caller receives for them.
  std::vector<std::string> lines;
  std::string rendered;
  for (int i = 0; i < Lines; i++) {
    std::string line;
    rendered += AnsiColour(7, 0);  // PrintLine's own colour first
    int background = 0;
    for (int piece = 0; piece < 12; piece++) {
      int foreground = 1 + (i + piece) % 15;
      const char* hex = "0123456789ABCDEF";
      line += std::string("@X") + hex[background] + hex[foreground] + Words[(i + piece) % 8] + " ";
      rendered += AnsiColour(foreground, background) + Words[(i + piece) % 8] + " ";
    }
    rendered += "\r\n";
    lines.push_back(line);
  }
  uint64_t hash = Fnv(rendered.data(), rendered.size());

  int16_t error;
  WinDefine(1, 0, 1, 1, 23, 80, error);
  WinOpen(1, error);
  WinDefine(2, 0, 24, 1, 25, 80, error);
  WinOpen(2, error);
  Door.CurrentWindow = 1;
  Door.ProgramName = "Bench";
  Door.ProgramVersion = "1";
  BenchPty line;
  setenv("COM1", line.path.c_str(), 1);
  Caller.BaudRate = 115200;
  Caller.CommPort = 1;
  Caller.GraphicsMode = 1;
  Caller.UserName = "BENCH CALLER";
  Caller.TimeDeadline = float(ClockSecondsOfDay() / 60 + 1000);
  Output.TimeCheckGuard = "";
  ComOpen(1, -1152, 0, 1, 8, error);
  if (error != 0) {
    printf("ComOpen gave %d\n", error);
    return 1;
  }
  ComSetCtsFlow(1, true, error);

  std::vector<double> plainSpeed, doorSpeed, plainCpu, doorCpu;
  const int runs = doorOnly ? ProfiledRuns : Runs;
  // Taken in turns, so that both see the same machine, and each first in
  // every other pair, so that neither always meets the machine as the
  // other left it.
  for (int run = 0; run < runs; run++) {
    Run plain, door;
    if (run % 2 == 0) {
      plain = doorOnly ? Run{1, 1} : PlainLoop(rendered, hash);
      door = DoorLines(line.far, lines, rendered.size(), hash);
    } else {
      door = DoorLines(line.far, lines, rendered.size(), hash);
      plain = doorOnly ? Run{1, 1} : PlainLoop(rendered, hash);
    }
    plainSpeed.push_back(rendered.size() / plain.seconds / 1e6);
    doorSpeed.push_back(rendered.size() / door.seconds / 1e6);
    plainCpu.push_back(plain.processor * 1e3);
    doorCpu.push_back(door.processor * 1e3);
  }
  ComClose(1, error);
  printf("%d lines with @X codes, %.0f KB as rendered, median of %d runs\n", Lines, rendered.size() / 1e3, runs);
  BenchFigure("1. PrintLine speed (floor: write() loop of the bytes)", "MB/s", BenchMedian(doorSpeed),
              BenchMedian(plainSpeed), "ratio at least 0.9");
  BenchFigure("1. PrintLine processor time", "ms", BenchMedian(doorCpu), BenchMedian(plainCpu),
              "ratio at most 2");
  return 0;
}
