/*
 * Checks how colour codes and macros in a text become ANSI bytes for the caller and coloured cells
 * in the local window. The tests climb from AnsiColour, which builds a sequence, through
 * ColourCode, which also sets the current colours in Output, to RenderLine, which serves both
 * sides from one text, and VisibleText, which gives the characters that show. Tests that read the
 * caller's bytes call ConnectCaller first.
 */
#include "doorlib/output/colour_codes.h"

#include <poll.h>
#include <unistd.h>

#include <thread>

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "output_fixture.h"
#include "tests/support/test_support.h"

namespace {
struct AnsiCase {
  int foreground, background;
  std::string expected;
};

TEST(AnsiColourTest, WritesBoldForegroundAndBackground) {
  // The colour numbers and the ANSI numbers order red and blue differently: foreground 4 becomes
  // 31 and background 3 becomes 46. A foreground of 8 or more gives bold and the colour 8 lower,
  // so 9 is sent as 1;34.
  const AnsiCase cases[] = {
      {7, 0, WHITE_ON_BLACK},
      {14, 0, YELLOW_ON_BLACK},
      {15, 1, BRIGHT_WHITE_ON_BLUE},
      {10, 0, LIGHT_GREEN_ON_BLACK},
      {0, 0, BLACK_ON_BLACK},
      {4, 6, "\x1b[0;31;43m"},
      {9, 3, "\x1b[1;34;46m"},
      // Backgrounds above 7 are not translated: 8 + 10.
      {15, 8, "\x1b[1;37;18m"},
  };
  for (const AnsiCase& c : cases) {
    EXPECT_EQ(AnsiColour(c.foreground, c.background), c.expected) << c.foreground << " on " << c.background;
  }
}

class ColourCodeTest : public OutputTest {};

TEST_F(ColourCodeTest, SetsStateAndLocalAttributeAndGivesTheSequence) {
  EXPECT_EQ(ColourCode(14, 1), "\x1b[1;33;44m");
  EXPECT_EQ(Output.CurrentForeground, 14);
  EXPECT_EQ(Output.CurrentBackground, 1);
  RenderLine("x");
  EXPECT_EQ(AttributeAt(1, 1), 0x1E);
}

// KeepColour as the foreground makes the call ignore the background too: the 0 given here does not
// replace the 1.
TEST_F(ColourCodeTest, KeepColourChangesNothing) {
  ColourCode(3, 1);
  EXPECT_EQ(ColourCode(KeepColour, 0), "");
  EXPECT_EQ(Output.CurrentForeground, 3);
  EXPECT_EQ(Output.CurrentBackground, 1);
  RenderLine("x");
  EXPECT_EQ(AttributeAt(1, 1), 0x13);
}

TEST_F(ColourCodeTest, NoSequenceWithoutGraphicsButTheLocalColourStill) {
  Caller.GraphicsMode = 0;
  EXPECT_EQ(ColourCode(15, 1), "");
  EXPECT_EQ(Output.CurrentForeground, 15);
  RenderLine("x");
  EXPECT_EQ(AttributeAt(1, 1), 0x1F);
  Caller.GraphicsMode = 2;  // AVATAR callers get the ANSI sequences
  EXPECT_EQ(ColourCode(15, 1), BRIGHT_WHITE_ON_BLUE);
}

// What one rendered line gives: the caller's bytes, the local row and the
// attribute of the first cell.
struct RenderCase {
  const char* what;
  std::string text;
  std::string callerBytes;
  std::string localText;
  // Background in the high four bits, foreground in the low four. Blink adds 0x80, so 0x0E becomes
  // 0x8E; inverse swaps the halves, so 0x1E becomes 0xE1.
  uint8_t firstAttribute;
};

TEST_F(ColourCodeTest, RendersCodesForTheCallerAndTheLocalWindow) {
  ConnectCaller();
  Caller.UserName = "JOHN SMITH";
  // After @X a lower-case b, i or n is a switch one letter long, so @Xb4 is blink followed by the
  // text 4. @XB4 is a colour code instead: background 11, sent untranslated as 11 + 10 = 21, and
  // foreground 4.
  const RenderCase cases[] = {
      {"colour code", "@X1FHi", BRIGHT_WHITE_ON_BLUE + "Hi", "Hi", 0x1F},
      {"lower-case digits", "@X1fHi", BRIGHT_WHITE_ON_BLUE + "Hi", "Hi", 0x1F},
      {"background 8 to F", "@X8FHi", "\x1b[1;37;18m" "Hi", "Hi", 0x8F},
      {"upper-case B is a digit", "@XB4Hi", "\x1b[0;31;21m" "Hi", "Hi", 0xB4},
      {"not hexadecimal counts as 0", "@XzzHi", BLACK_ON_BLACK + "Hi", "Hi", 0x00},
      {"blink is local only", "@X0E@Xb4", YELLOW_ON_BLACK + "4", "4", 0x8E},
      {"inverse is local only", "@X1E@XiA", "\x1b[1;33;44m" "A", "A", 0xE1},
      {"normal is local only", "@X1E@Xb@XnA", "\x1b[1;33;44m" "A", "A", 0x1E},
      {"double at shows nothing", "a@@b", "ab", "ab", 0x07},
      {"lone at drops the next character", "a@b", "a", "a", 0x07},
      {"unknown macro gives nothing", "x@y@z", "xz", "xz", 0x07},
      {"macro value", "@USER@!", "JOHN SMITH!", "JOHN SMITH!", 0x07},
  };
  for (const RenderCase& c : cases) {
    // Also puts the attribute back to 0x07, which the cases without a colour code expect although
    // coloured ones ran before them.
    ClearMainWindow();
    RenderLine(c.text);
    EXPECT_EQ(caller.Receive(), c.callerBytes) << c.what;
    EXPECT_EQ(ScreenText(1, 1, int(c.localText.size()) + 1), c.localText + " ") << c.what;
    EXPECT_EQ(AttributeAt(1, 1), c.firstAttribute) << c.what;
  }
}

// A macro's value is not scanned again: a user name spelled like a colour code and a beep shows as
// its ten characters on both sides.
TEST_F(ColourCodeTest, MacroValuesAreSentAsTheyAre) {
  ConnectCaller();
  Caller.UserName = "@X1F@BEEP@";
  RenderLine("@USER@");
  EXPECT_EQ(caller.Receive(), "@X1F@BEEP@");
  EXPECT_EQ(ScreenText(1, 1, 10), "@X1F@BEEP@");
}

TEST_F(ColourCodeTest, CodeAtTheEndOfTheLineSetsBlackOnBlack) {
  ConnectCaller();
  ColourCode(14, 1);
  // Both digits are missing here and each counts as 0, so the 14 on 1 set before is replaced, not
  // kept.
  RenderLine("ab@X");
  EXPECT_EQ(caller.Receive(), "ab" + BLACK_ON_BLACK);
  EXPECT_EQ(Output.CurrentForeground, 0);
  EXPECT_EQ(Output.CurrentBackground, 0);
  RenderLine("@X1");  // one digit: the foreground is missing
  EXPECT_EQ(Output.CurrentBackground, 1);
  EXPECT_EQ(Output.CurrentForeground, 0);
}

TEST_F(ColourCodeTest, NoColourBytesForACallerWithoutGraphics) {
  ConnectCaller();
  Caller.GraphicsMode = 0;
  // The codes take no cells: Hi stands in columns 1 and 2, there in 3 to 7 and the blinking ! in
  // 8, with 0x0C + 0x80 = 0x8C.
  RenderLine("@X1FHi@X0Cthere@Xb!");
  EXPECT_EQ(caller.Receive(), "Hithere!");
  EXPECT_EQ(AttributeAt(1, 1), 0x1F);
  EXPECT_EQ(AttributeAt(1, 3), 0x0C);
  EXPECT_EQ(AttributeAt(1, 8), 0x8C);
}

TEST_F(ColourCodeTest, LocalModeSendsNothing) {
  ConnectCaller();
  Caller.BaudRate = 1;
  RenderLine("@X1FHello @USER@");
  EXPECT_EQ(caller.Receive(), "");
  EXPECT_EQ(ScreenText(1, 1, 16), "Hello JOHN SMITH");
}

TEST_F(ColourCodeTest, VisibleTextDropsCodesAndExpandsMacros) {
  struct Case {
    std::string text, visible;
  };
  const Case cases[] = {
      {"@X04C@X0Ca@X0Fdg@X0Ce@X04r B@X0Ce@X0Fl@X04l@X0F!", "Cadger Bell!"},
      {"@USER@!", "JOHN SMITH!"},
      {"a@@b", "ab"},
      {"a@b", "a"},
      {"x@y@z", "xz"},
      {"@Xb4@Xi@Xn", "4"},
      {"@X", ""},
      {"@X1", ""},
      {"trailing@", "trailing"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.visible) << c.text;
  EXPECT_EQ(VisibleText("@USER@!").size(), Caller.UserName.size() + 1);
}

TEST_F(ColourCodeTest, CarrierGoneAtTheEndOfTheLineEndsTheCall) {
  ConnectCaller();
  HangUpAndWaitForCarrierLoss();
  EXPECT_EQ(ExitCodeOf([] { RenderLine("hello"); }), 0);
  // The dropped call has become a local one, for which nothing more is sent.
  EXPECT_EQ(Caller.BaudRate, 1);
  // The line ends after "hello", then the message in light red.
  EXPECT_EQ(ScreenText(1, 1, 6), "hello ");
  EXPECT_EQ(ScreenText(2, 1, 18), "Carrier Dropped...");
  EXPECT_EQ(AttributeAt(2, 1), 0x0C);
}

// Plain characters that a full transmit ring refuses are sent again when
// there is room: the caller gets the whole of a line far longer than the
// ring, in order.
TEST_F(ColourCodeTest, PlainCharactersAreNeverDroppedWhenTheRingIsFull) {
  ConnectCaller();
  std::string line;
  for (int i = 0; i < 30000; i++) line += char('a' + i % 26);
  std::string received;
  // RenderLine waits for room while the ring is full, so the reading has to go on in a second
  // thread or the line would not end.
  std::thread reader([&] {
    // A slow caller: small reads with pauses, so the ring fills up.
    char buffer[64];
    struct pollfd fd = {caller.master, POLLIN, 0};
    // Three seconds without a byte end the loop, so lost characters show as a short text below and
    // not as a test that hangs.
    while (received.size() < line.size() && poll(&fd, 1, 3000) > 0) {
      ssize_t n = read(caller.master, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, size_t(n));
      poll(nullptr, 0, 1);
    }
  });
  RenderLine(line);
  // The thread appends to received, so it must have ended before the text is compared.
  reader.join();
  EXPECT_EQ(received.size(), line.size());
  EXPECT_TRUE(received == line);
}
}  // namespace
