// A board that ends the call while the door is still starting: SIGTERM in
// the first milliseconds after the exec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "e2e_support.h"

namespace {
long NowUs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

void SleepUs(long us) {
  struct timespec t = {us / 1000000, (us % 1000000) * 1000};
  nanosleep(&t, nullptr);
}

// Starts the door in the folder as a careful board does: the three ending
// signals blocked over the exec, so that none can meet the default action
// before the program's first instruction. Returns once the exec is done
// (the close-on-exec pipe is seen to close).
pid_t SpawnDoor(const TempFolder& folder, const std::string& port) {
  int done[2];
  if (pipe2(done, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(done[0]);
    setsid();
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGHUP);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    int null = open("/dev/null", O_RDWR);
    int err = open(folder.File("door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    if (chdir(folder.path.c_str()) != 0) _exit(127);
    std::string com = "COM1=" + port;
    putenv(com.data());
    std::string bin = DoorBinary();
    std::string config = "DOORCONF.CFG";
    char* argv[] = {bin.data(), config.data(), nullptr};
    execv(bin.c_str(), argv);
    _exit(127);
  }
  close(done[1]);
  char byte;
  while (read(done[0], &byte, 1) < 0) {
  }
  close(done[0]);
  return pid;
}
// One call ended by SIGTERM delayUs after the exec: it ends through the
// shut-down with exit code 0, at once (without the ten-second wait of the
// reminder), and the drop file is the board's own, untouched, or the door's
// whole write-back. Counts which of the two it was.
void EndOneCall(const std::string& original, long delayUs, int& untouched, int& writtenBack) {
  SCOPED_TRACE("SIGTERM " + std::to_string(delayUs) + " us after the exec");
  TempFolder folder;
  CallerLine caller;
  folder.Write("DOOR.SYS", original);
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  pid_t pid = SpawnDoor(folder, caller.slaveName);
  ASSERT_GT(pid, 0);
  SleepUs(delayUs);
  kill(pid, SIGTERM);
  long signalled = NowUs();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  long tookMs = (NowUs() - signalled) / 1000;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << folder.Read("door.err");
  EXPECT_LT(tookMs, 3000);
  std::string now = folder.Read("DOOR.SYS");
  std::vector<std::string> lines = CrLfLines(now);
  if (now == original) {
    untouched++;
  } else {
    ASSERT_EQ(lines.size(), 31u) << now;
    EXPECT_EQ(lines[9], "JOHN SMITH");
    writtenBack++;
  }
}
}  // namespace

// 200 calls, each ended between 0 and 20 ms after the exec. A loaded machine
// can take longer than 20 ms to reach the drop file; the later calls then
// wait twice as long each time, up to about 2.5 s, until one has read it.
TEST(EarlySignal, SigtermInTheFirstTwentyMillisecondsEndsThroughTheShutDown) {
  const std::string original = DoorSysText("GR");
  int untouched = 0, writtenBack = 0;
  for (int run = 0; run < 200; run++) {
    EndOneCall(original, run * 100L, untouched, writtenBack);
    if (HasFatalFailure()) return;
  }
  for (long delayUs = 40000; writtenBack == 0 && delayUs <= 2560000; delayUs *= 2) {
    EndOneCall(original, delayUs, untouched, writtenBack);
    if (HasFatalFailure()) return;
  }
  // Both ends of the range were met: calls ended before the drop file was
  // read, and calls ended after it.
  EXPECT_GT(untouched, 0);
  EXPECT_GT(writtenBack, 0);
}
