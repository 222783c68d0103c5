// The remote I/O wrappers: local mode, the waiting send, keys from the
// caller, the line switches, and the carrier-loss sequence.
#include <unistd.h>

#include <functional>
#include <thread>

#include "doorlib/dropfiles/caller_record.h"
#include "platform/process.h"
#include "doorlib/core/remote_io.h"
#include "support/serial/tests/driver_fixture.h"
#include "tests/support/local_screen.h"
#include "tests/support/test_support.h"

namespace {
int hookCalls = 0;
void EndCallForTest() {
  hookCalls++;
  throw ProgramEnded{0};
}

class RemoteIoTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ResetLocalScreen();
    SetCarrierLossHook(nullptr);
    SetOutputStallHook(nullptr);  // a door's start-up before may have set its own
    hookCalls = 0;
    Caller.BaudRate = 2400;
    Caller.CommPort = 1;
    OpenPort();
  }
  void TearDown() override {
    SetCarrierLossHook(nullptr);
    Caller.BaudRate = 0;
    DriverTest::TearDown();
  }
  void ExpectCarrierDroppedShown() {
    int row = ScreenFind("Carrier Dropped...");
    ASSERT_GT(row, 1);
    EXPECT_EQ(ScreenRow(row), "Carrier Dropped...");
    EXPECT_EQ(ScreenRow(row - 1), "");  // the empty line before it
    EXPECT_EQ(ScreenAttribute(row, 1), 0x0C);  // light red on black
    EXPECT_EQ(Caller.BaudRate, 1);
  }
};

// A long SendToCaller on the fake line, whose writes the test shapes.
class LongSendTest : public FakeLineTest {
 protected:
  // Port 1 open afresh on a fake line in the given state, for a caller at
  // the given rate.
  void OpenFakeLine(const FakeLineState& state, long baud) {
    FakeLine = state;
    FakeLine.doorThread = std::this_thread::get_id();
    Caller.BaudRate = baud;
    Caller.CommPort = 1;
    OpenPort();
  }
  // Sends the text while the caller's end takes it (after doing first what
  // the test asks), checks that it arrived, and was written, whole and in
  // order, and gives the writes as the door and the pump made them.
  FakeLineWrites SendWhileTheCallerReads(const std::string& text, const std::function<void()>& first = {}) {
    std::string got;
    std::thread reader([&] {
      if (first) first();
      got = line.Receive(text.size(), 20000);
    });
    SendToCaller(text);
    reader.join();
    EXPECT_TRUE(got == text);
    EXPECT_TRUE(WaitUntil([&] { return Waiting() == 0; }));
    FakeLineWrites writes = FakeLineWritesSoFar();
    EXPECT_TRUE(writes.bytes == text);
    return writes;
  }
};
}  // namespace

TEST_F(RemoteIoTest, InLocalModeNoneOfThemTouchesThePort) {
  Caller.BaudRate = 1;
  line.Send("k");
  ASSERT_TRUE(WaitUntil([&] { return Received() == 1; }));
  line.HangUp();  // not even a lost carrier matters
  EXPECT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
  EXPECT_EQ(CarrierPresent(), 1);
  EXPECT_EQ(CallerKeysWaiting(), 0);
  std::string key = "kept";
  GetCallerKey(key);
  EXPECT_EQ(key, "kept");
  SendToCaller("never sent");
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(Received(), 1);
  EXPECT_EQ(ScreenFind("Carrier"), 0);
}

TEST_F(RemoteIoTest, ALongTextArrivesWholeAndInOrder) {
  for (size_t size : {size_t(20000), size_t(8192), size_t(8193), size_t(3) << 20}) {
    SCOPED_TRACE(size);
    std::string text = Pattern(size, static_cast<int>(size));
    std::string got;
    std::thread reader([&] { got = line.Receive(text.size(), 20000); });
    SendToCaller(text);
    reader.join();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
  }
}

TEST_F(RemoteIoTest, ASendWaitsForRoomForAllOfItsText) {
  int16_t error;
  ComSetTxHold(1, true, error);
  std::string queued(8150, 'A');
  ComSend(1, queued, error);
  ASSERT_EQ(error, 0);
  std::thread sender([] { SendToCaller(std::string(100, 'B')); });
  usleep(200 * 1000);
  EXPECT_EQ(Waiting(), 8150);  // not a part of it, not refused: waiting
  ComSetTxHold(1, false, error);
  sender.join();
  EXPECT_EQ(line.Receive(8250), queued + std::string(100, 'B'));
}

TEST_F(RemoteIoTest, KeysComeOneAtATimeOldestFirst) {
  line.Send("xyz");
  ASSERT_TRUE(WaitUntil([] { return CallerKeysWaiting() == 3; }));
  std::string keys;
  for (int i = 0; i < 3; i++) {
    std::string key;
    GetCallerKey(key);
    keys += key + "|";
  }
  EXPECT_EQ(keys, "x|y|z|");
  std::string key = "left";
  GetCallerKey(key);
  EXPECT_EQ(key, "left");  // none waits: the variable stays as it was
  EXPECT_EQ(CallerKeysWaiting(), 0);
}

TEST_F(RemoteIoTest, EachWrapperRunsTheCarrierLossSequenceOnAHungUpLine) {
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"SendToCaller with an empty text", [] { SendToCaller(""); }},
      {"SendToCaller", [] { SendToCaller("hello"); }},
      {"CallerKeysWaiting", [] { CallerKeysWaiting(); }},
      {"GetCallerKey", [] { std::string key; GetCallerKey(key); }},
  };
  line.HangUp();
  ASSERT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
  EXPECT_EQ(CarrierPresent(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLocalScreen();
    Caller.BaudRate = 2400;
    SetCarrierLossHook(EndCallForTest);
    hookCalls = 0;
    EXPECT_EQ(ExitCodeOf(c.call), 0);
    EXPECT_EQ(hookCalls, 1);
    ExpectCarrierDroppedShown();
    // Afterwards the call counts as local: nothing more happens.
    EXPECT_EQ(ExitCodeOf([] { SendToCaller("more"); }), -1000);
    EXPECT_EQ(CarrierPresent(), 1);
  }
}

// The carrier test reads the port the record names now, whatever it named
// at the test before: a port value that is not whole rounds half to even.
TEST_F(RemoteIoTest, TheCarrierTestFollowsTheRecordsPort) {
  const struct {
    float port;
    float carrier;  // port 1 is open with its carrier up, no other port is open
  } cases[] = {
      {1, 1}, {2, 0}, {1, 1}, {0.6f, 1}, {0.5f, 0}, {1.4f, 1}, {1.5f, 0}, {2.5f, 0}, {1, 1}, {0, 0}, {1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Caller.CommPort = c.port;
    EXPECT_EQ(CarrierPresent(), c.carrier);
    EXPECT_EQ(CarrierPresent(), c.carrier);
  }
  Caller.CommPort = 1;
}

TEST_F(RemoteIoTest, WithoutAHookTheCarrierLossEndsTheProgram) {
  line.HangUp();
  ASSERT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
  EXPECT_EQ(ExitCodeOf([] { SendToCaller("x"); }), 0);
  ExpectCarrierDroppedShown();
}

TEST_F(RemoteIoTest, AnEndingSignalCountsAsALostCarrier) {
  EXPECT_EQ(CarrierPresent(), 1);
  SetCallOverSignalled(true);
  EXPECT_EQ(CarrierPresent(), 0);
  SetCarrierLossHook(EndCallForTest);
  EXPECT_EQ(ExitCodeOf([] { SendToCaller("x"); }), 0);
  EXPECT_EQ(hookCalls, 1);
  ExpectCarrierDroppedShown();
  EXPECT_EQ(line.ReceiveFor(100), "");
}

TEST_F(RemoteIoTest, AnEndingSignalEndsAWaitForRoom) {
  int16_t error;
  ComSetTxHold(1, true, error);
  ComSend(1, std::string(8192, 'A'), error);
  SetCarrierLossHook(EndCallForTest);
  std::thread signaller([] {
    usleep(100 * 1000);
    SetCallOverSignalled(true);
  });
  // SetCallOverSignalled wakes no wait (a real signal does): the wait
  // still ends within its limit and sees the flag.
  EXPECT_EQ(ExitCodeOf([] { SendToCaller("waits"); }), 0);
  signaller.join();
  EXPECT_EQ(hookCalls, 1);
}

TEST_F(FakeLineTest, LineSwitchesTurnOnOnlyForExactlyOne) {
  ResetLocalScreen();
  Caller.BaudRate = 2400;
  Caller.CommPort = 1;
  OpenPort();
  struct Case {
    float value;
    bool on;
  } cases[] = {{1, true}, {0, false}, {1, true}, {-1, false}, {1, true}, {2, false}, {1, true}, {0.5f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetDtr(c.value);
    EXPECT_EQ(FakeLine.dtr, c.on);
    SetRts(c.value);
    EXPECT_EQ(FakeLine.rts, c.on);
    SetCtsFlow(c.value);
    EXPECT_EQ(FakeLine.ctsFlow, c.on);
  }
  SetDtr(1);
  Caller.BaudRate = 1;  // local: the switches do nothing
  SetDtr(0);
  EXPECT_TRUE(FakeLine.dtr);
  Caller.BaudRate = 0;
}

// A long text on a line that takes a good part of every write (5000 bytes
// of each 8192, as a pseudo-terminal whose reader keeps up): the door
// writes on itself instead of handing the rest of each part to the pump,
// which gets at most the last ring's worth (when the line is full at the
// end). Its writes offer the ring's size at a time: a terminal has no size
// of its own.
TEST_F(LongSendTest, ALongTextOnALineThatTakesAGoodPartOfEachWriteIsWrittenByTheDoor) {
  FakeLineState state;
  state.writeCap = 5000;
  OpenFakeLine(state, 38400);
  int size = 0;
  int16_t error;
  ComDirectWriteSize(1, size, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(size, 8192);
  std::string text = Pattern(300000, 17);
  FakeLineWrites writes = SendWhileTheCallerReads(text);
  EXPECT_LE(writes.pumpBytes, 8192);
  EXPECT_EQ(writes.doorBytes + writes.pumpBytes, static_cast<long>(text.size()));
  Caller.BaudRate = 0;
  ResetPort(1);
}

// A long text on a line that takes a few hundred bytes a write, and on one
// the caller holds with XOFF for a while: the parts the line takes at once
// go straight to it, the rest through the ring, and the caller gets the
// whole text in order either way.
TEST_F(LongSendTest, ALongTextOnASlowOrHeldLineArrivesWholeAndInOrder) {
  struct Case {
    const char* how;
    bool xoff;
  } cases[] = {{"a slow line", false}, {"a line held by XOFF", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLineState state;
    state.writeLimit = 300;
    OpenFakeLine(state, 2400);
    int16_t error;
    if (c.xoff) {
      ComSetXonXoff(1, true, error);
      line.Send("\x13");
      bool paused = false;
      ASSERT_TRUE(WaitUntil([&] { ComIsPaused(1, paused, error); return paused; }));
    }
    std::string text = Pattern(100000, 21);
    FakeLineWrites writes = SendWhileTheCallerReads(text, [&] {
      if (c.xoff) {
        EXPECT_EQ(line.ReceiveFor(200), "");
        line.Send("\x11");
      }
    });
    EXPECT_GT(writes.doorBytes, 0);
    EXPECT_GT(writes.pumpBytes, 0);
    Caller.BaudRate = 0;
    ResetPort(1);
  }
}
