#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/serial_device.h"

// The lock file's text is HDB UUCP's: what printf's "%10ld\n" gives, for
// pids of every width up to the whole ten characters.
TEST(UucpLockText, IsTheTenCharacterPidAndALineEndAsPrintfWritesIt) {
  const long pids[] = {1, 9, 10, 42, 4711, 99999, 100000, 4194304, 2147483647};
  for (long pid : pids) {
    SCOPED_TRACE(pid);
    char expected[16];
    snprintf(expected, sizeof expected, "%10ld\n", pid);
    char text[UucpLockTextSize];
    UucpLockText(pid, text);
    EXPECT_EQ(std::string(text, sizeof text), std::string(expected));
  }
}

// The time of day as the status lines and drop files show it, at the
// edges of each of its three fields.
TEST(ClockTimeText, IsHoursMinutesAndSecondsOfTwoDigitsEach) {
  struct Case {
    long secondsOfDay;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00"},     {9, "00:00:09"},     {59, "00:00:59"},    {60, "00:01:00"},
      {3599, "00:59:59"},  {3600, "01:00:00"},  {45296, "12:34:56"}, {86399, "23:59:59"},
  };
  for (const Case& c : cases) {
    ClockSetFake(2026, 12, 24, c.secondsOfDay);
    EXPECT_EQ(ClockTimeText(), c.text) << c.secondsOfDay;
  }
  ClockUseReal();
}

namespace {
std::string LockText(long pid) {
  char text[UucpLockTextSize];
  UucpLockText(pid, text);
  return std::string(text, sizeof text);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A pseudo-terminal as the port and its lock file's name.
struct Line {
  int far = -1, near = -1;
  std::string path, lockName;
  Line() {
    char name[64];
    if (openpty(&far, &near, name, nullptr, nullptr) != 0) return;
    path = name;
    std::string device = path.substr(5);
    for (char& c : device)
      if (c == '/') c = '_';
    lockName = "/var/lock/LCK.." + device;
    unlink(lockName.c_str());  // a killed program's, from an earlier run
  }
  ~Line() {
    close(far);
    close(near);
  }
};
}  // namespace

// The door's own lock file is made at the device's first write (or read),
// not at the open, and removed when the device is put back; the flock and
// TIOCEXCL hold the device from the open on.
TEST(TtyUucpLock, IsMadeAtTheFirstWriteAndRemovedAtRestore) {
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock is not writable here";
  for (bool readFirst : {false, true}) {
    SCOPED_TRACE(readFirst ? "read first" : "write first");
    Line line;
    ASSERT_FALSE(line.path.empty());
    SerialDevice device;
    device.kind = SerialTtyKind();
    ASSERT_TRUE(device.kind->open(device, line.path)) << SerialOpenFailure();
    EXPECT_FALSE(Exists(line.lockName)) << "not yet at the open";
    uint8_t byte = 'x';
    if (readFirst) {
      EXPECT_EQ(device.kind->read(device, &byte, 1), 0);  // nothing waits
    } else {
      EXPECT_EQ(device.kind->write(device, &byte, 1, nullptr, 0), 1);
    }
    EXPECT_EQ(FileText(line.lockName), LockText(getpid()));
    EXPECT_EQ(device.kind->write(device, &byte, 1, nullptr, 0), 1);
    EXPECT_EQ(FileText(line.lockName), LockText(getpid())) << "made once";
    device.kind->restore(device);
    EXPECT_FALSE(Exists(line.lockName));
  }
}

// A live program's lock file keeps the port from being opened; one that
// a live program makes between the open and the first write is left as
// it is (and not removed at restore), while the device stays held.
TEST(TtyUucpLock, ALiveProgramsFileIsHonouredAtTheOpenAndLeftAloneAfter) {
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock is not writable here";
  pid_t other = fork();
  if (other == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(other, 0);
  {
    Line line;
    ASSERT_FALSE(line.path.empty());
    { std::ofstream(line.lockName) << LockText(other); }
    SerialDevice device;
    device.kind = SerialTtyKind();
    EXPECT_FALSE(device.kind->open(device, line.path));
    EXPECT_EQ(SerialOpenFailure(), "held by process " + std::to_string(other));
    EXPECT_EQ(FileText(line.lockName), LockText(other));
    unlink(line.lockName.c_str());

    ASSERT_TRUE(device.kind->open(device, line.path)) << SerialOpenFailure();
    { std::ofstream(line.lockName) << LockText(other); }
    uint8_t byte = 'x';
    EXPECT_EQ(device.kind->write(device, &byte, 1, nullptr, 0), 1);
    EXPECT_EQ(FileText(line.lockName), LockText(other));
    device.kind->restore(device);
    EXPECT_EQ(FileText(line.lockName), LockText(other)) << "not the door's to remove";
    unlink(line.lockName.c_str());
  }
  kill(other, SIGKILL);
  waitpid(other, nullptr, 0);
}
