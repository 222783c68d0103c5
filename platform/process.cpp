#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "platform/console.h"
#include "platform/wait.h"

std::atomic<bool> CallOverFlag{false};

namespace {
constexpr int MaxRestores = 16;
void (*restores[MaxRestores])();
bool restored[MaxRestores];
int restoreCount = 0;

void (*exitHook)(int) = nullptr;

std::string lastReport;
std::string loggedLines;
std::string pendingLines;  // log lines held back while the console runs

void WritePendingLines() {
  if (pendingLines.empty()) return;
  ssize_t ignored = write(STDERR_FILENO, pendingLines.data(), pendingLines.size());
  (void)ignored;
  pendingLines.clear();
}
int signalPipe[2] = {-1, -1};

void RunRestores() {
  for (int i = restoreCount - 1; i >= 0; i--) {
    if (restored[i]) continue;
    restored[i] = true;
    restores[i]();
  }
}

void OnCallOverSignal(int) {
  CallOverFlag = true;
  if (signalPipe[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
  }
}
}  // namespace

void AtProgramEnd(void (*restore)()) {
  for (int i = 0; i < restoreCount; i++) {
    if (restores[i] == restore) {
      restored[i] = false;  // registered again after it ran: arm it again
      return;
    }
  }
  if (restoreCount < MaxRestores) {
    restores[restoreCount] = restore;
    restored[restoreCount] = false;
    restoreCount++;
  }
}

void ProgramExit(int code) {
  RunRestores();
  WritePendingLines();
  if (exitHook) {
    exitHook(code);
  }
  exit(code);
}

void LogLine(const std::string& text) {
  std::string line = "door: " + text + "\n";
  loggedLines += line;
  // Standard error on the console's own terminal would land on the
  // screen that the console draws, and vanish with it: such lines wait
  // until the terminal has been given back.
  if (ConsoleActive() && isatty(STDERR_FILENO)) {
    pendingLines += line;
    return;
  }
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

std::string LoggedLines() { return loggedLines; }

void ProgramExitWithReport(int code, const std::string& report) {
  RunRestores();
  WritePendingLines();
  lastReport = report;
  std::string line = "door: " + report + "\n";
  loggedLines += line;
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
  if (exitHook) {
    exitHook(code);
  }
  exit(code);
}

std::string LastExitReport() { return lastReport; }

void SetProgramExitHook(void (*hook)(int code)) { exitHook = hook; }

void SignalsInstall() {
  // Once per process: the door program installs them before its
  // initialisers, and its start-up asks again for programs that do not.
  if (signalPipe[0] < 0 && pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    WaitAddSource(signalPipe[0]);
  }
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action = {};
  action.sa_handler = OnCallOverSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Ctrl-\ at the console is the sysop's Ctrl-C too: the call ends, it is
  // no crash.
  sigaction(SIGQUIT, &action, nullptr);
  // A board may keep these blocked over the exec, so that none can arrive
  // before the handlers are in place; from here on they are taken.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGHUP);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGQUIT);
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  // A caller who hangs up leaves writes to a dead line: their errors are
  // handled where they happen, not by dying of SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

int CallOverWakeFd() { return signalPipe[0]; }

void SetCallOverSignalled(bool on) { CallOverFlag = on; }
