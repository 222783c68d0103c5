#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/clock.h"
#include "platform/serial_device.h"

namespace {
// The terminal settings' reads (TCGETS2) and changes (TCSETS2, and the
// forms that drain or flush first), and the modem line changes, that reach
// the kernel while counting is on.
std::atomic<bool> countingSettings{false};
std::atomic<int> settingsReads{0}, settingsChanges{0}, modemLineChanges{0};
}  // namespace

// Stands in for the C library's ioctl in the whole test program, so that
// the settings calls of the terminal kind can be counted; every call goes
// on to the kernel unchanged.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list list;
  va_start(list, request);
  void* argument = va_arg(list, void*);
  va_end(list);
  if (countingSettings && _IOC_TYPE(request) == 'T') {
    unsigned number = _IOC_NR(request);
    if (number == 0x2A) settingsReads++;                     // TCGETS2
    if (number >= 0x2B && number <= 0x2D) settingsChanges++;  // TCSETS2, TCSETSW2, TCSETSF2
    if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) modemLineChanges++;
  }
  return int(syscall(SYS_ioctl, fd, request, argument));
}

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

namespace {
struct termios SettingsOf(int fd) {
  struct termios settings = {};
  tcgetattr(fd, &settings);
  return settings;
}
}  // namespace

// The open reads the settings once, to put them back at the end; the rate
// and format take one change and one read to see what the kernel made of
// the rate; flow control takes one change each time it is switched, none
// when it is already so. Each time, the device has the settings asked for.
TEST(TtySettings, EachChangeIsOneCallAndNoneIsReadAgainBeforeIt) {
  Line line;
  ASSERT_FALSE(line.path.empty());
  struct termios before = SettingsOf(line.near);
  SerialDevice device;
  device.kind = SerialTtyKind();
  settingsReads = settingsChanges = 0;
  countingSettings = true;
  bool opened = device.kind->open(device, line.path);
  int openReads = settingsReads, openChanges = settingsChanges;
  bool configured = opened && device.kind->configure(device, 19200, 2, 1, 8);
  int configureReads = settingsReads - openReads, configureChanges = settingsChanges - openChanges;
  countingSettings = false;
  ASSERT_TRUE(opened) << SerialOpenFailure();
  ASSERT_TRUE(configured);
  EXPECT_EQ(openReads, 1);
  EXPECT_EQ(openChanges, 0);
  EXPECT_EQ(configureReads, 1);
  EXPECT_EQ(configureChanges, 1);
  struct termios raw = SettingsOf(line.near);
  EXPECT_EQ(cfgetospeed(&raw), speed_t(B19200));
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CLOCAL, tcflag_t(CLOCAL));

  struct Step {
    bool on;
    int changes;
  };
  const Step steps[] = {{false, 0}, {true, 1}, {true, 0}, {false, 1}, {true, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.on ? "on" : "off");
    settingsReads = settingsChanges = 0;
    countingSettings = true;
    device.kind->setCtsFlow(device, step.on);
    countingSettings = false;
    EXPECT_EQ(settingsReads, 0);
    EXPECT_EQ(settingsChanges, step.changes);
    struct termios now = SettingsOf(line.near);
    EXPECT_EQ((now.c_cflag & CRTSCTS) != 0, step.on);
    EXPECT_EQ(cfgetospeed(&now), speed_t(B19200)) << "the rest as it was";
    EXPECT_EQ(now.c_lflag & ICANON, 0u);
  }
  device.kind->restore(device);
  struct termios after = SettingsOf(line.near);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// A device without modem lines (TIOCMGET fails at the open, as on a
// pseudo-terminal) is not asked to raise or drop DTR or RTS, and works on.
TEST(TtyModemLines, NoneAreSetOnADeviceWithoutThem) {
  Line line;
  ASSERT_FALSE(line.path.empty());
  SerialDevice device;
  device.kind = SerialTtyKind();
  ASSERT_TRUE(device.kind->open(device, line.path)) << SerialOpenFailure();
  uint8_t status = 0;
  ASSERT_EQ(device.kind->modemStatus(device, status), ModemRead::NoModemLines);
  modemLineChanges = 0;
  countingSettings = true;
  device.kind->setModemLine(device, ModemDtr | ModemRts, true);
  device.kind->setModemLine(device, ModemDtr, false);
  countingSettings = false;
  EXPECT_EQ(modemLineChanges, 0);
  uint8_t byte = 'x', got = 0;
  EXPECT_EQ(device.kind->write(device, &byte, 1, nullptr, 0), 1);
  EXPECT_EQ(read(line.far, &got, 1), 1);
  EXPECT_EQ(got, 'x');
  device.kind->restore(device);
}
