// The driver on a line whose modem lines, error counts and failures the
// test drives: CTS flow, the modem-status bits, DTR and RTS, the line
// errors, and lines that fail while open.
#include <mutex>

#include "platform/process.h"
#include "support/serial/com_channel.h"
#include "support/serial/tests/driver_fixture.h"
#include "tests/support/test_support.h"

namespace {
const uint8_t AllOn = ModemDcd | ModemDsr | ModemCts;
}

TEST_F(FakeLineTest, WithCtsFlowNothingGoesUntilCtsComesOn) {
  OpenPort();
  int16_t error;
  ComSetCtsFlow(1, true, error);
  EXPECT_TRUE(FakeLine.ctsFlow);  // the device's own hardware flow control too
  FakeLineSetModem(ModemDcd | ModemDsr);
  ASSERT_TRUE(WaitUntil([&] { return Modem(3) == 0; }));
  ComSend(1, "waits for CTS", error);
  EXPECT_EQ(line.ReceiveFor(300), "");
  EXPECT_EQ(Waiting(), 13);
  FakeLineSetModem(AllOn);
  EXPECT_EQ(line.Receive(13), "waits for CTS");
  // Without CTS flow the same line sends at once.
  ComSetCtsFlow(1, false, error);
  EXPECT_FALSE(FakeLine.ctsFlow);
  FakeLineSetModem(ModemDcd | ModemDsr);
  ComSend(1, "free", error);
  EXPECT_EQ(line.Receive(4), "free");
}

// The flags are the modem status as the pump last read it, with the change
// bits of that read: the pump reads the status at each of its passes, so a
// later pass (any wake-up of the pump) finds nothing new and its read has
// no change bits, as the next read of a UART's status register has none.
// Each look is taken between two counts of the device's status reads, so
// that the test knows which read it saw.
TEST_F(FakeLineTest, ModemBitsComeDcdFirstWithTheirChangeBits) {
  FakeLine.modem = AllOn;
  OpenPort();
  int flags[8];
  int16_t error;
  ComModemBits(1, flags, error);
  EXPECT_EQ(std::vector<int>(flags, flags + 8), (std::vector<int>{1, 0, 1, 1, 0, 0, 0, 0}));
  struct Step {
    uint8_t modem;
    std::vector<int> flags;  // as the first read after the change gives them
  } steps[] = {
      {AllOn | ModemRi, {1, 1, 1, 1, 0, 0, 0, 0}},      // ringing
      {AllOn, {1, 0, 1, 1, 0, 1, 0, 0}},                // the ring ended
      {ModemDsr | ModemCts, {0, 0, 1, 1, 1, 0, 0, 0}},  // carrier lost
      {ModemCts, {0, 0, 0, 1, 0, 0, 1, 0}},             // DSR dropped
      {0, {0, 0, 0, 0, 0, 0, 0, 1}},                    // CTS dropped
  };
  auto readsSoFar = [] {
    std::lock_guard<std::mutex> hold(ComLock);
    return FakeLine.modemReads;
  };
  int firstReadsSeen = 0;
  for (const Step& step : steps) {
    int readsBefore = 0;
    FakeLineChange([&](FakeLineState& state) {
      state.modem = step.modem;
      readsBefore = state.modemReads;
    });
    std::vector<int> laterRead(step.flags.begin(), step.flags.begin() + 4);
    laterRead.resize(8, 0);
    std::vector<int> seen, expected;
    bool first = false;
    bool settled = WaitUntil([&] {
      int before = readsSoFar();
      ComModemBits(1, flags, error);
      seen.assign(flags, flags + 8);
      if (readsSoFar() != before || before == readsBefore) return false;  // read meanwhile, or not yet
      first = before == readsBefore + 1;
      expected = first ? step.flags : laterRead;
      return true;
    });
    ASSERT_TRUE(settled) << "modem " << int(step.modem);
    EXPECT_EQ(seen, expected) << "modem " << int(step.modem) << (first ? ", first read" : ", a later read");
    if (first) firstReadsSeen++;
  }
  // The pump has no reason to wake twice for one change here: the change
  // bits were seen for some steps at least.
  EXPECT_GT(firstReadsSeen, 0);
}

TEST_F(FakeLineTest, DtrAndRtsRiseAtOpenAndAreAsBeforeAfterEveryEnd) {
  struct Case {
    const char* how;
    int exitCode;
    std::function<void()> end;
  } cases[] = {
      {"ComClose", -1000, [] { int16_t e; ComClose(1, e); }},
      {"ProgramExit", 0, [] { ProgramExit(0); }},
      {"ProgramExitWithReport", 62, [] { ProgramExitWithReport(62, "Input past end of file"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine.dtr = false;
    FakeLine.rts = true;
    int restores = FakeLine.restores;
    OpenPort();
    EXPECT_TRUE(FakeLine.dtr);
    EXPECT_TRUE(FakeLine.rts);
    int16_t error;
    ComSetDtr(1, false, error);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(FakeLine.dtr);
    ComSetDtr(1, true, error);
    ComSetRts(1, false, error);
    EXPECT_FALSE(FakeLine.rts);
    EXPECT_EQ(ExitCodeOf(c.end), c.exitCode);
    EXPECT_EQ(FakeLine.restores, restores + 1);
    EXPECT_FALSE(FakeLine.dtr);
    EXPECT_TRUE(FakeLine.rts);
    ResetPort(1);
  }
}

TEST_F(FakeLineTest, LineErrorsAreCountedAndResetOnceRead) {
  FakeLine.errors.breaks = 5;  // before the open: not this call's
  OpenPort();
  FakeLineChange([](FakeLineState& state) {
    state.errors.framing = 3;
    state.errors.parity = 1;
    state.errors.overrun = 2;
  });
  int breaks = 0, framing = 0, parity = 0, overruns = 0;
  int16_t error;
  WaitUntil([&] {
    int b, f, p, o;
    ComErrorCounts(1, b, f, p, o, error);
    breaks += b, framing += f, parity += p, overruns += o;
    return framing == 3 && parity == 1 && overruns == 2;
  });
  EXPECT_EQ(breaks, 0);
  EXPECT_EQ(framing, 3);
  EXPECT_EQ(parity, 1);
  EXPECT_EQ(overruns, 2);
  ComErrorCounts(1, breaks, framing, parity, overruns, error);
  EXPECT_EQ(framing + parity + overruns, 0);
}

TEST_F(FakeLineTest, AFailingReadIsACarrierLossNotACrash) {
  OpenPort();
  FakeLineChange([](FakeLineState& state) { state.failReads = true; });
  line.Send("x");
  EXPECT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
  int16_t error;
  ComSend(1, "into nothing", error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(WaitUntil([&] { return Waiting() == 0; }));
}

TEST_F(FakeLineTest, ADeviceThatVanishesIsACarrierLoss) {
  OpenPort();
  FakeLineChange([](FakeLineState& state) { state.modemGone = true; });
  EXPECT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
  int16_t error;
  ComClose(1, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(FakeLine.restores, 1);
}

TEST_F(FakeLineTest, ARateTheDeviceRefusesGivesMinus2AndLeavesThePortClosed) {
  FakeLine.refuseRate = 2400;
  struct termios before = line.Settings();
  int16_t error = 99;
  ComOpen(1, 2400, 0, 1, 8, error);
  EXPECT_EQ(error, -2);
  EXPECT_EQ(FakeLine.restores, 1);
  EXPECT_EQ(SettingsText(line.Settings()), SettingsText(before));
  ComSend(1, "x", error);
  EXPECT_EQ(error, -7);
  ComOpen(1, 9600, 0, 1, 8, error);
  EXPECT_EQ(error, 0);
}

TEST_F(FakeLineTest, FifoPresenceComesFromTheDevice) {
  EXPECT_EQ(ComFifoPresent(1), 0);  // not open
  OpenPort();
  EXPECT_EQ(ComFifoPresent(1), -1);
}

// A close that gives up waiting for the last bytes (CTS held low, so that
// nothing moves; or the call ended by a signal) drops what the device
// still holds before the settings go back, so that a real port's close
// does not wait in the kernel; a close whose bytes all went out drops
// nothing.
TEST_F(FakeLineTest, ACloseThatGivesUpDropsWhatTheDeviceHoldsFirst) {
  struct Case {
    const char* how;
    uint8_t modem;
    long held;  // bytes the device holds unsent
    bool signalled;
    int exitCode;
    std::function<void()> end;
    int flushes;
  } cases[] = {
      {"ComClose, CTS held low", ModemDcd | ModemDsr, 64, false, -1000, [] { int16_t e; ComClose(1, e); }, 1},
      {"program end after a signal, CTS held low", ModemDcd | ModemDsr, 64, true, 0, [] { ProgramExit(0); }, 1},
      {"ComClose, everything sent", AllOn, 0, false, -1000, [] { int16_t e; ComClose(1, e); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    FakeLine.modem = c.modem;
    FakeLine.outputFlushes = 0;
    OpenPort();
    int16_t error;
    ComSetCtsFlow(1, true, error);
    FakeLineChange([&](FakeLineState& state) { state.deviceQueued = c.held; });
    ComSend(1, "last", error);
    if (c.held == 0) {
      EXPECT_EQ(line.Receive(4), "last");
    }
    SetCallOverSignalled(c.signalled);
    EXPECT_EQ(ExitCodeOf(c.end), c.exitCode);
    SetCallOverSignalled(false);
    EXPECT_EQ(FakeLine.outputFlushes, c.flushes);
    EXPECT_EQ(FakeLine.queuedAtRestore, 0) << "nothing left for the close to wait for";
    ResetPort(1);
  }
}
