// 5. Exec to the first byte on the line: the time from starting the door
// program for a remote caller (a DOOR.SYS on COM1, the line a
// pseudo-terminal, no local screen) to the first byte arriving at the
// caller's end, against a C program that opens the line and writes a byte
// (first_byte_floor), taken in turns; medians of several runs. The door is
// ended by SIGTERM each time, as a board ends a call (EndProgram).
// Usage: first_byte DOOR FLOOR
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench_figures.h"

extern char** environ;

namespace {
// Single starts of either kind spread by half on these shared machines:
// with 21 starts each, the ratio of the medians moved from 1.16 to 1.40
// between runs of the bench a minute apart.
constexpr int Runs = 61;

void WriteFile(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

// Ends the program as a board's hang-up does (SIGTERM), so that it takes
// its port lock and its watchers' socket away as after a call and the next
// start finds none left over (killed, every start would first clear a
// stale lock and a stale socket, which a board's normal night never
// shows). The line's output is read off meanwhile so that nothing blocks;
// SIGKILL after two seconds. Then a pause, after the floor too, so that
// the kernel's clearing up of the last program (the line's release) does
// not fall into the next start.
void EndProgram(pid_t pid, int far, bool term) {
  int exited = int(syscall(SYS_pidfd_open, pid, 0));
  if (term && exited >= 0) {
    kill(pid, SIGTERM);
    double until = BenchSeconds() + 2;
    struct pollfd p[2] = {{exited, POLLIN, 0}, {far, POLLIN, 0}};
    while (BenchSeconds() < until && poll(p, 2, 100) >= 0 && !(p[0].revents & POLLIN)) {
      char buffer[4096];
      if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) && read(far, buffer, sizeof buffer) <= 0) p[1].fd = -1;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (exited >= 0) close(exited);
  poll(nullptr, 0, 20);
}

// Starts the program with COM1 naming the line and everything else as
// this process has it, standard output to /dev/null; an argument "LINE"
// becomes the line's name. Gives the milliseconds to the first byte at
// the caller's end.
double FirstByteMs(const std::vector<std::string>& args, const std::string& folder, bool term) {
  BenchPty line;
  std::vector<std::string> env;
  for (char** e = environ; *e; e++)
    if (std::string(*e).rfind("COM1=", 0) != 0) env.push_back(*e);
  env.push_back("COM1=" + line.path);
  std::vector<char*> argv, envp;
  std::vector<std::string> given = args;
  for (std::string& a : given)
    if (a == "LINE") a = line.path;
  for (const std::string& a : given) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, line.far);
  posix_spawn_file_actions_addclose(&actions, line.near);
  if (chdir(folder.c_str()) != 0) return -1;
  pid_t pid;
  double start = BenchSeconds();
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return -1;
  struct pollfd p = {line.far, POLLIN, 0};
  double ms = poll(&p, 1, 5000) > 0 ? (BenchSeconds() - start) * 1e3 : -1;
  EndProgram(pid, line.far, term);
  posix_spawn_file_actions_destroy(&actions);
  return ms;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    printf("usage: first_byte DOOR FLOOR\n");
    return 1;
  }
  char folderName[] = "/tmp/door-first-byte-XXXXXX";
  if (!mkdtemp(folderName)) return 1;
  std::string folder = folderName;
  WriteFile(folder + "/DOOR.SYS",
            {"COM1:", "38400", "8", "1", "N", "Y", "N", "Y", "Y", "JOHN SMITH", "Wichita, KS", "316-555-0101",
             "316-555-0102", "SECRET", "100", "12", "12/01/26", "3600", "60", "GR", "24", "N", "1,2,3", "1",
             "12/31/27", "42", "Z", "3", "4", "120", "9999"});
  WriteFile(folder + "/DOORCONF.CFG", {folder + "/DOOR.SYS", "Kestrel's Nest BBS", "Jane", "Sysop", "25",
                                       "Thank you kindly!", "Jane Sysop", "12 Perch Lane", "Kestrel Falls, KS 66000"});
  std::string door = realpath(argv[1], nullptr), floor = realpath(argv[2], nullptr);
  std::vector<double> doorMs, floorMs;
  // Each kind first in every other pair, so that neither always starts on
  // the machine as the other left it.
  for (int run = 0; run < Runs; run++) {
    if (run % 2 == 1) floorMs.push_back(FirstByteMs({floor, "LINE"}, folder, false));
    doorMs.push_back(FirstByteMs({door, "DOORCONF.CFG"}, folder, true));
    if (run % 2 == 0) floorMs.push_back(FirstByteMs({floor, "LINE"}, folder, false));
  }
  std::string cleanup = "rm -rf '" + folder + "'";
  if (system(cleanup.c_str()) != 0) return 1;
  printf("median of %d starts each\n", Runs);
  BenchFigure("5. exec to the first byte on the line", "ms", BenchMedian(doorMs), BenchMedian(floorMs),
              "ratio at most 1.3");
  return 0;
}
