// The telnet and UTF-8 stages under the driver, its pump and its rings, on
// a pseudo-terminal standing in for the caller's socket.
#include "doorlib/dropfiles/caller_record.h"
#include "platform/line_stages.h"
#include "doorlib/core/remote_io.h"
#include "support/serial/tests/driver_fixture.h"

using namespace std::string_literals;

namespace {
const std::string opening = "\xff\xfb\0\xff\xfd\0\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f"s;

class StagedLineTest : public DriverTest {
 protected:
  void TearDown() override {
    DriverTest::TearDown();
    LineStagesUse(false, false);
    Caller = CallerRecord{};
  }
};
}  // namespace

TEST_F(StagedLineTest, TelnetAndUtf8ThroughThePump) {
  LineStagesUse(true, true);
  OpenPort();
  EXPECT_EQ(line.Receive(opening.size()), opening);
  int16_t error;
  std::string door = "\xc4\xff\r\n"s;
  ComSendBlock(1, reinterpret_cast<const uint8_t*>(door.data()), static_cast<int>(door.size()), error);
  ASSERT_EQ(error, 0);
  std::string wire = "\xe2\x94\x80\xc2\xa0\r\n"s;
  EXPECT_EQ(line.Receive(wire.size()), wire);
  // The client's answers, a window size, a request the door refuses, and
  // keys split inside a command and inside a character.
  line.Send("\xff\xfd\x01\xff\xfb\x1f\xff"s);
  line.Send("\xfa\x1f\0\x50\0\x18\xff\xf0h\xc3"s);
  line.Send("\xa9\xff\xfd\x18\r\0"s);
  EXPECT_EQ(TakeAll(3), "h\x82\r");
  EXPECT_EQ(line.Receive(3), "\xff\xfc\x18"s);
  int width = 0, height = 0;
  ASSERT_TRUE(LineStagesWindowSize(width, height));
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 24);
  EXPECT_EQ(line.ReceiveFor(100), "");  // nothing more is answered
  EXPECT_EQ(Received(), 0);
  line.HangUp();
  EXPECT_TRUE(WaitUntil([&] { return Modem(0) == 0; }));  // carrier lost
}

TEST_F(StagedLineTest, WithoutStagesTheBytesPassAsTheyAre) {
  OpenPort();
  std::string door = "\xff\xc4"s;
  int16_t error;
  ComSendBlock(1, reinterpret_cast<const uint8_t*>(door.data()), 2, error);
  EXPECT_EQ(line.Receive(2), door);
  line.Send("\xff\xfb\x1f"s);
  EXPECT_EQ(TakeAll(3), "\xff\xfb\x1f"s);
}

// The window size reaches the caller record when the door looks for keys.
TEST_F(StagedLineTest, WindowSizeGoesOntoTheCallerRecord) {
  LineStagesUse(true, false);
  Caller.BaudRate = 2400;
  Caller.CommPort = 1;
  OpenPort();
  EXPECT_EQ(line.Receive(opening.size()), opening);
  EXPECT_EQ(CallerKeysWaiting(), 0);
  EXPECT_EQ(Caller.WindowWidth, 0);
  line.Send("\xff\xfb\x1f\xff\xfa\x1f\0\x64\0\x1e\xff\xf0k"s);
  ASSERT_TRUE(WaitUntil([&] { return CallerKeysWaiting() == 1; }));
  EXPECT_EQ(Caller.WindowWidth, 100);
  EXPECT_EQ(Caller.WindowHeight, 30);
  std::string key;
  GetCallerKey(key);
  EXPECT_EQ(key, "k");
}
