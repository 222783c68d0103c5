// Opening the caller's port from the caller record and the options, and
// its failure messages on the local screen.
#include "platform/process.h"
#include "platform/serial_device.h"
#include "doorlib/dropfiles/caller_record.h"
#include "support/screen/local_output.h"
#include "doorlib/core/comm_port.h"
#include "support/serial/tests/driver_fixture.h"
#include "tests/support/local_screen.h"
#include "tests/support/test_support.h"

namespace {
// Each test starts from the same caller, on port 1 at 2400 bps with 8 data bits and no locked
// rate, and overrides the fields it is about.
class CommPortTest : public FakeLineTest {
 protected:
  void SetUp() override {
    FakeLineTest::SetUp();
    ResetLocalScreen();
    Caller.CommPort = 1;
    Caller.BaudRate = 2400;
    Caller.DataBits = 8;
    Caller.LockedRate = 0;
  }
  void TearDown() override {
    int16_t error;
    // The port table outlives a test, and the IRQ cases leave port 2 moved, so ports 1 to 4 get
    // their usual addresses and IRQs back. The arrays are indexed by port number, with entry 0 as
    // filler: port 2 returns to 0x2F8 and IRQ 3.
    for (int port = 1; port <= 4; port++) {
      static const int addresses[5] = {0, 0x3F8, 0x2F8, 0x3E8, 0x2E8};
      static const int irqs[5] = {0, 4, 3, 4, 3};
      ComSetPortAddress(port, addresses[port], irqs[port], error);
    }
    Caller.BaudRate = 0;
    FakeLineTest::TearDown();
  }
  int RateCode() {
    int rate, parity, stop, data;
    int16_t error;
    // CommPort is a float, so half is added before the cast to round it: 1.0 becomes 1.5 and is
    // cut to 1.
    ComLineSettings(static_cast<int>(Caller.CommPort + 0.5f), rate, parity, stop, data, error);
    // An error comes back in place of the rate, so a failed query shows as a mismatch in the
    // test's comparison.
    return error == 0 ? rate : error;
  }
};
}  // namespace

TEST_F(CommPortTest, OpensFromTheCallerRecordWithCtsFlowOn) {
  // A locked rate wins over the call's own and is written back: 2400 locked at 57600 opens at
  // 57600 and leaves that in BaudRate. Rates from 38400 up are expected as minus the rate over
  // 100, so 38400 gives -384. In these rows 7 data bits open as 7 with parity code 2, while 0, 5
  // and 8 open as 8 with parity code 0.
  struct Case {
    int32_t baud, locked;
    float dataBits;
    int rateCode, parity, data;
    int32_t baudAfter;
  } cases[] = {
      {2400, 0, 8, 2400, 0, 8, 2400},          {2400, 0, 7, 2400, 2, 7, 2400},
      {9600, 0, 0, 9600, 0, 8, 9600},          {19200, 0, 5, 19200, 0, 8, 19200},
      {38400, 0, 8, -384, 0, 8, 38400},        {57600, 0, 8, -576, 0, 8, 57600},
      {115200, 0, 8, -1152, 0, 8, 115200},     {2400, 57600, 8, -576, 0, 8, 57600},
      {14400, 115200, 7, -1152, 2, 7, 115200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.baud) + " locked " + std::to_string(c.locked));
    Caller.BaudRate = c.baud;
    Caller.LockedRate = c.locked;
    Caller.DataBits = c.dataBits;
    // Cleared for each row, so that the flag found set below comes from this open and not an
    // earlier one.
    FakeLine.ctsFlow = false;
    // -1000 means that the call returned instead of ending the program.
    EXPECT_EQ(ExitCodeOf([] { OpenCommPort("", ""); }), -1000);
    EXPECT_EQ(RateCode(), c.rateCode);
    EXPECT_EQ(FakeLine.lastParity, c.parity);
    EXPECT_EQ(FakeLine.lastDataBits, c.data);
    EXPECT_EQ(FakeLine.lastStopBits, 1);
    EXPECT_TRUE(FakeLine.ctsFlow);
    EXPECT_EQ(Caller.BaudRate, c.baudAfter);
    ResetPort(1);
  }
  EXPECT_EQ(ScreenRow(1), "");
}

TEST_F(CommPortTest, IrqAndAddressChangeThePortOnlyWhenBothAreGiven) {
  PtyLine second;
  second.NameAsPort(2);
  Caller.CommPort = 2;
  // The rows run in order against one port that keeps its address and IRQ: the fifth row sets
  // nothing and expects 0x3E8 and 7 from the fourth. Moving or removing a row can change what
  // later ones must expect.
  struct Case {
    const char* irq;
    const char* address;
    int expectAddress, expectIrq;
  } cases[] = {
      {"IRQ=5", "", 0x2F8, 3},
      {"", "ADDR=&H2E8", 0x2F8, 3},
      {"IRQ=5", "ADDR=&H2E8", 0x2E8, 5},
      {"IRQ=7", "ADDR=&H3e8", 0x3E8, 7},
      {"IRQ=", "ADDR=&H2E8", 0x3E8, 7},  // no number: 0, nothing set
      {"IRQ=10", "ADDR=760", 760, 10},   // decimal
      {"IRQ=4.6", "ADDR=&H2F8XYZ", 0x2F8, 5},  // rounded; reading stops at X
      {"IRQ=&HB", "ADDR=&H2E8", 0x2E8, 11},    // hexadecimal after &H
      {"IRQ=&O11", "ADDR=&H3E8", 0x3E8, 9},    // octal after &O
      {"IRQ=&O19", "ADDR=&H2F8", 0x2F8, 1},    // 9 is no octal digit: reading stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.irq) + " " + c.address);
    EXPECT_EQ(ExitCodeOf([&] { OpenCommPort(c.irq, c.address); }), -1000);
    int address, irq;
    int16_t error;
    ComGetPortAddress(2, address, irq, error);
    EXPECT_EQ(address, c.expectAddress);
    EXPECT_EQ(irq, c.expectIrq);
    EXPECT_EQ(RateCode(), 2400);
    ResetPort(2);
  }
}

TEST_F(CommPortTest, FailuresShowTheirLineLocallyAndEndWithExitCode0) {
  setenv("COM3", "/nonexistent/modem", 1);
  // The two rows for port 0 show the order of the work: without options the open itself fails with
  // -1, but with both given, setting the address fails first and only its message appears.
  struct Case {
    const char* what;
    float port;
    int32_t baud;
    const char* irq;
    const char* address;
    const char* message;
    uint8_t attribute;
    std::string log;  // the line on standard error, after "door: "
  } cases[] = {
      {"rate 28800", 1, 28800, "", "", "Error -2 opening comm port", 0x0C,
       "COM1 is " + SerialDevicePathForPort(1) + ": it cannot run at 28800 bps (error -2)"},
      {"rate 76800", 1, 76800, "", "", "Error -2 opening comm port", 0x0C,
       "COM1 is " + SerialDevicePathForPort(1) + ": it cannot run at 76800 bps (error -2)"},
      {"rate 300000", 1, 300000, "", "", "Error -2 opening comm port", 0x0C,
       "COM1 is " + SerialDevicePathForPort(1) + ": it cannot run at 300000 bps (error -2)"},
      {"port 0", 0, 2400, "", "", "Error -1 opening comm port", 0x0C, "COM0: no such port (the door has ports 1 to 16)"},
      {"port 17", 17, 2400, "", "", "Error -1 opening comm port", 0x0C,
       "COM17: no such port (the door has ports 1 to 16)"},
      {"no device", 3, 2400, "", "", "Error -9 opening comm port", 0x0C,
       "COM3 is /nonexistent/modem: No such file or directory"},
      {"IRQ 16", 1, 2400, "IRQ=16", "ADDR=&H2E8", "Not able to set new IRQ and Address", 0x03,
       "COM1: IRQ 16 and address &H2E8 cannot be set (error -14)"},
      {"address on port 0", 0, 2400, "IRQ=5", "ADDR=&H2E8", "Not able to set new IRQ and Address", 0x03,
       "COM0: IRQ 5 and address &H2E8 cannot be set (error -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLocalScreen();
    LocalColour(3, 0);  // the colour in use before: kept by the IRQ message
    Caller.CommPort = c.port;
    Caller.BaudRate = c.baud;
    struct termios before = line.Settings();
    // The log grows from row to row, so its text so far is kept and only what this row adds is
    // compared.
    std::string logBefore = LoggedLines();
    EXPECT_EQ(ExitCodeOf([&] { OpenCommPort(c.irq, c.address); }), 0);
    EXPECT_EQ(LoggedLines().substr(logBefore.size()), "door: " + c.log + "\n");
    EXPECT_EQ(ScreenRow(1), c.message);
    EXPECT_EQ(ScreenAttribute(1, 1), c.attribute);
    EXPECT_EQ(ScreenRow(2), "");
    int row, column;
    LocalGetCursor(row, column);
    EXPECT_EQ(row, 2);  // the line ended
    EXPECT_EQ(column, 1);
    EXPECT_EQ(line.ReceiveFor(50), "");  // nothing to the caller
    EXPECT_EQ(SettingsText(line.Settings()), SettingsText(before));
    ResetPort(1);
  }
}
