// The watchers' figures: the door's processor time with its socket open and
// no watcher against the same door with watchers off, a waiting door's
// processor time with one watcher attached, and the time from a watcher's
// key to the screen that echoes it (median of many), beside the floor of a
// plain round trip over a UNIX-domain socket pair in the same run.
// Usage: watch_figures DOOR-PROGRAM CONFIGURATION-FILE
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/watch_protocol.h"

namespace {
double NowMs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The processor time of all a process's threads in seconds, to the
// nanosecond (the scheduler's own count; the tick counts of /proc/PID/stat
// are too coarse for a waiting door).
double ProcessorSeconds(pid_t pid) {
  std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
      double ns = 0;
      if (in >> ns) total += ns / 1e9;
    }
    closedir(dir);
  }
  return total;
}

// The door in local mode, headless, in folder, with its run folder given.
pid_t StartDoor(const std::string& door, const std::string& folder, const std::string& runFolder) {
  std::string input = folder + "/input";
  std::ofstream(input) << "bench caller\nn\n";
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    freopen(input.c_str(), "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    setenv("DOOR_RUN_DIR", runFolder.c_str(), 1);
    execl(door.c_str(), door.c_str(), "DOORCONF.CFG", "LOCAL", (char*)nullptr);
    _exit(127);
  }
  return pid;
}

void StopDoor(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

std::string SocketOf(const std::string& runFolder, pid_t pid) {
  return runFolder + "/local-" + std::to_string(pid) + ".sock";
}

int Connect(const std::string& path) {
  for (int i = 0; i < 200; i++) {
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    usleep(20000);
  }
  return -1;
}

// Reads the door's messages until a Screen whose cells hold text arrives
// (or any Screen when text is empty); false on a time-out.
bool NextScreen(int fd, WatchReader& reader, const std::string& text, int timeoutMs) {
  double end = NowMs() + timeoutMs;
  for (;;) {
    uint8_t type;
    std::string payload;
    while (WatchReaderNext(reader, type, payload) == WatchRead::Message) {
      if (type != WatchScreen) continue;
      std::string characters;
      for (size_t i = 3; i < payload.size(); i += 2) characters += payload[i];
      if (text.empty() || characters.find(text) != std::string::npos) return true;
    }
    int left = int(end - NowMs());
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return false;
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    WatchReaderFeed(reader, std::string_view(buffer, size_t(n)));
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Processor seconds of a waiting door over the seconds given.
double WaitingProcessor(pid_t pid, int seconds) {
  double before = ProcessorSeconds(pid);
  sleep(unsigned(seconds));
  return ProcessorSeconds(pid) - before;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "Usage: watch_figures DOOR-PROGRAM CONFIGURATION-FILE\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  char* absolute = realpath(argv[1], nullptr);  // the door runs in a folder of its own
  if (absolute == nullptr) {
    fprintf(stderr, "watch_figures: %s: %s\n", argv[1], strerror(errno));
    return 2;
  }
  std::string door = absolute;
  free(absolute);
  char pattern[] = "/tmp/watchbench.XXXXXX";
  std::string folder = mkdtemp(pattern);
  // The reminder waits for a key at its amount line.
  std::ifstream config(argv[2]);
  std::ofstream out(folder + "/DOORCONF.CFG");
  std::string line;
  for (int n = 1; std::getline(config, line); n++) out << (n == 5 ? "@WAIT@" : "") << line << "\n";
  out.close();
  std::string run = folder + "/run";
  mkdir((folder + "/off").c_str(), 0755);  // open to others: the door runs without watchers
  const int Seconds = 5, Runs = 3;

  // The waiting door's processor share, median of the runs, in per cent.
  std::vector<double> off, idle, watchedRuns;
  for (int r = 0; r < Runs; r++) {
    pid_t without = StartDoor(door, folder, folder + "/off");
    sleep(2);
    off.push_back(100 * WaitingProcessor(without, Seconds) / Seconds);
    StopDoor(without);
    pid_t open = StartDoor(door, folder, run);
    sleep(2);
    idle.push_back(100 * WaitingProcessor(open, Seconds) / Seconds);
    StopDoor(open);
  }
  printf("waiting door, watchers off: %.4f %% of a core; socket open, no watcher: %.4f %% (goal: no more)\n",
         Median(off), Median(idle));

  int fd = -1;
  pid_t watched = -1;
  WatchReader reader;
  for (int r = 0; r < Runs; r++) {
    if (fd >= 0) {
      close(fd);
      StopDoor(watched);
    }
    watched = StartDoor(door, folder, run);
    fd = Connect(SocketOf(run, watched));
    if (fd < 0) {
      fprintf(stderr, "The door's socket %s does not answer.\n", SocketOf(run, watched).c_str());
      return 1;
    }
    std::string hello = WatchEncodeHello({WatchVersion, WatchPurposeWatch});
    (void)!write(fd, hello.data(), hello.size());
    reader = WatchReader{};
    reader.side = WatchSide::Watcher;
    NextScreen(fd, reader, "continue:", 5000);
    double before = ProcessorSeconds(watched);
    double end = NowMs() + Seconds * 1000;
    while (NowMs() < end) NextScreen(fd, reader, "", int(end - NowMs()));  // reads what comes
    watchedRuns.push_back(100 * (ProcessorSeconds(watched) - before) / Seconds);
  }
  printf("waiting door, one watcher attached: %.4f %% of a core (goal: under 0.1 %%)\n", Median(watchedRuns));

  // Key echo: a chat, then letters one at a time.
  std::string f10 = WatchEncodeKey(std::string{'\0', 68});
  (void)!write(fd, f10.data(), f10.size());
  if (!NextScreen(fd, reader, "This is Jane Sysop.", 5000)) fprintf(stderr, "watch_figures: no chat\n");
  std::vector<double> echoes;
  std::string typed;
  for (int i = 0; i < 60; i++) {
    char letter = char('a' + i % 26);
    typed += letter;
    if (typed.size() > 20) {  // a fresh line keeps the text findable
      std::string enter = WatchEncodeKey("\r");
      (void)!write(fd, enter.data(), enter.size());
      NextScreen(fd, reader, "", 1000);
      typed = std::string(1, letter);
    }
    std::string key = WatchEncodeKey(std::string(1, letter));
    double start = NowMs();
    (void)!write(fd, key.data(), key.size());
    if (NextScreen(fd, reader, typed, 2000)) {
      echoes.push_back(NowMs() - start);
    } else {
      fprintf(stderr, "watch_figures: no echo of %s\n", typed.c_str());
    }
    usleep(40000);  // past the 30-a-second pacing, as a typist is
  }
  close(fd);
  StopDoor(watched);

  // The floor: one byte there and back over a socket pair.
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  std::vector<double> floors;
  fflush(stdout);
  pid_t echo = fork();
  if (echo == 0) {
    close(pair[0]);
    char c;
    while (read(pair[1], &c, 1) == 1) (void)!write(pair[1], &c, 1);
    _exit(0);
  }
  for (int i = 0; i < 60; i++) {
    char c = 'x';
    double start = NowMs();
    (void)!write(pair[0], &c, 1);
    (void)!read(pair[0], &c, 1);
    floors.push_back(NowMs() - start);
  }
  close(pair[0]);
  close(pair[1]);
  waitpid(echo, nullptr, 0);
  printf("watcher's key to its echo: median %.2f ms of %zu (goal: under 20 ms); socket round trip floor %.3f ms\n",
         Median(echoes), echoes.size(), Median(floors));
  std::string cleanup = "rm -rf " + folder;
  (void)!system(cleanup.c_str());
  return 0;
}
