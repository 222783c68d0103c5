// The console without a terminal: plain output to standard output, lines
// from standard input, and the fake keyboard of the tests.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/video.h"
#include "tests/support/test_support.h"

namespace {
// Runs fn with standard output going into a file; gives what it wrote.
template <typename Fn>
std::string CaptureStandardOutput(Fn fn) {
  std::string path = MakeTempFolder() + "/out";
  int file = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  int saved = dup(STDOUT_FILENO);
  dup2(file, STDOUT_FILENO);
  fn();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  char buffer[256];
  lseek(file, 0, SEEK_SET);
  ssize_t count;
  while ((count = read(file, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(count));
  close(file);
  return text;
}

class PlainConsole : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleClearFakeInput(); }
  void TearDown() override { ConsoleClearFakeInput(); }
};

TEST_F(PlainConsole, OutputWithoutATerminalIsTheBytesWithoutColour) {
  std::string written = CaptureStandardOutput([] {
    EXPECT_FALSE(ConsoleHasTerminal());
    ConsoleStart();  // standard output is a file: the console stays off
    EXPECT_FALSE(ConsoleActive());
    ConsolePlainWrite("Cannot open DOORCONF.CFG\r\n", 12);
    ConsolePlainWrite("\xc4\xc4", 7);
  });
  EXPECT_EQ(written, "Cannot open DOORCONF.CFG\r\n\xc4\xc4");
}

TEST_F(PlainConsole, LinesComeFromStandardInputWhateverTheirEnds) {
  WithStandardInput("Jane Doe\r\nsecond\n\nlast", [] {
    std::string line;
    ASSERT_TRUE(ConsolePlainReadLine(line));
    EXPECT_EQ(line, "Jane Doe");
    ASSERT_TRUE(ConsolePlainReadLine(line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(ConsolePlainReadLine(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(ConsolePlainReadLine(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(ConsolePlainReadLine(line));
  });
}

TEST_F(PlainConsole, FakeLinesComeFirst) {
  ConsolePushLine("pushed");
  WithStandardInput("from input\n", [] {
    std::string line;
    ASSERT_TRUE(ConsolePlainReadLine(line));
    EXPECT_EQ(line, "pushed");
    ASSERT_TRUE(ConsolePlainReadLine(line));
    EXPECT_EQ(line, "from input");
  });
}

TEST_F(PlainConsole, WithoutATerminalTheKeyboardHasOnlyFakeKeys) {
  EXPECT_EQ(ConsoleReadKey(), "");
  EXPECT_EQ(ConsoleKeyboardFd(), -1);
  ConsolePushKey("y");
  ConsolePushKey(std::string("\0\x44", 2));
  // Keys pushed since the last wait end the next wait at once, once.
  int fd = ConsoleKeyboardFd();
  ASSERT_GE(fd, 0);
  struct pollfd ready = {fd, POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 0), 1);
  EXPECT_EQ(ConsoleKeyboardFd(), -1);
  EXPECT_EQ(ConsoleReadKey(), "y");
  EXPECT_EQ(ConsoleReadKey(), std::string("\0\x44", 2));
  EXPECT_EQ(ConsoleReadKey(), "");
}

TEST_F(PlainConsole, ClearingTheFakeInputEmptiesBothQueues) {
  ConsolePushKey("a");
  ConsolePushLine("line");
  ConsoleClearFakeInput();
  EXPECT_EQ(ConsoleReadKey(), "");
  WithStandardInput("", [] {
    std::string line;
    EXPECT_FALSE(ConsolePlainReadLine(line));
  });
}

// The BIOS services on the in-memory screen.
TEST(Video, ScrollAndClearStayInTheirRectangleAndOnTheScreen) {
  VideoReset();
  uint8_t* memory = VideoMemory();
  for (int row = 0; row < VideoRows; row++)
    for (int column = 0; column < VideoColumns; column++) memory[2 * (row * VideoColumns + column)] = uint8_t('a' + row);
  VideoScrollUp(0, 2, 10, 4, 19, 0x1E);
  EXPECT_EQ(memory[2 * (2 * 80 + 10)], 'd');
  EXPECT_EQ(memory[2 * (3 * 80 + 19)], 'e');
  EXPECT_EQ(memory[2 * (4 * 80 + 10)], ' ');
  EXPECT_EQ(memory[2 * (4 * 80 + 10) + 1], 0x1E);
  EXPECT_EQ(memory[2 * (2 * 80 + 9)], 'c');
  EXPECT_EQ(memory[2 * (2 * 80 + 20)], 'c');
  EXPECT_EQ(memory[2 * (5 * 80 + 10)], 'f');
  // A rectangle beyond the screen is cut to it; page 1 is untouched.
  VideoClearRect(0, 20, 70, 200, 300, 0x70);
  EXPECT_EQ(memory[2 * (24 * 80 + 79)], ' ');
  EXPECT_EQ(memory[2 * (24 * 80 + 79) + 1], 0x70);
  EXPECT_EQ(memory[VideoPageBytes], ' ');
  EXPECT_EQ(memory[VideoPageBytes + 1], 0x07);
  VideoClearRect(4, 0, 0, 24, 79, 0x70);  // no page 4: nothing
  VideoScrollUp(0, 5, 5, 4, 4, 0x70);     // an empty rectangle: nothing
  EXPECT_EQ(memory[2 * (5 * 80 + 5)], 'f');
}

TEST(Video, BiosDataDescribesAColourAdapter) {
  VideoReset();
  EXPECT_EQ(BiosEquipmentByte() & 0x30, 0x20);
  EXPECT_EQ(BiosScreenColumns(), 80);
  EXPECT_EQ(BiosCrtPort(), 0x3D4);
  EXPECT_TRUE(BiosHasEgaOrVga());
  int bells = VideoBellCount();
  VideoBell();
  EXPECT_EQ(VideoBellCount(), bells + 1);
}
}  // namespace
