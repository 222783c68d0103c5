// The door's own read of the line while it waits: what comes while the
// door waits ends the wait and is in the receive ring, read on the door's
// thread, with the XON/XOFF rules as the pump applies them; an XON the
// door's read takes sets the queued bytes going again.
#include <mutex>
#include <thread>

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
