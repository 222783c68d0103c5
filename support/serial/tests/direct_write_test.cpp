// A send's direct write to the device: taken by the sender itself when the
// ring is empty and nothing holds the line, the rest through the ring; left
// to the pump whenever a flow-control rule holds the line; the order of the
// bytes kept while the pump races it; a line found gone as the pump finds it.
#include <thread>

#include "support/serial/tests/driver_fixture.h"
#include "tests/support/test_support.h"

namespace {
const char Xon = 0x11, Xoff = 0x13;
const uint8_t AllOn = ModemDcd | ModemDsr | ModemCts;

void Send(const std::string& text) {
  int16_t error = 99;
  ComSend(1, text, error);
  ASSERT_EQ(error, 0);
}

// The ring has emptied into the device and the pump has nothing left.
bool RingEmpty() {
  int sent, waiting;
  int16_t error;
  ComTxStatus(1, sent, waiting, error);
  return waiting == 0;
}
}  // namespace

TEST_F(FakeLineTest, ASendToAFreeLineIsWrittenByTheSenderItself) {
  struct Case {
    const char* how;
    std::function<void()> set;
  } cases[] = {
      {"no flow control", [] {}},
      {"CTS flow with CTS up", [] { int16_t e; ComSetCtsFlow(1, true, e); }},
      {"XON/XOFF with no XOFF received", [] { int16_t e; ComSetXonXoff(1, true, e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine.writes = FakeLineWrites{};
    OpenPort();
    c.set();
    Send("free line");
    FakeLineWrites writes = FakeLineWritesSoFar();
    EXPECT_EQ(writes.doorWrites, 1);
    EXPECT_EQ(writes.doorBytes, 9);
    EXPECT_EQ(writes.pumpWrites, 0);
    int sent, waiting;
    int16_t error;
    ComTxStatus(1, sent, waiting, error);
    EXPECT_EQ(waiting, 0);  // nothing was queued
    EXPECT_EQ(sent, 9);     // counted as sent like the pump's bytes
    EXPECT_EQ(line.Receive(9), "free line");
    ResetPort(1);
  }
}

// The device takes part (a short write) or nothing (EAGAIN): exactly that
// part is the sender's, the rest follows through the ring, in order.
TEST_F(FakeLineTest, WhatTheDeviceDoesNotTakeFollowsThroughTheRing) {
  struct Case {
    const char* how;
    long limit;
    int refuse;
    long direct;  // bytes the sender's own write took
  } cases[] = {
      {"a short write", 5, 0, 2},  // the first write takes 1 + 1 % 5 bytes
      {"a full device", 0, 1, 0},
      {"the whole text", 0, 0, 300},
  };
  std::string text = Pattern(300, 11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine.writes = FakeLineWrites{};
    FakeLine.writeLimit = c.limit;
    FakeLine.refuseWrites = c.refuse;
    OpenPort();
    Send(text);
    EXPECT_EQ(line.Receive(text.size()), text);
    ASSERT_TRUE(WaitUntil(RingEmpty));
    FakeLineWrites writes = FakeLineWritesSoFar();
    EXPECT_EQ(writes.doorWrites, 1);
    EXPECT_EQ(writes.doorBytes, c.direct);
    EXPECT_EQ(writes.pumpBytes, 300 - c.direct);
    EXPECT_EQ(writes.bytes, text);
    ResetPort(1);
  }
}

// Each rule that holds the pump's transmission keeps the sender off the
// device too: the bytes wait in the ring, and go when the hold ends; once
// the ring is empty again, the next send is the sender's own.
TEST_F(FakeLineTest, EveryHoldOfTheLineLeavesTheBytesToThePump) {
  struct Case {
    const char* how;
    std::function<void()> hold, release;
    bool waits;  // nothing goes while held (a character delay only slows)
  } cases[] = {
      {"the caller's XOFF",
       [this] {
         int16_t e;
         ComSetXonXoff(1, true, e);
         line.Send(std::string(1, Xoff));
         bool paused = false;
         ASSERT_TRUE(WaitUntil([&] { ComIsPaused(1, paused, e); return paused; }));
       },
       [this] { line.Send(std::string(1, Xon)); }, true},
      {"CTS down with CTS flow",
       [this] {
         int16_t e;
         ComSetCtsFlow(1, true, e);
         FakeLineSetModem(ModemDcd | ModemDsr);
         ASSERT_TRUE(WaitUntil([&] { return Modem(3) == 0; }));
       },
       [] { FakeLineSetModem(AllOn); }, true},
      {"the transmit hold", [] { int16_t e; ComSetTxHold(1, true, e); },
       [] { int16_t e; ComSetTxHold(1, false, e); }, true},
      {"a suspended port", [] { int16_t e; ComSuspend(1, e); }, [] { int16_t e; ComResume(1, e); }, true},
      {"a character delay", [] { int16_t e; ComSetCharDelay(1, 1, false, e); },
       [] { int16_t e; ComSetCharDelay(1, 0, false, e); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine = FakeLineState{};
    FakeLine.doorThread = std::this_thread::get_id();
    OpenPort();
    c.hold();
    Send("held");
    if (c.waits) {
      EXPECT_EQ(Waiting(), 4);
      EXPECT_EQ(line.ReceiveFor(200), "");
      c.release();
    }
    EXPECT_EQ(line.Receive(4), "held");
    ASSERT_TRUE(WaitUntil(RingEmpty));
    FakeLineWrites writes = FakeLineWritesSoFar();
    EXPECT_EQ(writes.doorWrites, 0);
    EXPECT_EQ(writes.pumpBytes, 4);
    if (!c.waits) {
      EXPECT_EQ(writes.pumpWrites, 4);  // one byte a delay, as always
    }
    if (!c.waits) {
      c.release();
      // The delay after the last byte still runs out first (one tick).
      WaitUntil([] { return false; }, 200);
    }
    Send("free");
    EXPECT_EQ(line.Receive(4), "free");
    writes = FakeLineWritesSoFar();
    EXPECT_EQ(writes.doorBytes, 4);
    EXPECT_EQ(writes.bytes, "heldfree");
    ResetPort(1);
  }
}

// Many sends of mixed sizes (single bytes between them, so that a send
// often finds the ring just emptied) into a device that takes a few bytes
// a write, while the pump empties the ring and the far end reads, and the
// sender often waits for the ring to empty, so that its next send meets
// the pump just finishing: the
// stream on the line is the stream sent, byte for byte, and both the
// sender and the pump have written to the device.
TEST_F(FakeLineTest, TheOrderHoldsWhileThePumpRacesTheSender) {
  FakeLine.writeLimit = 13;
  OpenPort();
  std::string all = Pattern(256 << 10, 12);
  std::string got;
  std::thread reader([&] { got = line.Receive(all.size(), 60000); });
  size_t at = 0, size = 1;
  int round = 0;
  while (at < all.size()) {
    size_t part = std::min(all.size() - at, size);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(all.data() + at);
    int16_t error = 0;
    int taken = 0;
    if (round++ % 2 == 0) {  // the all-or-nothing send and the one that takes what fits, in turns
      ComSendBlock(1, bytes, static_cast<int>(part), error);
      if (error == 0) taken = static_cast<int>(part);
    } else {
      ComSendSome(1, bytes, static_cast<int>(part), taken, error);
    }
    ASSERT_TRUE(error == 0 || error == -8);
    if (taken == 0) {
      ComWaitForRoom(1, static_cast<int>(part), 1000);
      continue;
    }
    at += static_cast<size_t>(taken);
    size = size == 1 ? (at * 7 + 13) % 600 + 1 : 1;
    // Now and then the sender waits until the pump has emptied the ring:
    // the pump wakes it while it still serves, and the next send meets it.
    if (round % 3 == 0) ComWaitForRoom(1, 8192, 1000);
  }
  reader.join();
  FakeLineWrites writes = FakeLineWritesSoFar();
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all);
  EXPECT_TRUE(writes.bytes == all);
  EXPECT_GT(writes.doorBytes, 0);
  EXPECT_GT(writes.pumpBytes, 0);
  EXPECT_GT(writes.doorWrites, 100);
}

// A write that finds the line gone is a carrier loss whoever makes it: the
// carrier drops with its change bit, what was not sent is dropped, and
// later sends go nowhere without an error. The sender's own write shows it
// by the time the send returns.
TEST_F(FakeLineTest, ALineGoneInAWriteIsACarrierLossWhoeverWrites) {
  struct Case {
    const char* how;
    bool direct;
  } cases[] = {{"the sender's direct write", true}, {"the pump's write", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine = FakeLineState{};
    FakeLine.doorThread = std::this_thread::get_id();
    OpenPort();
    int16_t error;
    if (!c.direct) {
      ComSetTxHold(1, true, error);
      Send("into nothing");
    }
    FakeLineChange([](FakeLineState& state) { state.failWrites = true; });
    if (c.direct)
      Send("into nothing");
    else
      ComSetTxHold(1, false, error);
    if (c.direct) {
      EXPECT_EQ(Modem(0), 0);
    } else {
      EXPECT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
    }
    EXPECT_EQ(Modem(4), 1);  // DCD changed
    EXPECT_TRUE(WaitUntil(RingEmpty));
    Send("still nothing");
    EXPECT_TRUE(WaitUntil(RingEmpty));
    EXPECT_EQ(FakeLineWritesSoFar().bytes, "");
    ResetPort(1);
  }
}
