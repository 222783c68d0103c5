// The shell to DOS: the sysop's own shell on the sysop's terminal. The
// console gives the terminal back around it. The shell gets standard
// input, output and error and nothing else of the door: every other
// descriptor (the caller's serial line among them) is closed in the child,
// so nothing the caller types reaches it.
#include "platform/shell.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console.h"

namespace {
const char* ShellPath() {
  const char* shell = getenv("SHELL");
  return shell && *shell ? shell : "/bin/sh";
}

// The terminal the sysop's shell runs on: the console's, standard output,
// or standard input when only that one is a terminal; -1 for none.
int ShellTerminal() {
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  if (isatty(STDIN_FILENO)) return STDIN_FILENO;
  return -1;
}

// An interactive shell (bash) puts itself in a process group of its own and
// makes that the terminal's foreground group. One that ends without handing
// the terminal back (killed, `kill -9 $$` inside it) leaves the door in the
// background, where its next change of the terminal's modes would stop it
// (SIGTTOU) and hold the node until somebody types `fg`. So the door takes
// the terminal back itself, whatever the shell did, when it had it before:
// with SIGTTOU blocked, tcsetpgrp is allowed from the background.
void TakeTerminalBack(int terminal, pid_t foregroundBefore) {
  if (terminal < 0 || foregroundBefore != getpgrp() || tcgetpgrp(terminal) == foregroundBefore) return;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(terminal, foregroundBefore);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void CloseOtherDescriptors(int keep) {
  long last = sysconf(_SC_OPEN_MAX);
  if (last < 0 || last > 65536) last = 65536;
  for (int fd = 3; fd < last; fd++)
    if (fd != keep) close(fd);
}

// In the child, after fork: the door's signal handlers mean nothing to
// the shell, and ignored signals would stay ignored across exec. An exec
// that fails sends its errno up the pipe.
[[noreturn]] void RunShell(const char* shell, int reportFd) {
  const int signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGWINCH, SIGCHLD};
  for (int s : signals) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  CloseOtherDescriptors(reportFd);
  execl(shell, shell, static_cast<char*>(nullptr));
  int error = errno;
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}
}  // namespace

bool RunSysopShell() {
  const char* shell = ShellPath();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  // While the shell runs, the sysop's Ctrl-C and Ctrl-\ are the shell's
  // (they reach the whole foreground group): the door ignores them then,
  // as system() does. SIGHUP and SIGTERM still tell the door the call is
  // over; it acts on that when the shell has ended.
  struct sigaction ignore = {}, oldInt, oldQuit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  int terminal = ShellTerminal();
  pid_t foreground = terminal >= 0 ? tcgetpgrp(terminal) : -1;
  ConsoleSuspend();
  pid_t child = fork();
  if (child == 0) RunShell(shell, report[1]);
  close(report[1]);
  bool started = false;
  if (child > 0) {
    int error = 0;
    ssize_t count;
    do {
      count = read(report[0], &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    started = count == 0;  // closed by a successful exec
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  TakeTerminalBack(terminal, foreground);
  ConsoleResume();

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return started;
}
