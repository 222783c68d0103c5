// The door's own read of the line while it waits: what comes while the
// door waits ends the wait and is in the receive ring, read on the door's
// thread, with the XON/XOFF rules as the pump applies them; an XON the
// door's read takes sets the queued bytes going again.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/wait.h"

#include "support/serial/com_channel.h"
#include "support/serial/tests/driver_fixture.h"
#include "tests/support/test_support.h"

namespace {
const char Xon = 0x11, Xoff = 0x13;

long DoorReadBytes() {
  std::lock_guard<std::mutex> hold(ComLock);
  return FakeLine.doorReadBytes;
}

bool Paused() {
  bool paused = false;
  int16_t error;
  ComIsPaused(1, paused, error);
  return paused;
}
}  // namespace

TEST_F(FakeLineTest, WhatComesWhileTheDoorWaitsIsReadByTheDoorItself) {
  struct Case {
    const char* how;
    bool xonXoff;
    std::string sent, received;
  } cases[] = {
      {"a key", false, "k", "k"},
      {"flow characters as data without XON/XOFF", false, std::string("a") + Xoff + "b" + Xon + "c",
       std::string("a") + Xoff + "b" + Xon + "c"},
      // While paused, what comes before the XON is dropped, as always.
      {"an XOFF and an XON taken out", true, std::string("a") + Xoff + "b" + Xon + "c", "ac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine = FakeLineState{};
    FakeLine.doorThread = std::this_thread::get_id();
    FakeLine.pumpComesSecond = true;  // the pump finds nothing: only the door's read can take it
    OpenPort();
    int16_t error;
    ComSetXonXoff(1, c.xonXoff, error);
    line.Send(c.sent);
    ASSERT_TRUE(WaitUntil([&] { return DoorReadBytes() == static_cast<long>(c.sent.size()); }));
    EXPECT_EQ(TakeAll(c.received.size()), c.received);
    EXPECT_EQ(Received(), 0);
    EXPECT_FALSE(Paused());
    ResetPort(1);
  }
}

TEST_F(FakeLineTest, AnXonTheDoorReadsSetsTheQueuedBytesGoing) {
  FakeLine.pumpComesSecond = true;
  OpenPort();
  int16_t error;
  ComSetXonXoff(1, true, error);
  ComSetXoffTimeout(1, 18200, error);  // far beyond the test: only the XON can end the pause
  line.Send(std::string(1, Xoff));
  ASSERT_TRUE(WaitUntil(Paused));
  ComSend(1, "held", error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(Waiting(), 4);
  EXPECT_EQ(line.ReceiveFor(200), "");
  line.Send(std::string(1, Xon));
  ASSERT_TRUE(WaitUntil([] { return !Paused(); }));
  EXPECT_EQ(line.Receive(4, 2000), "held");
  EXPECT_EQ(DoorReadBytes(), 2);
  EXPECT_EQ(Received(), 0);
}

namespace {
long PumpReadBytes() {
  std::lock_guard<std::mutex> hold(ComLock);
  return FakeLine.pumpReadBytes;
}

int DoorReads() {
  std::lock_guard<std::mutex> hold(ComLock);
  return FakeLine.doorReads;
}

ComChannel& Channel(int port = 1) { return ComChannelTable[ComPortTable[port].channel]; }

// The pump thread: the one task of this process named for it (a
// sanitizer's runtime may have threads of its own).
std::string PumpTask() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return "";
  std::string found;
  int pumps = 0;
  while (struct dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == "door-pump") {
      found = entry->d_name;
      pumps++;
    }
  }
  closedir(tasks);
  return pumps == 1 ? found : "";
}

// The wake-ups of a thread so far: its voluntary context switches.
long WakeUps(const std::string& task) {
  std::ifstream status("/proc/self/task/" + task + "/status");
  std::string text;
  while (std::getline(status, text))
    if (text.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(text.substr(24));
  return -1;
}

// A wait of the door that ends by its time-out: the door keeps the input.
void WaitOnce() { WaitForEvent(20); }
}  // namespace

// Keys that come one at a time while the door waits wake the door alone:
// the pump, which polls the line only for its hang-up then, neither reads
// them nor wakes for them.
TEST_F(FakeLineTest, KeysForAWaitingDoorLeaveThePumpAsleep) {
  OpenPort();
  WaitOnce();  // the pump runs and has heard that the input is the door's
  std::string pump;  // named by the pump thread itself, once it runs
  ASSERT_TRUE(WaitUntil([&] { return !(pump = PumpTask()).empty(); }, 2000));
  ASSERT_TRUE(WaitUntil([] { return !Channel().pumpWatchesInput; }, 2000));
  long wakeUpsBefore = WakeUps(pump);
  ASSERT_GE(wakeUpsBefore, 0);
  const std::string keys = "twenty keys, one by one";
  std::thread caller([&] {
    for (char key : keys) {
      usleep(3000);
      line.Send(std::string(1, key));
    }
  });
  std::string got;
  WaitUntil([&] {
    std::string piece;
    int16_t error;
    ComReceive(1, 64, piece, error);
    got += piece;
    return got.size() >= keys.size();
  });
  caller.join();
  EXPECT_EQ(got, keys);
  EXPECT_EQ(DoorReadBytes(), static_cast<long>(keys.size()));
  EXPECT_EQ(PumpReadBytes(), 0);
  EXPECT_LE(WakeUps(pump) - wakeUpsBefore, 1);
}

// After its wait the door keeps the input until it uses the port: a look
// at what came reads the line itself, a send gives the input back once its
// bytes are out, and any other operation gives it back first, so that what
// came before a change of the rules is read under the rules before it.
TEST_F(FakeLineTest, WhatComesAfterTheWaitIsReadWhenTheDoorNextUsesThePort) {
  struct Case {
    const char* how;
    std::function<void()> use;
    std::string received;   // what the receive ring then holds
    bool paused;            // after the use
    bool pumpHasInput;      // the input is the pump's again
  } cases[] = {
      {"a look at the ring", [] {}, std::string(1, Xoff), false, false},
      {"a send, which then gives the input back",
       [] {
         int16_t error;
         ComSend(1, "x", error);
       },
       std::string(1, Xoff), false, true},
      // The XOFF came while XON/XOFF was off: it is data, as the pump would
      // have read it before the change.
      {"XON/XOFF switched on",
       [] {
         int16_t error;
         ComSetXonXoff(1, true, error);
       },
       std::string(1, Xoff), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine = FakeLineState{};
    FakeLine.doorThread = std::this_thread::get_id();
    OpenPort();
    WaitOnce();
    ASSERT_TRUE(Channel().inputWithDoor);
    ASSERT_TRUE(WaitUntil([] { return !Channel().pumpWatchesInput; }, 2000));
    WaitOnce();
    line.Send(std::string(1, Xoff));
    usleep(50000);  // no wait: nothing has read it yet
    EXPECT_EQ(DoorReadBytes() + PumpReadBytes(), 0);
    c.use();
    EXPECT_EQ(Received(), static_cast<int>(c.received.size()));
    EXPECT_EQ(Paused(), c.paused);
    EXPECT_EQ(DoorReadBytes(), 1);
    EXPECT_EQ(!Channel().inputWithDoor, c.pumpHasInput);
    EXPECT_EQ(TakeAll(c.received.size()), c.received);
    ResetPort(1);
  }
}

// The looks of one pass of a door's loop after its wait (the carrier test,
// the count, the key, the echo's send) add no read to the wait's: within
// ComReadAgainUs of a read of the door's that left the line empty (it
// found nothing, or took a key with a read that takes all there is),
// neither a look nor a send reads it again. After that time the next look
// reads it again and finds what came meanwhile.
TEST_F(FakeLineTest, JustAfterAReadThatLeftTheLineEmptyTheDoorDoesNotReadItAgain) {
  struct Read {
    const char* how;
    bool key;                // the wait reads a key, else a look finds nothing
    bool shortReadTakesAll;  // the line's kind
    bool readsAgain;         // the use reads the line all the same
  } readsBefore[] = {
      {"a look that found nothing", false, true, false},
      {"a wait that took a key", true, true, false},
      {"a wait that took a key, on a kind whose short read may leave more", true, false, true},
  };
  struct Case {
    const char* what;
    std::function<void()> use;
  } cases[] = {
      {"the count",
       [] {
         int count;
         int16_t error;
         ComRxCount(1, count, error);
       }},
      {"the carrier",
       [] {
         uint8_t lineStatus, modemStatus;
         int16_t error;
         ComStatusBytes(1, lineStatus, modemStatus, error);
       }},
      {"a key",
       [] {
         std::string key;
         int16_t error;
         ComReceive(1, 1, key, error);
       }},
      {"an echo",
       [] {
         int16_t error;
         ComSend(1, "e", error);
       }},
  };
  OpenPort();
  for (const Read& r : readsBefore) {
    SCOPED_TRACE(r.how);
    FakeLineShortReadTakesAll(r.shortReadTakesAll);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      bool inTime = false;
      // A test thread held up between the read and the use (a loaded
      // machine) comes too late for the rule; it tries again.
      for (int attempt = 0; attempt < 20 && !inTime; attempt++) {
        int16_t error;
        ComFlushRx(1, error);
        WaitOnce();
        ASSERT_TRUE(Channel().inputWithDoor);
        if (r.key) {
          line.Send("k");
          for (int i = 0; i < 100 && Channel().rx.count.load() == 0; i++) WaitForEvent(20);
          ASSERT_EQ(Channel().rx.count.load(), 1);  // the wait's read took it
        } else {
          EXPECT_EQ(Received(), 0);  // a look: the door reads the line and finds nothing
        }
        int64_t emptyAt = Channel().doorEmptiedUs;
        ASSERT_EQ(emptyAt >= 0, r.shortReadTakesAll);
        int reads = DoorReads();
        c.use();
        if (r.readsAgain) {
          EXPECT_EQ(DoorReads(), reads + 1);
          inTime = true;
          continue;
        }
        inTime = ClockMonotonicUs() - emptyAt < ComReadAgainUs;
        if (inTime) {
          EXPECT_EQ(DoorReads(), reads);
        }
      }
      EXPECT_TRUE(inTime);
    }
  }
  FakeLineShortReadTakesAll(true);
  int16_t error;
  ComFlushRx(1, error);
  WaitOnce();
  EXPECT_EQ(Received(), 0);
  line.Send("k");
  usleep(20000);  // far beyond ComReadAgainUs; the door neither waits nor looks meanwhile
  int reads = DoorReads();
  EXPECT_EQ(Received(), 1);
  EXPECT_EQ(DoorReads(), reads + 1);
  EXPECT_EQ(TakeAll(1), "k");
}

// Once the door has given the input back, the pump reads what comes while
// the door neither waits nor looks (a long piece of work), into the ring.
TEST_F(FakeLineTest, AfterASendThePumpReadsWhatComesWithoutTheDoor) {
  OpenPort();
  WaitOnce();
  int16_t error;
  ComSend(1, "echo", error);
  ASSERT_EQ(line.Receive(4), "echo");
  line.Send("late");
  int64_t end = ClockMonotonicMs() + 5000;
  while (PumpReadBytes() < 4 && ClockMonotonicMs() < end) usleep(1000);
  EXPECT_EQ(PumpReadBytes(), 4);
  EXPECT_EQ(DoorReadBytes(), 0);
  EXPECT_EQ(TakeAll(4), "late");
}

// A caller's XOFF that comes after the door's wait and before its echo
// holds the echo, as it held it when the pump read it: the send reads the
// line before its direct write, also after a look that found the line
// empty once ComReadAgainUs has passed. The XON in the next wait lets it
// go.
TEST_F(FakeLineTest, AnXoffThatComesAfterTheWaitHoldsTheEcho) {
  struct Case {
    const char* before;  // what the door did after its wait, before the XOFF came
    bool look;
  } cases[] = {{"nothing", false}, {"a look that found nothing", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    OpenPort();
    int16_t error;
    ComSetXonXoff(1, true, error);
    ComSetXoffTimeout(1, 18200, error);
    WaitOnce();
    ASSERT_TRUE(Channel().inputWithDoor);
    if (c.look) {
      EXPECT_EQ(Received(), 0);
    }
    line.Send(std::string(1, Xoff));
    usleep(50000);
    ComSend(1, "k", error);
    EXPECT_TRUE(Paused());
    EXPECT_EQ(Waiting(), 1);
    EXPECT_EQ(line.ReceiveFor(200), "");
    line.Send(std::string(1, Xon));
    ASSERT_TRUE(WaitUntil([] { return !Paused(); }));
    EXPECT_EQ(line.Receive(1, 2000), "k");
    ResetPort(1);
  }
}

// A hang-up while the door keeps the input after its wait, and neither
// waits nor looks: the pump, which still watches the line's hang-up, takes
// the carrier away at once.
TEST_F(FakeLineTest, AHangUpWhileTheDoorKeepsTheInputDropsTheCarrier) {
  OpenPort();
  WaitOnce();
  ASSERT_TRUE(Channel().inputWithDoor);
  ASSERT_TRUE(WaitUntil([] { return !Channel().pumpWatchesInput; }, 2000));
  WaitOnce();
  line.HangUp();
  int64_t end = ClockMonotonicMs() + 5000;
  while ((Channel().lastModemStatus.load() & ModemDcd) && ClockMonotonicMs() < end) usleep(1000);
  EXPECT_EQ(Channel().lastModemStatus.load() & ModemDcd, 0);
  EXPECT_TRUE(Channel().inputWithDoor);  // the door has not used the port
}

// The carrier test of every printed piece reads the status of an open port
// whose input the pump has at once, from the second look on without finding
// the channel again. What ends that case is still seen by the next look:
// the carrier that drops, the port closed, the input taken by a wait (the
// look reads the line first again).
TEST_F(FakeLineTest, TheStatusReadAtOnceStillShowsWhatChangedSince) {
  struct Case {
    const char* what;
    std::function<void(PtyLine&)> change;
    std::function<bool()> seen;
  } cases[] = {
      {"the carrier drops", [](PtyLine&) { FakeLineSetModem(ModemDsr | ModemCts); },
       [] { return WaitUntil([] { return (ComModemStatus(1) & ModemDcd) == 0; }, 2000); }},
      {"the port is closed",
       [](PtyLine&) {
         int16_t error;
         ComClose(1, error);
       },
       [] { return ComModemStatus(1) == 0; }},
      {"a wait takes the input and a key comes after it",
       [](PtyLine& line) {
         WaitOnce();
         ASSERT_TRUE(Channel().inputWithDoor);
         ASSERT_TRUE(WaitUntil([] { return !Channel().pumpWatchesInput; }, 2000));
         WaitOnce();
         line.Send("k");
         usleep(50000);  // no wait: nothing has read it yet
         ASSERT_EQ(DoorReadBytes() + PumpReadBytes(), 0);
       },
       [] { return (ComModemStatus(1) & ModemDcd) != 0 && DoorReadBytes() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeLine = FakeLineState{};
    FakeLine.doorThread = std::this_thread::get_id();
    OpenPort();
    int16_t error;
    ComSend(1, "x", error);  // the pump runs and has the input
    ASSERT_EQ(line.Receive(1), "x");
    ASSERT_NE(ComModemStatus(1) & ModemDcd, 0);
    ASSERT_NE(ComModemStatus(1) & ModemDcd, 0);
    c.change(line);
    EXPECT_TRUE(c.seen());
    ResetPort(1);
  }
}
