// Output to a caller whose terminal has stopped reading (a pseudo-terminal
// that the test never reads): the wait for room keeps the time limit and
// the inactivity limit, ends the call as after a carrier loss and writes
// the drop file back.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core_fixture.h"
#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "doorlib/core/remote_io.h"
#include "tests/support/test_support.h"

namespace {
long At(int hours, int minutes, int seconds = 0) { return hours * 3600L + minutes * 60L + seconds; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// More than the line, its kernel buffers and the transmit ring can hold
// together.
const std::string Flood(300000, 'x');

// A board's DOOR.SYS in a folder of its own, for the write-back; the
// number of times it was replaced.
struct DoorSysFile {
  std::string folder = MakeTempFolder();
  int watch = -1;
  DoorSysFile() {
    FileWriteBytes(folder + "/DOOR.SYS", FixtureBytes(RealWorldFixtures() + "/cycon-odyssey-DOOR.SYS"));
    Caller.DropFileKind = "DOORSYS";
    Caller.DropFilePath = folder + "/DOOR.SYS";
    watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO);
  }
  ~DoorSysFile() { close(watch); }
  int Writes() const {
    int count = 0;
    alignas(struct inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(struct inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (std::string("DOOR.SYS") == reinterpret_cast<inotify_event*>(p)->name) count++;
    return count;
  }
};

void SendFlood() { SendToCaller(Flood); }
void PrintFlood() { PrintLine(Flood, 0, 1, 7); }
}  // namespace

TEST(StalledOutput, TheTimeLimitAndTheInactivityLimitEndTheCallWithTheDropFileWrittenBack) {
  struct Case {
    const char* how;
    void (*send)();
    float deadline;          // minute of the day
    float inactivityLimit;   // seconds
    const char* text;        // on the local screen
    long endsAfter;          // fake seconds, about
  };
  const Case cases[] = {
      {"waiting send, time up", SendFlood, 10 * 60 + 1, 3600, "Sorry, but your time is up!", 10},
      {"waiting send, nothing moves", SendFlood, 10 * 60 + 500, 8, "Sorry, but your keyboard time has expired!", 8},
      {"printed line, time up", PrintFlood, 10 * 60 + 1, 3600, "Sorry, but your time is up!", 10},
      {"printed line, nothing moves", PrintFlood, 10 * 60 + 500, 8, "Sorry, but your keyboard time has expired!", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ResetDoor(At(10, 0, 50));
    PtyCaller caller;  // never read
    ASSERT_GE(caller.master, 0);
    DoorSysFile dropFile;
    Caller.TimeDeadline = c.deadline;
    Door.InactivityLimit = c.inactivityLimit;
    Door.WarnLevel = 1;  // the warnings were shown before
    EXPECT_EQ(ExitCodeOf(c.send), 0);
    EXPECT_EQ(Caller.BaudRate, 1) << "the line is given up as after a carrier loss";
    std::string screen = ScreenText();
    EXPECT_EQ(Count(screen, c.text), 1) << screen;
    EXPECT_EQ(Count(screen, "Returning you to"), 1) << screen;
    EXPECT_EQ(dropFile.Writes(), 1);
    EXPECT_GE(FakeSecondsPassed(), c.endsAfter);
    EXPECT_LE(FakeSecondsPassed(), c.endsAfter + 5);
  }
}

// The time is up while a line that still takes bytes carries a long send:
// the send goes on to its end, and the next line's time check tells the
// caller.
TEST(StalledOutput, ALineThatStillMovesCarriesTheSendWhenTheTimeIsUp) {
  ResetDoor(At(10, 0, 30));
  PtyCaller caller;
  ASSERT_GE(caller.master, 0);
  DoorSysFile dropFile;
  Caller.TimeDeadline = 10 * 60;  // up
  Door.WarnLevel = 99;           // and already told, so the line below is checked no more
  std::atomic<bool> reading{true};
  std::atomic<size_t> received{0};
  std::thread reader([&] {
    char buffer[4096];
    while (reading) {
      struct pollfd p = {caller.master, POLLIN, 0};
      if (poll(&p, 1, 10) > 0) {
        ssize_t n = read(caller.master, buffer, sizeof buffer);
        if (n > 0) received += size_t(n);
      }
    }
  });
  EXPECT_EQ(ExitCodeOf(SendFlood), -1000) << "the send returned";
  for (int i = 0; i < 500 && received < Flood.size(); i++) usleep(10000);
  reading = false;
  reader.join();
  EXPECT_EQ(received.load(), Flood.size());
  EXPECT_EQ(Caller.BaudRate, 38400);
  EXPECT_EQ(dropFile.Writes(), 0);
}
