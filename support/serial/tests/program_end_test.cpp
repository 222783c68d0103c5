// The port is put back however the program ends: a door in miniature
// (tests/child/serial_end_child.cpp) runs on a pseudo-terminal and is ended
// by each signal a board uses, by a fatal error and by returning from main.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "support/serial/tests/pty_line.h"

extern char** environ;

namespace {
struct Child {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
};

Child StartChild(const std::string& device, const std::string& how) {
  Child child;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string program = SERIAL_END_CHILD;
  char* args[] = {program.data(), const_cast<char*>(device.c_str()), const_cast<char*>(how.c_str()), nullptr};
  posix_spawn(&child.pid, program.c_str(), &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  child.out = pipeFds[0];
  return child;
}

// What the child writes until the text shows, its output ends (ended set)
// or timeoutMs passes.
std::string ReadUntil(const Child& child, const std::string& until, int timeoutMs, bool* ended = nullptr) {
  std::string got;
  while (got.find(until) == std::string::npos) {
    struct pollfd fd = {child.out, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) break;
    char bytes[256];
    ssize_t n = read(child.out, bytes, sizeof bytes);
    if (n <= 0) {
      if (ended) *ended = true;
      break;
    }
    got.append(bytes, n);
  }
  return got;
}

// The exit code; -1 when the child had to be killed after timeoutMs, and
// 128 + the signal when a signal ended it.
int WaitForEnd(Child& child, int timeoutMs) {
  bool ended = false;
  ReadUntil(child, std::string(1, '\0'), timeoutMs, &ended);  // reads to the end of its output
  int status = 0;
  if (!ended) {
    kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    close(child.out);
    return -1;
  }
  waitpid(child.pid, &status, 0);  // its output is closed: it is ending
  close(child.out);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
}  // namespace

TEST(ProgramEnd, ThePortIsPutBackAfterEverySignalAFatalErrorAndAReturnFromMain) {
  struct Case {
    const char* how;
    const char* mode;
    int signal;
    int exitCode;
  } cases[] = {
      {"SIGTERM", "wait", SIGTERM, 0},
      {"SIGINT", "wait", SIGINT, 0},
      {"SIGHUP", "wait", SIGHUP, 0},
      {"SIGQUIT", "wait", SIGQUIT, 0},
      {"SIGTERM while waiting for room", "send", SIGTERM, 0},
      {"SIGHUP while waiting for room", "send", SIGHUP, 0},
      {"return from main", "return", 0, 0},
      {"fatal file error", "fatal", 0, 53},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    PtyLine line;
    ASSERT_GE(line.far, 0);
    struct termios before = line.Settings();
    cfsetospeed(&before, B4800);
    cfsetispeed(&before, B4800);
    before.c_lflag |= ICANON | ECHO;
    before.c_cc[VMIN] = 3;
    ASSERT_EQ(tcsetattr(line.watch, TCSANOW, &before), 0);
    std::string expected = SettingsText(line.Settings());
    Child child = StartChild(line.path, c.mode);
    ASSERT_GT(child.pid, 0);
    ASSERT_NE(ReadUntil(child, "open\n", 5000).find("open"), std::string::npos);
    EXPECT_NE(SettingsText(line.Settings()), expected);  // raw at 2400 while open
    if (c.signal) {
      // Time to fill the line and the ring, and to wait for room (the
      // signal ends the call wherever it comes, so this only makes the
      // wait likely, not needed).
      if (std::string(c.mode) == "send") usleep(300 * 1000);
      kill(child.pid, c.signal);
    } else {
      kill(child.pid, SIGUSR1);  // end now, as the mode says
    }
    EXPECT_EQ(WaitForEnd(child, 5000), c.exitCode);
    EXPECT_EQ(SettingsText(line.Settings()), expected);
  }
}

// A fault on the pump thread (a device whose modem read faults there) still
// meets the console's crash handler: the sysop's terminal gets its settings
// and its main screen back before the program dies.
TEST(ProgramEnd, AFaultOnThePumpThreadPutsTheTerminalBack) {
  PtyLine line;     // the caller's line
  PtyLine console;  // the sysop's terminal
  ASSERT_GE(line.far, 0);
  ASSERT_GE(console.far, 0);
  struct termios cooked = console.Settings();
  cooked.c_iflag |= ICRNL | IXON;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  ASSERT_EQ(tcsetattr(console.watch, TCSANOW, &cooked), 0);
  std::string expected = SettingsText(console.Settings());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; fd++) posix_spawn_file_actions_addopen(&actions, fd, console.path.c_str(), O_RDWR, 0);
  std::string program = SERIAL_END_CHILD;
  std::string mode = "fault";
  char* args[] = {program.data(), line.path.data(), mode.data(), nullptr};
  std::string term = "TERM=xterm";
  // In the sanitizer build the sanitizer's runtime would take the fault
  // before the console's crash handler; leave the fault signals to the door.
  std::string faults = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
  std::string asan = "ASAN_OPTIONS=" + faults;
  std::string tsan = "TSAN_OPTIONS=" + faults;
  char* env[] = {term.data(), asan.data(), tsan.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, args, env), 0);
  posix_spawn_file_actions_destroy(&actions);

  std::string shown;
  int status = 0;
  bool ended = false;
  for (int round = 0; round < 100 && !ended; round++) {
    shown += console.ReceiveFor(50);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  shown += console.ReceiveFor(50);
  ASSERT_TRUE(ended) << "the fault ends the program";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  size_t alternate = shown.rfind("\x1b[?1049h");
  ASSERT_NE(alternate, std::string::npos) << "the console took the alternate screen";
  EXPECT_NE(shown.find("\x1b[?1049l", alternate), std::string::npos) << "and gave the main screen back";
  EXPECT_EQ(SettingsText(console.Settings()), expected);
}
