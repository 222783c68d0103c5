#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>

#include "core_fixture.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/serial/com_driver.h"
#include "tests/support/test_support.h"

namespace {
long At(int hours, int minutes, int seconds = 0) { return hours * 3600L + minutes * 60L + seconds; }

const std::string Goodbye =
    "Closing Door . . . Click!\nReturning you to Kestrel's Nest BBS . . . Please wait . . .\n";

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// Counts the times a file of the folder is written back: the drop files are
// replaced whole, by a rename onto their name, or written in place.
struct WriteCounter {
  int fd = -1;
  std::string name;
  WriteCounter(const std::string& folder, const std::string& file) : name(file) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~WriteCounter() { close(fd); }
  int Writes() {
    int count = 0;
    alignas(struct inotify_event) char buffer[8192];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<struct inotify_event*>(p);
        if (event->len > 0 && name == event->name) count++;
        p += sizeof(struct inotify_event) + event->len;
      }
    }
    return count;
  }
};

// A DOOR.SYS call that the writer can put back: a board's drop file in a
// folder of its own.
std::string DoorSysCaller() {
  std::string folder = MakeTempFolder();
  std::string path = folder + "/DOOR.SYS";
  FileWriteBytes(path, FixtureBytes(RealWorldFixtures() + "/cycon-odyssey-DOOR.SYS"));
  Caller.DropFileKind = "DOORSYS";
  Caller.DropFilePath = path;
  Caller.ComPortName = "COM0:";
  Caller.UserName = "JOHN SMITH";
  Caller.City = "Kestrel Falls";
  return folder;
}
}  // namespace

TEST(Delay, WaitsWholeSecondsAcrossMidnight) {
  ResetDoor(At(23, 59, 55));
  Delay(10);
  EXPECT_EQ(ClockSecondsOfDay(), 5) << "ten seconds after 23:59:55 is 00:00:05";
  int year, month, day, weekday;
  ClockDate(year, month, day, weekday);
  EXPECT_EQ(day, 8);
}

TEST(Delay, LastsBetweenOneLessAndTheWholeNumberOfSeconds) {
  ResetDoor(At(10, 0));
  ClockAdvanceFakeMs(900);  // most of the current second has gone
  Delay(3);
  EXPECT_EQ(ClockSecondsOfDay(), At(10, 0, 3));
}

// Delay sleeps to its end in one wait, wherever in the second it starts.
TEST(Delay, SleepsToItsEndInOneWait) {
  for (long ms : {0L, 1L, 500L, 999L}) {
    ResetDoor(At(10, 0));
    ClockAdvanceFakeMs(ms);
    Delay(10);
    EXPECT_EQ(ClockSecondsOfDay(), At(10, 0, 10)) << ms;
    EXPECT_EQ(FakeWaits(), 1) << ms;
  }
}

TEST(Delay, SignalInALocalCallEndsThroughCloseDoorAtOnce) {
  ResetDoor(At(10, 0));
  SetCallOverSignalled(true);
  int code = ExitCodeOf([] { Delay(10); });
  SetCallOverSignalled(false);
  EXPECT_EQ(code, 0);
  EXPECT_LE(ClockSecondsOfDay(), At(10, 0, 1)) << "the goodbye's waits are skipped";
  EXPECT_NE(ScreenText().find(Goodbye), std::string::npos) << ScreenText();
}

TEST(CloseDoor, LocalCallSaysGoodbyeWritesNothingAndEndsWithZero) {
  ResetDoor(At(10, 0));
  std::string folder = MakeTempFolder();
  WriteCounter counter(folder, "PCBOARD.SYS");
  Caller.DropFilePath = folder + "/PCBOARD.SYS";
  int code = ExitCodeOf([] { CloseDoor(); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ScreenRow(1), "Closing Door . . . Click!");
  EXPECT_EQ(ScreenRow(2), "Returning you to Kestrel's Nest BBS . . . Please wait . . .");
  EXPECT_EQ(ScreenRow(3), "");
  EXPECT_EQ(counter.Writes(), 0);
  EXPECT_EQ(ClockSecondsOfDay(), At(10, 0, 3)) << "the dots come one a second";
}

TEST(CloseDoor, TimeUpDuringTheGoodbyeWritesTheDropFileOnce) {
  // The time runs out between the dots: the time check of a goodbye line
  // enters CloseDoor again, and that inner entry ends the program.
  ResetDoor(At(10, 0, 58));
  std::string folder = DoorSysCaller();
  Caller.TimeDeadline = 10 * 60 + 1;
  Door.WarnLevel = 1;  // the one-minute warning was shown before
  WriteCounter counter(folder, "DOOR.SYS");
  int code = ExitCodeOf([] { CloseDoor(); });
  EXPECT_EQ(code, 0);
  std::string screen = ScreenText();
  EXPECT_EQ(Count(screen, "Sorry, but your time is up!"), 1) << screen;
  EXPECT_EQ(Count(screen, "Closing Door "), 2) << screen;
  EXPECT_EQ(counter.Writes(), 1);
  EXPECT_EQ(Door.WarnLevel, 99);
}

TEST(CloseDoor, EveryEndWritesTheDropFileOnceAgainAfterAnEarlierEnd) {
  // The once-only guard belongs to one end of the program: a door library
  // used for a second run in the same process writes again.
  for (int run = 0; run < 2; run++) {
    ResetDoor(At(10, 0));
    std::string folder = DoorSysCaller();
    WriteCounter counter(folder, "DOOR.SYS");
    EXPECT_EQ(ExitCodeOf([] { CloseDoor(); }), 0);
    EXPECT_EQ(counter.Writes(), 1) << "run " << run;
    EXPECT_FALSE(InsideCloseDoor());
  }
}

// The port as CloseDoor leaves it: the program's end closes every port
// too, unless told not to.
struct PortsKeptAtEnd {
  PortsKeptAtEnd() { ComNoCloseAtExit(true); }
  ~PortsKeptAtEnd() { ComNoCloseAtExit(false); }
};

bool PortOpen() {
  int waiting = 0;
  int16_t error = 0;
  ComRxCount(1, waiting, error);
  return error == 0;
}

TEST(CloseDoor, RemoteCallClosesThePort) {
  ResetDoor(At(10, 0));
  PtyCaller caller;
  PortsKeptAtEnd kept;
  int code = ExitCodeOf([] { CloseDoor(); });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(PortOpen());
  EXPECT_TRUE(caller.ReadUntil("Please wait")) << caller.received;
  EXPECT_NE(caller.received.find("Closing Door . . . Click!\r\nReturning you to Kestrel's Nest BBS"),
            std::string::npos)
      << caller.received;
}

TEST(CloseDoor, ComZeroLeavesThePortAlone) {
  ResetDoor(At(10, 0));
  PtyCaller caller;
  PortsKeptAtEnd kept;
  Caller.ComPortName = "COM0:";
  EXPECT_EQ(ExitCodeOf([] { CloseDoor(); }), 0);
  EXPECT_TRUE(PortOpen());
}

namespace {
PtyCaller* hangingUp = nullptr;

// The caller hangs up once the first dot is out (in the second Delay); the wait goes on only when
// the driver has seen the carrier drop, so the door finds it in this Delay.
void HangUpAfterOneSecond() {
  if (!hangingUp || FakeSecondsPassed() < 2 || hangingUp->master < 0) return;
  close(hangingUp->master);
  hangingUp->master = -1;
  for (int i = 0; i < 200; i++) {
    int flags[8] = {};
    int16_t error = 0;
    ComModemBits(1, flags, error);
    if (flags[0] == 0) return;
    usleep(10000);
  }
}
}  // namespace

TEST(CloseDoor, CarrierLostDuringTheDotsEndsLocallyAndLeavesThePortOpen) {
  ResetDoor(At(10, 0));
  PtyCaller caller;
  PortsKeptAtEnd kept;
  std::string folder = DoorSysCaller();
  Caller.ComPortName = "COM1:";
  Caller.BaudRate = 38400;
  WriteCounter counter(folder, "DOOR.SYS");
  hangingUp = &caller;
  WaitSetFakeHook(HangUpAfterOneSecond);
  int code = ExitCodeOf([] { CloseDoor(); });
  hangingUp = nullptr;
  EXPECT_EQ(code, 0);
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("Closing Door .\nCarrier Dropped...\n" + Goodbye), std::string::npos) << screen;
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(counter.Writes(), 1) << "the inner CloseDoor writes it, the outer never";
  EXPECT_TRUE(PortOpen()) << "the port is not closed after a carrier loss";
}

TEST(CloseDoor, SignalOfTheBoardEndsAtOnceAsACarrierLoss) {
  ResetDoor(At(10, 0));
  PtyCaller caller;
  PortsKeptAtEnd kept;
  std::string folder = DoorSysCaller();
  Caller.ComPortName = "COM1:";
  Caller.BaudRate = 38400;
  WriteCounter counter(folder, "DOOR.SYS");
  SetCallOverSignalled(true);
  int code = ExitCodeOf([] { CloseDoor(); });
  SetCallOverSignalled(false);
  EXPECT_EQ(code, 0);
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("Carrier Dropped...\n" + Goodbye), std::string::npos) << screen;
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(counter.Writes(), 1);
  EXPECT_LE(ClockSecondsOfDay(), At(10, 0, 1)) << "no one-second waits once the call is over";
  EXPECT_TRUE(PortOpen());
}
