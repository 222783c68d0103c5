// Key echo through GetInput and the cost of waiting doors.
// 3. The time from a key written at the caller's end of a pseudo-terminal
//    to its echo arriving back, median and 99th percentile, with one door
//    and with 200 doors waiting; the floor is a C read-then-write echo on
//    the same kind of pseudo-terminal, taken in turns with the door, key
//    by key.
// 4. The wake-ups of doors waiting in GetInput (200 of them) and in Delay
//    in one minute, and the processor time of the 200 as a share of one
//    core. The floor is 0; the clock's minute needs one wake-up.
// With --wait-input or --wait-delay the program is one such waiting door.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"

namespace {
constexpr int Keys = 200;
// A run's median moves with the machine's load of the moment (on these
// shared machines a stretch of a few seconds can slow every wake-up): 21
// runs of 200 keys, about ten seconds, so that one such stretch does not
// decide the median of the runs.
constexpr int Runs = 21;
constexpr int WaitingDoors = 200;
constexpr int DelayDoors = 5;
constexpr int WindowSeconds = 60;

double NowMs() { return BenchSeconds() * 1e3; }

// Waits for the byte to come back at the caller's end.
bool AwaitEcho(int fd, char byte, int timeoutMs) {
  double end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    for (ssize_t i = 0; i < n; i++)
      if (buffer[i] == byte) return true;
  }
  return false;
}

// Types one key and waits for its echo: the time in milliseconds, or a
// negative number when it did not come back.
double EchoTime(int fd, char key) {
  double start = NowMs();
  if (write(fd, &key, 1) != 1 || !AwaitEcho(fd, key, 2000)) return -1;
  return NowMs() - start;
}

// Types the keys one at a time on the door's line and the floor's in
// turns, each key after the echo of the one before, so that each door key
// has a floor key beside it under the same load of the shared machine
// (keys taken in long stretches of one side and then the other measure the
// stretches as much as the echo). Each line still gets a key every 2 ms or
// so, as before.
void TypeKeysInTurns(int doorFd, int floorFd, std::vector<double>& door, std::vector<double>& floor) {
  for (int i = 0; i < Keys; i++) {
    char key = char('a' + i % 26);
    double doorMs = EchoTime(doorFd, key);
    if (doorMs < 0) return;
    door.push_back(doorMs);
    usleep(1000);
    double floorMs = EchoTime(floorFd, key);
    if (floorMs < 0) return;
    floor.push_back(floorMs);
    usleep(1000);
  }
}

// A door on its own new line, as the drop-file reader leaves it.
void SetUpDoor(BenchPty& line) {
  int16_t error;
  WinDefine(1, 0, 1, 1, 23, 80, error);
  WinOpen(1, error);
  WinDefine(2, 0, 24, 1, 25, 80, error);
  WinOpen(2, error);
  Door.AllowedKeys = AllCharacters();
  Door.FullKeySet = AllCharacters();
  Door.InactivityLimit = 7200;
  Caller.BaudRate = 38400;
  Caller.CommPort = 1;
  Caller.DataBits = 8;
  Caller.TimeDeadline = float(ClockSecondsOfDay() / 60 + 500);
  setenv("COM1", line.path.c_str(), 1);
  ComOpen(1, -384, 0, 1, 8, error);  // rates above 19200 go as minus the rate / 100
  if (error != 0) {
    std::printf("cannot open the line: error %d\n", error);
    exit(1);
  }
}

int WaitingDoor(bool inDelay) {
  BenchPty line;
  SetUpDoor(line);
  for (;;) {
    if (inDelay) Delay(75);
    else GetInput("", 0, 0, 7);
  }
}

pid_t StartWaitingDoor(const char* mode) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execl("/proc/self/exe", "input_echo", mode, nullptr);
    _exit(127);
  }
  return pid;
}

// The C floor: read a byte, write it back.
pid_t StartFloorEcho(int fd) {
  pid_t pid = fork();
  if (pid == 0) {
    char buffer[64];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0 || write(fd, buffer, size_t(n)) != n) _exit(0);
    }
  }
  return pid;
}

// Wake-ups (context switches) and processor nanoseconds of a process, all
// its threads.
struct Usage {
  long switches = 0;
  long long ns = 0;
};

Usage UsageOf(pid_t pid) {
  Usage usage;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return usage;
  while (struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string task = folder + "/" + entry->d_name;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        usage.switches += std::stol(line.substr(line.find(':') + 1));
    }
    std::ifstream schedstat(task + "/schedstat");
    long long ns = 0;
    schedstat >> ns;
    usage.ns += ns;
  }
  closedir(dir);
  return usage;
}

struct EchoFigures {
  std::vector<double> doorMedian, doorP99, floorMedian, floorP99;
};

// Runs the door's GetInput on this thread while another thread types;
// the floor echo is measured in the same turns.
void MeasureEcho(BenchPty& doorLine, EchoFigures& figures) {
  BenchPty floorLine;
  pid_t floorEcho = StartFloorEcho(floorLine.near);
  std::thread typist([&] {
    usleep(100000);
    for (int run = 0; run < Runs; run++) {
      std::vector<double> door, floor;
      TypeKeysInTurns(doorLine.far, floorLine.far, door, floor);
      char enter = '\r';
      if (write(doorLine.far, &enter, 1) != 1) return;
      figures.doorMedian.push_back(BenchMedian(door));
      figures.doorP99.push_back(BenchPercentile(door, 0.99));
      figures.floorMedian.push_back(BenchMedian(floor));
      figures.floorP99.push_back(BenchPercentile(floor, 0.99));
    }
  });
  for (int run = 0; run < Runs; run++) GetInput("", 0, 0, 7);
  typist.join();
  kill(floorEcho, SIGKILL);
  waitpid(floorEcho, nullptr, 0);
}

void PrintEcho(const char* with, const EchoFigures& figures) {
  std::string median = std::string("3. key echo, median, ") + with;
  std::string p99 = std::string("3. key echo, 99th percentile, ") + with;
  BenchFigure(median.c_str(), "ms", BenchMedian(figures.doorMedian), BenchMedian(figures.floorMedian),
              "ratio at most 1.3");
  BenchFigure(p99.c_str(), "ms", BenchMedian(figures.doorP99), BenchMedian(figures.floorP99), "ratio at most 1.3");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--wait-input") == 0) return WaitingDoor(false);
  if (argc == 2 && strcmp(argv[1], "--wait-delay") == 0) return WaitingDoor(true);

  BenchPty line;
  SetUpDoor(line);
  EchoFigures alone;
  MeasureEcho(line, alone);

  std::vector<pid_t> inputDoors, delayDoors;
  for (int i = 0; i < WaitingDoors; i++) inputDoors.push_back(StartWaitingDoor("--wait-input"));
  for (int i = 0; i < DelayDoors; i++) delayDoors.push_back(StartWaitingDoor("--wait-delay"));
  sleep(3);  // all of them started and waiting
  std::vector<Usage> before;
  for (pid_t pid : inputDoors) before.push_back(UsageOf(pid));
  for (pid_t pid : delayDoors) before.push_back(UsageOf(pid));
  double start = BenchSeconds();

  EchoFigures crowded;
  MeasureEcho(line, crowded);

  double left = WindowSeconds - (BenchSeconds() - start);
  if (left > 0) usleep(useconds_t(left * 1e6));
  double window = BenchSeconds() - start;
  std::vector<double> inputWakes, delayWakes;
  long long inputNs = 0;
  for (size_t i = 0; i < inputDoors.size() + delayDoors.size(); i++) {
    pid_t pid = i < inputDoors.size() ? inputDoors[i] : delayDoors[i - inputDoors.size()];
    Usage after = UsageOf(pid);
    double wakes = double(after.switches - before[i].switches) * 60 / window;
    if (i < inputDoors.size()) {
      inputWakes.push_back(wakes);
      inputNs += after.ns - before[i].ns;
    } else {
      delayWakes.push_back(wakes);
    }
  }
  for (pid_t pid : inputDoors) kill(pid, SIGKILL);
  for (pid_t pid : delayDoors) kill(pid, SIGKILL);
  while (wait(nullptr) > 0) {
  }

  printf("%d keys a run, median of %d runs; %d doors waiting in GetInput and %d in Delay for %.0f s\n", Keys, Runs,
         WaitingDoors, DelayDoors, window);
  PrintEcho("1 door", alone);
  PrintEcho("200 doors waiting", crowded);
  BenchFigure("4. wake-ups of a door in GetInput in a minute (median)", "", BenchMedian(inputWakes), 0,
              "at most 2 besides the minute's");
  BenchFigure("4. wake-ups of a door in Delay in a minute (median)", "", BenchMedian(delayWakes), 0,
              "at most 2 besides the minute's");
  BenchFigure("4. 200 doors in GetInput, share of one core", "%", 100.0 * inputNs / 1e9 / window, 0,
              "under 0.5 %");
  int16_t error;
  ComClose(1, error);
  return 0;
}
