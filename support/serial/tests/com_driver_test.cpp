// The driver against pseudo-terminal pairs: rates, error codes, the rings,
// flow control, hang-up and the device's settings before and after.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/serial_device.h"
#include "platform/wait.h"
#include "support/serial/com_channel.h"
#include "support/serial/tests/driver_fixture.h"
#include "tests/support/test_support.h"

namespace {
const char Xon = 0x11, Xoff = 0x13;

// The threads of this process: the test's own, and the pump once it runs.
int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (struct dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') count++;
  closedir(tasks);
  return count;
}

// The same once a thread just joined has left: its task goes from the list
// a moment after the join returns.
int ThreadCountOnceSettled(int expected) {
  for (int i = 0; i < 1000 && ThreadCount() != expected; i++) usleep(1000);
  return ThreadCount();
}

// A task for ComWhenServed that notes each run and what the caller's end
// had then of the first send.
int servedRuns = 0;
std::string lineAtServed;
const PtyLine* servedLine = nullptr;
void NoteServed() {
  servedRuns++;
  if (servedLine) lineAtServed = servedLine->Receive(5, 2000);
}

bool CarrierShown() {
  uint8_t lineStatus = 0, modemStatus = 0;
  int16_t error;
  ComStatusBytes(1, lineStatus, modemStatus, error);
  return (modemStatus & ModemDcd) != 0;
}

struct RateCase {
  int code;
  int error;
  int divisor;
  long bitsPerSecond;
};

const RateCase rateCases[] = {
    {50, 0, 2304, 50},        {75, 0, 1536, 75},       {110, 0, 1047, 110},     {134, 0, 859, 134},
    {150, 0, 768, 150},       {300, 0, 384, 300},      {600, 0, 192, 600},      {1200, 0, 96, 1200},
    {1800, 0, 64, 1800},      {2000, 0, 57, 2000},     {2400, 0, 48, 2400},     {4800, 0, 24, 4800},
    {9600, 0, 12, 9600},      {14400, 0, 8, 14400},    {19200, 0, 6, 19200},    {-384, 0, 3, 38400},
    {-576, 0, 2, 57600},      {-1152, 0, 1, 115200},   {28800, -2, 0, 0},       {-288, -2, 0, 0},
    {-768, -2, 0, 0},         {0, -2, 0, 0},           {38400, -2, 0, 0},       {57600, -2, 0, 0},
    {2401, -2, 0, 0},         {-1, -2, 0, 0},
};
}  // namespace

TEST_F(FakeLineTest, EachRateOfTheTableOpensWithItsDivisorAndNoOtherDoes) {
  for (const RateCase& c : rateCases) {
    SCOPED_TRACE("rate code " + std::to_string(c.code));
    int16_t error = 99;
    ComOpen(1, c.code, 0, 1, 8, error);
    EXPECT_EQ(error, c.error);
    if (c.error != 0) continue;
    int divisor, lineControl;
    ComLineRegisters(1, divisor, lineControl, error);
    EXPECT_EQ(divisor, c.divisor);
    EXPECT_EQ(FakeLine.lastRate, c.bitsPerSecond);
    int rate, parity, stop, data;
    ComLineSettings(1, rate, parity, stop, data, error);
    EXPECT_EQ(rate, c.code);
    ComClose(1, error);
    EXPECT_EQ(error, 0);
  }
}

TEST_F(FakeLineTest, TheDeviceGetsTheFormatAndTheLineControlByteIsBuilt) {
  struct Case {
    int parity, stop, data;
    int lineControl;
  } cases[] = {
      {0, 1, 8, 0x03}, {2, 1, 7, 0x1A}, {1, 2, 8, 0x0F}, {4, 1, 5, 0x38}, {3, 2, 6, 0x2D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line control " + std::to_string(c.lineControl));
    int16_t error = 99;
    ComOpen(1, 9600, static_cast<char>(c.parity), c.stop, c.data, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(FakeLine.lastParity, c.parity);
    EXPECT_EQ(FakeLine.lastStopBits, c.stop);
    EXPECT_EQ(FakeLine.lastDataBits, c.data);
    int divisor, lineControl;
    ComLineRegisters(1, divisor, lineControl, error);
    EXPECT_EQ(lineControl, c.lineControl);
    ComClose(1, error);
  }
}

// A pseudo-terminal keeps the rate and the raw mode (it always carries
// eight bits without parity, whatever the format).
TEST_F(DriverTest, TheDeviceRunsRawAtTheRateGiven) {
  struct Case {
    int code;
    speed_t speed;
  } cases[] = {{2400, B2400}, {-576, B57600}, {-1152, B115200}, {300, B300}, {50, B50}, {-384, B38400}};
  for (const Case& c : cases) {
    SCOPED_TRACE("rate code " + std::to_string(c.code));
    int16_t error = 99;
    ComOpen(1, c.code, 0, 1, 8, error);
    ASSERT_EQ(error, 0);
    struct termios now = line.Settings();
    EXPECT_EQ(cfgetospeed(&now), c.speed);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    EXPECT_NE(now.c_cflag & CLOCAL, 0u);
    EXPECT_NE(now.c_cflag & CREAD, 0u);
    ComClose(1, error);
  }
}

TEST_F(DriverTest, EveryErrorCodeArisesWhereItShould) {
  PtyLine second, third;
  second.NameAsPort(2);
  third.NameAsPort(3);
  setenv("COM4", "/nonexistent/serial", 1);
  setenv("COM5", "/dev/null", 1);  // a character device, not a terminal
  std::string plainFile = MakeTempFolder() + "/notaport";
  close(open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600));
  setenv("COM6", plainFile.c_str(), 1);
  int16_t error;
  struct Case {
    const char* what;
    std::function<void()> run;
    int expected;
  } cases[] = {
      {"DTR never opened", [&] { ComSetDtr(1, true, error); }, -13},
      {"RTS never opened", [&] { ComSetRts(1, true, error); }, -13},
      {"port 0", [&] { ComOpen(0, 2400, 0, 1, 8, error); }, -1},
      {"port 17", [&] { ComOpen(17, 2400, 0, 1, 8, error); }, -1},
      {"rate 28800", [&] { ComOpen(1, 28800, 0, 1, 8, error); }, -2},
      {"parity 5", [&] { ComOpen(1, 2400, 5, 1, 8, error); }, -3},
      {"stop bits 3", [&] { ComOpen(1, 2400, 0, 3, 8, error); }, -4},
      {"stop bits 0", [&] { ComOpen(1, 2400, 0, 0, 8, error); }, -4},
      {"data bits 4", [&] { ComOpen(1, 2400, 0, 1, 4, error); }, -5},
      {"data bits 9", [&] { ComOpen(1, 2400, 0, 1, 9, error); }, -5},
      {"send while closed", [&] { ComSend(1, "x", error); }, -7},
      {"receive while closed", [&] { std::string t; ComReceive(1, 5, t, error); }, -7},
      {"IRQ 16", [&] { ComSetPortAddress(1, 0x3F8, 16, error); }, -14},
      {"address of port 0", [&] { ComSetPortAddress(0, 0x3F8, 4, error); }, -1},
      {"receive ring 127", [&] { ComSetRxSize(1, 127, error); }, -19},
      {"transmit ring 127", [&] { ComSetRxSize(1, 16384 - 127, error); }, -19},
      {"no such device", [&] { ComOpen(4, 2400, 0, 1, 8, error); }, -9},
      {"not a terminal", [&] { ComOpen(5, 2400, 0, 1, 8, error); }, -9},
      {"a plain file", [&] { ComOpen(6, 2400, 0, 1, 8, error); }, -9},
      {"open port 1", [&] { ComOpen(1, 2400, 0, 1, 8, error); }, 0},
      {"open it again", [&] { ComOpen(1, 2400, 0, 1, 8, error); }, -27},
      {"release it while open", [&] { ComRelease(1, error); }, -27},
      {"open port 2", [&] { ComOpen(2, 2400, 0, 1, 8, error); }, 0},
      {"a third port", [&] { ComOpen(3, 2400, 0, 1, 8, error); }, -26},
      {"send 8193 bytes", [&] { ComSend(1, std::string(8193, 'x'), error); }, -8},
      {"close port 2", [&] { ComClose(2, error); }, 0},
      {"close port 2 again", [&] { ComClose(2, error); }, -7},
      {"still no third port", [&] { ComOpen(3, 2400, 0, 1, 8, error); }, -26},
      {"release port 2", [&] { ComRelease(2, error); }, 0},
      {"now the third port", [&] { ComOpen(3, 2400, 0, 1, 8, error); }, 0},
  };
  for (const Case& c : cases) {
    error = 99;
    c.run();
    EXPECT_EQ(error, c.expected) << c.what;
  }
  // A device that does not answer leaves no channel behind: ports 1 and 3
  // hold both, and a port whose device is missing still reports -9, not -26.
  ComOpen(4, 2400, 0, 1, 8, error);
  EXPECT_EQ(error, -26);
  ResetPort(3);
  ComOpen(4, 2400, 0, 1, 8, error);
  EXPECT_EQ(error, -9);
  ComSetDtr(4, true, error);
  EXPECT_EQ(error, -9);
  unlink(plainFile.c_str());
}

TEST_F(DriverTest, BytesGoBothWaysWholeAndInOrder) {
  OpenPort();
  std::string toCaller = Pattern(6000, 1), fromCaller = Pattern(7000, 2);
  int16_t error;
  for (size_t at = 0; at < toCaller.size(); at += 1000) {
    ComSend(1, toCaller.substr(at, 1000), error);
    ASSERT_EQ(error, 0);
  }
  EXPECT_EQ(line.Receive(toCaller.size()), toCaller);
  line.Send(fromCaller);
  EXPECT_EQ(TakeAll(fromCaller.size()), fromCaller);
  EXPECT_EQ(Received(), 0);
}

TEST_F(DriverTest, AFullRingTakesNothingMoreWhileItsBytesWait) {
  struct Case {
    const char* how;
    void (*hold)(bool on);
  } cases[] = {
      {"transmit hold", [](bool on) { int16_t e; ComSetTxHold(1, on, e); }},
      {"suspended", [](bool on) { int16_t e; if (on) ComSuspend(1, e); else ComResume(1, e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    OpenPort();
    c.hold(true);
    std::string full = Pattern(8192, 3);
    int16_t error = 99;
    ComSend(1, full, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Waiting(), 8192);
    ComSend(1, "y", error);
    EXPECT_EQ(error, -8);
    EXPECT_EQ(Waiting(), 8192);
    ComSend(1, "", error);  // an empty text always fits
    EXPECT_EQ(error, 0);
    c.hold(false);
    EXPECT_EQ(line.Receive(8193, 2000), full);  // and not the refused byte
    int sent = 0, waiting = 0, total = 0;
    EXPECT_TRUE(WaitUntil([&] {
      ComTxStatus(1, sent, waiting, error);
      total += sent;
      return waiting == 0 && total == 8192;
    }));
    ComTxStatus(1, sent, waiting, error);
    EXPECT_EQ(sent, 0);  // counted again from 0 after each look
    ResetPort(1);
  }
}

TEST_F(DriverTest, OneReceiveGivesAtMost1024Bytes) {
  OpenPort();
  std::string sent = Pattern(5000, 4);
  line.Send(sent);
  ASSERT_TRUE(WaitUntil([&] { return Received() == 5000; }));
  struct Case {
    int maximum;
    size_t expected;
  } cases[] = {{5000, 1024}, {1024, 1024}, {1, 1}, {0, 0}, {-3, 0}, {100, 100}};
  std::string all;
  for (const Case& c : cases) {
    std::string piece = "old";
    int16_t error;
    ComReceive(1, c.maximum, piece, error);
    EXPECT_EQ(piece.size(), c.expected) << "maximum " << c.maximum;
    all += piece;
  }
  EXPECT_EQ(all, sent.substr(0, all.size()));
  EXPECT_EQ(Received(), static_cast<int>(5000 - all.size()));
}

TEST_F(DriverTest, XoffPausesSendingUntilXonAndDropsWhatComesBetween) {
  OpenPort();
  int16_t error;
  ComSetXonXoff(1, true, error);
  line.Send(std::string(1, Xoff));
  bool paused = false;
  ASSERT_TRUE(WaitUntil([&] { ComIsPaused(1, paused, error); return paused; }));
  ComSend(1, "held back", error);
  EXPECT_EQ(line.ReceiveFor(300), "");
  EXPECT_EQ(Waiting(), 9);
  line.Send("lost");
  line.Send(std::string(1, Xon));
  EXPECT_EQ(line.Receive(9), "held back");
  line.Send("kept");
  EXPECT_EQ(TakeAll(4), "kept");  // "lost" came while paused; XON and XOFF are not data
  ComIsPaused(1, paused, error);
  EXPECT_FALSE(paused);
}

TEST_F(DriverTest, AnXoffPauseEndsByItselfAfterTheTimeout) {
  OpenPort();
  int16_t error;
  ComSetXonXoff(1, true, error);
  ComSetXoffTimeout(1, 3, error);  // ticks
  line.Send(std::string(1, Xoff));
  bool paused = false;
  ASSERT_TRUE(WaitUntil([&] { ComIsPaused(1, paused, error); return paused; }));
  ComSend(1, "after the pause", error);
  EXPECT_EQ(line.Receive(15), "after the pause");
  ComIsPaused(1, paused, error);
  EXPECT_FALSE(paused);
}

TEST_F(DriverTest, SwitchingXonXoffOffEndsAPause) {
  OpenPort();
  int16_t error;
  ComSetXonXoff(1, true, error);
  line.Send(std::string(1, Xoff));
  bool paused = false;
  ASSERT_TRUE(WaitUntil([&] { ComIsPaused(1, paused, error); return paused; }));
  ComSend(1, "go", error);
  ComSetXonXoff(1, false, error);
  EXPECT_EQ(line.Receive(2), "go");
  line.Send(std::string(1, Xoff));  // now plain data
  EXPECT_EQ(TakeAll(1), std::string(1, Xoff));
}

TEST_F(DriverTest, APseudoTerminalHasCarrierAndCtsUntilItsFarEndHangsUp) {
  OpenPort();
  EXPECT_EQ(Modem(0), 1);  // DCD comes first
  EXPECT_EQ(Modem(3), 1);  // CTS
  line.HangUp();
  ASSERT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));
  EXPECT_EQ(Modem(4), 1);  // DCD changed
  // Nothing sent to a dead line waits for ever: the ring empties.
  int16_t error;
  ComSend(1, std::string(8192, 'z'), error);
  EXPECT_EQ(error, 0);
  ComWaitForRoom(1, 8192, 5000);
  EXPECT_TRUE(WaitUntil([&] { return Waiting() == 0; }));
  ComClose(1, error);
  EXPECT_EQ(error, 0);
}

// The open leaves the pump thread to the first use of the port, so that the
// caller's first byte does not wait for a thread to be made: the status
// bytes (the carrier test before a send) are those the open read, a send
// writes its bytes itself and then starts the pump, and every other use of
// the port and every wait of the door start it first.
TEST_F(DriverTest, ThePumpStartsAtTheFirstUseOfThePortNotAtItsOpen) {
  const struct {
    const char* use;
    void (*run)();
    const char* sent;
  } uses[] = {
      {"a send", [] { int16_t e; ComSend(1, "first", e); }, "first"},
      {"a look for keys", [] { int n; int16_t e; ComRxCount(1, n, e); }, ""},
      {"the modem lines", [] { int flags[8]; int16_t e; ComModemBits(1, flags, e); }, ""},
      {"a wait of the door", [] { WaitForEvent(0); }, ""},
  };
  int alone = ThreadCount();
  for (const auto& u : uses) {
    SCOPED_TRACE(u.use);
    int64_t opened = ClockMonotonicMs();
    OpenPort();
    EXPECT_TRUE(CarrierShown());
    if (ClockMonotonicMs() - opened < ComOpenStatusMs) {
      EXPECT_EQ(ThreadCount(), alone);  // the look was answered by the open's own reading
    }
    u.run();
    EXPECT_EQ(ThreadCount(), alone + 1);
    // From then on the pump serves the line both ways.
    line.Send("key");
    EXPECT_EQ(TakeAll(3), "key");
    int16_t error;
    ComSend(1, "out", error);
    std::string expected = std::string(u.sent) + "out";
    EXPECT_EQ(line.Receive(expected.size()), expected);
    ResetPort(1);
    ASSERT_EQ(ThreadCountOnceSettled(alone), alone);
  }
}

// The open reads the modem lines for the first look without waking the
// door, which is not waiting: its first wait after the open waits for
// something that happens (a hang-up, as below).
TEST_F(DriverTest, TheOpenLeavesTheDoorsWakeUpAlone) {
  WaitDrainFd(ComDoorWakeFd());  // what an earlier port's pump left
  OpenPort();
  EXPECT_TRUE(CarrierShown());
  struct pollfd wake = {ComDoorWakeFd(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 0);
}

// Nothing sent and no wait: a door that only keeps looking at the carrier
// gets the pump once the status the open read is a tick old, and sees the
// hang-up.
TEST_F(DriverTest, AHangUpBeforeAnythingIsSentShowsToADoorWatchingTheCarrier) {
  OpenPort();
  line.HangUp();
  bool gone = false;
  for (int round = 0; round < 500 && !gone; round++) {
    poll(nullptr, 0, 10);
    gone = !CarrierShown();
  }
  EXPECT_TRUE(gone);
}

// Nothing sent yet and only the carrier looked at, as a door that waits
// first does: its wait starts the pump, so that a hang-up ends the wait and
// the next carrier test sees it.
TEST_F(DriverTest, AHangUpBeforeAnythingIsSentEndsTheDoorsWait) {
  OpenPort();
  ASSERT_TRUE(CarrierShown());
  line.HangUp();
  int64_t end = ClockMonotonicMs() + 5000;
  bool gone = false;
  for (int64_t left = 5000; !gone && left > 0; left = end - ClockMonotonicMs()) {
    WaitForEvent(int(left));
    gone = !CarrierShown();
  }
  EXPECT_TRUE(gone);
}

// Work that need not come before the caller's first byte (the watchers'
// socket) runs at once while no port waits for its pump, and otherwise once
// the pump starts: after the first send's bytes are on the line, or at the
// first wait. A port closed before it was ever used drops it.
TEST_F(DriverTest, AServedTaskRunsAtOnceOrOnceTheLineIsServed) {
  servedRuns = 0;
  servedLine = nullptr;
  ComWhenServed(NoteServed);  // no port open
  EXPECT_EQ(servedRuns, 1);
  OpenPort();
  ComWhenServed(NoteServed);
  EXPECT_EQ(servedRuns, 1);
  servedLine = &line;
  int16_t error;
  ComSend(1, "first", error);
  EXPECT_EQ(servedRuns, 2);
  EXPECT_EQ(lineAtServed, "first");  // the caller had the bytes before it ran
  servedLine = nullptr;
  ComWhenServed(NoteServed);  // the pump runs
  EXPECT_EQ(servedRuns, 3);

  ResetPort(1);
  OpenPort();
  ComWhenServed(NoteServed);
  WaitForEvent(0);
  EXPECT_EQ(servedRuns, 4);

  ResetPort(1);
  OpenPort();
  ComWhenServed(NoteServed);
  ResetPort(1);
  OpenPort();
  ComSend(1, "later", error);
  EXPECT_EQ(servedRuns, 4);
  EXPECT_EQ(line.Receive(5), "later");
}

TEST_F(DriverTest, ThePortIsAsBeforeAfterCloseAndAfterEveryProgramEnd) {
  // A cooked line with odd settings that open changes and close must put back.
  struct termios before = line.Settings();
  cfsetospeed(&before, B1200);
  cfsetispeed(&before, B1200);
  before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB | HUPCL;
  before.c_cc[VMIN] = 4;
  before.c_cc[VTIME] = 7;
  ASSERT_EQ(tcsetattr(line.watch, TCSANOW, &before), 0);
  std::string expected = SettingsText(line.Settings());
  struct Case {
    const char* how;
    int exitCode;
    std::function<void()> end;
  } cases[] = {
      {"ComClose", -1000, [] { int16_t e; ComClose(1, e); }},
      {"ProgramExit", 0, [] { ProgramExit(0); }},
      {"a fatal file error", 53, [] { FatalFileError(FileError::FileNotFound, "GONE.SYS", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    OpenPort();
    int16_t error;
    ComSetCtsFlow(1, true, error);
    ComSetXonXoff(1, true, error);
    ASSERT_NE(SettingsText(line.Settings()), expected);
    EXPECT_EQ(ExitCodeOf(c.end), c.exitCode);
    EXPECT_EQ(SettingsText(line.Settings()), expected);
    EXPECT_EQ(Received(), 0);
    int count;
    ComRxCount(1, count, error);
    EXPECT_EQ(error, -7);
    ResetPort(1);
  }
}

TEST_F(DriverTest, FindCharLooksWithoutTaking) {
  OpenPort();
  line.Send("hello");
  ASSERT_TRUE(WaitUntil([&] { return Received() == 5; }));
  int16_t error;
  struct Case {
    char c;
    int position;
  } cases[] = {{'h', 1}, {'l', 3}, {'o', 5}, {'z', 0}};
  for (const Case& c : cases) {
    int position = -1;
    ComFindChar(1, c.c, position, error);
    EXPECT_EQ(position, c.position) << c.c;
  }
  EXPECT_EQ(TakeAll(5), "hello");
}

TEST_F(DriverTest, ReceiveIntoAndBlockFillWhatTheyAreGiven) {
  OpenPort();
  line.Send("abcdefgh");
  ASSERT_TRUE(WaitUntil([&] { return Received() == 8; }));
  std::string text = "12345";
  int got = 0;
  int16_t error;
  ComReceiveInto(1, text, got, error);
  EXPECT_EQ(got, 5);
  EXPECT_EQ(text, "abcde");
  uint8_t bytes[10] = {};
  ComReceiveBlock(1, 10, bytes, got, error);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "fgh");
  text = "xyz";
  ComReceiveInto(1, text, got, error);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(text, "xyz");
}

TEST_F(DriverTest, FlushingEmptiesARing) {
  OpenPort();
  int16_t error;
  ComSetTxHold(1, true, error);
  ComSend(1, "never sent", error);
  line.Send("never read");
  ASSERT_TRUE(WaitUntil([&] { return Received() == 10; }));
  ComFlushTx(1, error);
  ComFlushRx(1, error);
  EXPECT_EQ(Waiting(), 0);
  EXPECT_EQ(Received(), 0);
  ComSetTxHold(1, false, error);
  ComSend(1, "sent", error);
  EXPECT_EQ(line.Receive(4), "sent");
}

TEST_F(DriverTest, SetLineChangesAnOpenPortAndEmptiesItsRings) {
  OpenPort();
  int16_t error;
  ComSetTxHold(1, true, error);
  ComSend(1, "dropped", error);
  ComSetLine(1, -1152, 2, 1, 7, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(Waiting(), 0);
  struct termios now = line.Settings();
  EXPECT_EQ(cfgetospeed(&now), static_cast<speed_t>(B115200));
  int rate, parity, stop, data;
  ComLineSettings(1, rate, parity, stop, data, error);
  EXPECT_EQ(rate, -1152);
  EXPECT_EQ(parity, 2);
  EXPECT_EQ(data, 7);
  ComSetLine(1, 28800, 0, 1, 8, error);
  EXPECT_EQ(error, -2);
  ComLineSettings(1, rate, parity, stop, data, error);
  EXPECT_EQ(rate, -1152);
}

TEST_F(DriverTest, RingSizesShareTheArea) {
  int16_t error;
  ComSetRxSize(1, 1000, error);
  EXPECT_EQ(error, 0);
  int rx, tx;
  ComBufferSizes(1, rx, tx, error);
  EXPECT_EQ(rx, 1000);
  EXPECT_EQ(tx, 15384);
  OpenPort();
  ComSetTxHold(1, true, error);
  ComSend(1, std::string(15384, 'q'), error);
  EXPECT_EQ(error, 0);
  ComSend(1, "q", error);
  EXPECT_EQ(error, -8);
}

TEST_F(DriverTest, AFullReceiveRingCountsWhatItLoses) {
  int16_t error;
  ComSetRxSize(1, 128, error);
  OpenPort();
  line.Send(Pattern(200, 5));
  int overruns = 0;
  ASSERT_TRUE(WaitUntil([&] {
    int b, f, p, o;
    ComErrorCounts(1, b, f, p, o, error);
    overruns += o;
    return overruns >= 72;
  }));
  EXPECT_EQ(overruns, 72);
  EXPECT_EQ(TakeAll(128), Pattern(200, 5).substr(0, 128));
}

TEST_F(DriverTest, SuspendedPortLeavesTheLineAloneUntilResumed) {
  OpenPort();
  int16_t error;
  ComSuspend(1, error);
  bool suspended = false;
  ComIsSuspended(1, suspended, error);
  EXPECT_TRUE(suspended);
  line.Send("typed meanwhile");
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(Received(), 0);
  ComResume(1, error);
  EXPECT_EQ(TakeAll(15), "typed meanwhile");
}

TEST_F(DriverTest, CharacterDelayStillSendsEverything) {
  OpenPort();
  int16_t error;
  ComSetCharDelay(1, 1, false, error);
  ComSend(1, "slow", error);
  EXPECT_EQ(line.Receive(4), "slow");
}

TEST(PortTable, StartValuesAndThePs2Table) {
  // Setting an address runs the channel step, which looks for the device:
  // never the machine's own serial ports.
  for (int port = 1; port <= 16; port++) setenv(("COM" + std::to_string(port)).c_str(), "/nonexistent", 1);
  int address, irq;
  int16_t error;
  const int start[17][2] = {{0, 0},       {0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}, {0x3F8, 4},
                            {0x2F8, 4},   {0x3E8, 4}, {0x2E8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4},
                            {0x3F8, 4},   {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}, {0x3F8, 4}};
  for (int port = 1; port <= 16; port++) {
    ComGetPortAddress(port, address, irq, error);
    EXPECT_EQ(address, start[port][0]) << port;
    EXPECT_EQ(irq, start[port][1]) << port;
  }
  ComGetPortAddress(17, address, irq, error);
  EXPECT_EQ(error, -1);
  ComSetPortAddress(2, 0x2E8, 5, error);
  EXPECT_EQ(error, 0);
  ComGetPortAddress(2, address, irq, error);
  EXPECT_EQ(address, 0x2E8);
  EXPECT_EQ(irq, 5);
  ComUsePs2Table();
  const int ps2[17][2] = {{0, 0},       {0x3F8, 4}, {0x2E8, 3}, {0x3220, 3}, {0x3228, 3}, {0x4220, 3},
                          {0x4228, 3},  {0x5220, 3}, {0x5228, 3}, {0x3F8, 3}, {0x3F8, 3}, {0x3F8, 3},
                          {0x3F8, 3},   {0x3F8, 3}, {0x3F8, 3}, {0x3F8, 3}, {0x3F8, 3}};
  for (int port = 1; port <= 16; port++) {
    ComGetPortAddress(port, address, irq, error);
    EXPECT_EQ(address, ps2[port][0]) << port;
    EXPECT_EQ(irq, ps2[port][1]) << port;
  }
  for (int port = 1; port <= 16; port++) ComSetPortAddress(port, start[port][0], start[port][1], error);
}

// Sends of every size, wrapping round the ring at every place, while the
// far end reads as fast as it can: a send that finds the pump asleep must
// always wake it, or the line stalls for good.
TEST_F(DriverTest, ManySendsOfEverySizeArriveWholeWhileTheFarEndReads) {
  OpenPort();
  std::string all = Pattern(3 << 20, 7);
  std::string got;
  std::thread reader([&] { got = line.Receive(all.size(), 20000); });
  size_t at = 0, size = 1;
  int16_t error;
  while (at < all.size()) {
    size_t part = std::min(all.size() - at, size);
    ComSend(1, all.substr(at, part), error);
    if (error == -8) {
      ComWaitForRoom(1, static_cast<int>(part), 1000);
      continue;
    }
    ASSERT_EQ(error, 0);
    at += part;
    // Sizes from 1 to 8192 in a mixed order, and between them single bytes,
    // which the pump sends at once: the next send then often finds it just
    // running dry, with its copy wrapping round the end of the ring.
    size = size == 1 ? (at * 7 + 13) % 8192 + 1 : 1;
  }
  reader.join();
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all);
}

TEST_F(DriverTest, TwoPortsOnTheSameIrqAreBothServed) {
  PtyLine second;
  second.NameAsPort(2);
  int address1, irq1, address2, irq2;
  int16_t error;
  ComSetPortAddress(2, 0x2F8, 4, error);  // port 1's IRQ
  OpenPort(1);
  OpenPort(2);
  ComGetPortAddress(1, address1, irq1, error);
  ComGetPortAddress(2, address2, irq2, error);
  EXPECT_EQ(irq1, irq2);
  ComSend(1, "to the first", error);
  ComSend(2, "to the second", error);
  line.Send("from the first");
  second.Send("from the second");
  EXPECT_EQ(line.Receive(12), "to the first");
  EXPECT_EQ(second.Receive(13), "to the second");
  EXPECT_EQ(TakeAll(14, 1), "from the first");
  EXPECT_EQ(TakeAll(15, 2), "from the second");
  ComClose(1, error);  // the other goes on alone
  ComSend(2, "still here", error);
  EXPECT_EQ(second.Receive(10), "still here");
  ComSetPortAddress(2, 0x2F8, 3, error);
}
