#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"

namespace {
// Runs the checks in a child process, whose signal handling is its own,
// and gives its report: "OK" or the first check that failed.
std::string InChild(std::string (*checks)()) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    std::string text = checks();
    ssize_t ignored = write(report[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  std::string text;
  char buffer[256];
  ssize_t got;
  while ((got = read(report[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child did not end by itself";
  return text;
}

bool Handled(int signal) {
  struct sigaction now;
  sigaction(signal, nullptr, &now);
  return now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

bool Blocked(int signal) {
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

bool WakeReadable() {
  struct pollfd wake = {CallOverWakeFd(), POLLIN, 0};
  return poll(&wake, 1, 0) == 1;
}

const int endingSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};

// Started with the four blocked, as a board may start the door: the first
// call takes them; a signal then sets the flag and wakes the waits.
std::string FirstCallTakesTheFour() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : endingSignals) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  SignalsInstall();
  for (int signal : endingSignals) {
    if (!Handled(signal)) return "signal " + std::to_string(signal) + " not handled";
    if (Blocked(signal)) return "signal " + std::to_string(signal) + " still blocked";
  }
  struct sigaction pipeAction;
  sigaction(SIGPIPE, nullptr, &pipeAction);
  if (pipeAction.sa_handler != SIG_IGN) return "SIGPIPE not ignored";
  if (CallOverWakeFd() < 0) return "no wake descriptor";
  if (CallOverSignalled() || WakeReadable()) return "signalled before any signal";
  raise(SIGTERM);
  if (!CallOverSignalled()) return "SIGTERM did not set the flag";
  if (!WakeReadable()) return "SIGTERM did not wake the waits";
  return "OK";
}

// A later call (the start-up's, after the program's own) finds the work
// done and changes nothing: a handler or a mask set since stays.
std::string LaterCallsChangeNothing() {
  SignalsInstall();
  int wake = CallOverWakeFd();
  signal(SIGTERM, SIG_DFL);
  sigset_t hangUp;
  sigemptyset(&hangUp);
  sigaddset(&hangUp, SIGHUP);
  sigprocmask(SIG_BLOCK, &hangUp, nullptr);
  SignalsInstall();
  if (Handled(SIGTERM)) return "SIGTERM's handler installed again";
  if (!Blocked(SIGHUP)) return "SIGHUP unblocked again";
  if (!Handled(SIGINT)) return "SIGINT's handler gone";
  if (CallOverWakeFd() != wake) return "another wake descriptor";
  return "OK";
}
}  // namespace

TEST(SignalsInstall, TheFirstCallTakesTheFourEndingSignals) { EXPECT_EQ(InChild(FirstCallTakesTheFour), "OK"); }

TEST(SignalsInstall, LaterCallsFindItDoneAndChangeNothing) { EXPECT_EQ(InChild(LaterCallsChangeNothing), "OK"); }
