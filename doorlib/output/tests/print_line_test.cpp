#include "doorlib/output/print_line.h"

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "support/screen/windows.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/video.h"
#include "output_fixture.h"
#include "tests/support/test_support.h"

namespace {
class PrintLineTest : public OutputTest {};

TEST_F(PrintLineTest, EveryLineStartsWithItsColourAndEndsWithCrLf) {
  ConnectCaller();
  PrintLine("Hello", 0, 1, 10);
  PrintLine("again", 0, 2, 10);  // same colour: the sequence is sent again
  EXPECT_EQ(caller.Receive(), LIGHT_GREEN_ON_BLACK + "Hello\r\n" + LIGHT_GREEN_ON_BLACK + "again\r\n\r\n");
  EXPECT_EQ(ScreenText(1, 1, 6), "Hello ");
  EXPECT_EQ(AttributeAt(1, 1), 0x0A);
  EXPECT_EQ(ScreenText(2, 1, 5), "again");
  int row, column;
  MainCursor(row, column);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(Output.LineCount, 3);
}

// A carrier lost after lines that found it up is seen by the next line:
// by a printed line at its start, before any of its text shows, and by a
// rendered line (which tests only at its end) once its text has shown.
TEST_F(PrintLineTest, ACarrierLostAfterLinesIsSeenByTheNextLine) {
  struct Case {
    const char* how;
    void (*print)(const std::string&);
    bool textShown;
  } cases[] = {
      {"PrintLine", [](const std::string& text) { PrintLine(text, 0, 1, 10); }, false},
      {"RenderLine", [](const std::string& text) { RenderLine(text); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ConnectCaller();
    for (int i = 0; i < 3; i++) PrintLine("up", 0, 1, 10);
    EXPECT_EQ(caller.Receive(), Repeat(LIGHT_GREEN_ON_BLACK + "up\r\n", 3));
    HangUpAndWaitForCarrierLoss();
    EXPECT_EQ(ExitCodeOf([&] { c.print("gone"); }), 0);
    EXPECT_EQ(Caller.BaudRate, 1);
    EXPECT_EQ(ScreenText(4, 1, 5), c.textShown ? "gone " : "     ");
    EXPECT_EQ(ScreenText(5, 1, 18), "Carrier Dropped...");
    TearDown();  // each case as a test of its own
    SetUp();
  }
}

TEST_F(PrintLineTest, NoLineEndLeavesTheCursorBehindTheText) {
  PrintLine("Name? ", 0, 0, 14);
  int row, column;
  MainCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 7);
  EXPECT_EQ(Output.LineCount, 0);
}

TEST_F(PrintLineTest, KeepColourSendsNoSequenceAndKeepsBothColours) {
  ConnectCaller();
  ColourCode(3, 1);
  caller.Receive();
  PrintLine("hi", 0, 0, KeepColour);
  EXPECT_EQ(caller.Receive(), "hi");
  EXPECT_EQ(Output.CurrentForeground, 3);
  EXPECT_EQ(Output.CurrentBackground, 1);
  EXPECT_EQ(AttributeAt(1, 1), 0x13);
}

TEST_F(PrintLineTest, TheBackgroundStaysAsItWas) {
  ConnectCaller();
  ColourCode(7, 1);
  caller.Receive();
  PrintLine("x", 0, 0, 14);
  EXPECT_EQ(caller.Receive(), "\x1b[1;33;44mx");
}

TEST_F(PrintLineTest, ACallerWithoutGraphicsGetsNoColourBytes) {
  ConnectCaller();
  Caller.GraphicsMode = 0;
  PrintLine("@X1FHi", 0, 1, 10);
  std::string received = caller.Receive();
  EXPECT_EQ(received, "Hi\r\n");
  EXPECT_EQ(received.find('\x1b'), std::string::npos);
  EXPECT_EQ(AttributeAt(1, 1), 0x1F);
}

TEST_F(PrintLineTest, AnAvatarCallerGetsTheAnsiSequences) {
  ConnectCaller();
  Caller.GraphicsMode = 2;
  PrintLine("@X1FHi", 0, 0, 10);
  EXPECT_EQ(caller.Receive(), LIGHT_GREEN_ON_BLACK + BRIGHT_WHITE_ON_BLUE + "Hi");
}

struct CentreCase {
  int visibleLength;
  float column;  // CentreColumn after CentreNext
  int pad;       // blanks in front when printed from column 1
};

TEST_F(PrintLineTest, CentringUsesTheVisibleTextAndIsOneShot) {
  const CentreCase cases[] = {
      {20, 30, 29}, {12, 34, 33}, {54, 13, 12}, {78, 1, 0}, {79, 0, 0}, {80, 0, 0}, {81, -1, 0}, {100, -10, 0},
  };
  for (const CentreCase& c : cases) {
    ClearMainWindow();
    // Codes do not count: each visible character is wrapped in a colour code.
    std::string text;
    for (int i = 0; i < c.visibleLength; i++) text += (i % 2 ? "@X0Ex" : "@X0Fy");
    CentreNext(text);
    EXPECT_EQ(Output.CentreColumn, c.column) << c.visibleLength;
    PrintLine(text.substr(0, 5), 0, 0, 7);  // one visible character
    int row, column;
    MainCursor(row, column);
    EXPECT_EQ(column, 1 + c.pad + 1) << c.visibleLength;
    EXPECT_EQ(Output.CentreColumn, 0) << "consumed, " << c.visibleLength;
    PrintLine("z", 0, 0, 7);  // the next line is not centred
    MainCursor(row, column);
    EXPECT_EQ(column, 1 + c.pad + 2) << c.visibleLength;
  }
}

TEST_F(PrintLineTest, TheCentredRowsOfTheReminderComeOutCentred) {
  ConnectCaller();
  const std::string row2 = "@X04C@X0Ca@X0Fdg@X0Ce@X04r B@X0Ce@X0Fl@X04l@X0F!";
  CentreNext(row2);
  PrintLine(row2, 0, 1, 10);
  EXPECT_EQ(ScreenText(1, 1, 46), std::string(33, ' ') + "Cadger Bell!" + " ");
  std::string received = caller.Receive();
  EXPECT_EQ(received.substr(0, LIGHT_GREEN_ON_BLACK.size() + 33), LIGHT_GREEN_ON_BLACK + std::string(33, ' '));
}

TEST_F(PrintLineTest, ACursorRightOfTheCentringColumnGetsNoPad) {
  PrintLine(std::string(40, '-'), 0, 0, 7);
  CentreNext("twenty characters...");  // column 30
  PrintLine("x", 0, 0, 7);
  EXPECT_EQ(ScreenText(1, 41, 2), "x ");
}

TEST_F(PrintLineTest, WithoutPageModeTheLineCountRestartsAndOutputNeverStops) {
  for (int i = 0; i < 24; i++) NewLines(1);
  EXPECT_EQ(Output.LineCount, 24);
  NewLines(1);  // passes 23: restarts at 0, then counts this one
  EXPECT_EQ(Output.LineCount, 1);
  NewLines(30);  // a large count writes all its line ends without a pause
  EXPECT_EQ(Output.LineCount, 31);
  NewLines(1);
  EXPECT_EQ(Output.LineCount, 1);
}

TEST_F(PrintLineTest, PageModeOnePausesWithTheMorePromptBeforeTheLineEndAfterTheTwentyFourth) {
  ConnectCaller();
  Output.PageMode = 1;
  for (int i = 0; i < 24; i++) NewLines(1);
  std::string before = caller.Receive();
  EXPECT_EQ(before, Repeat("\r\n", 24));
  ConsolePushKey("y");
  NewLines(1);
  std::string after = caller.Receive();
  EXPECT_EQ(after.find("\r\n"), after.size() - 2) << "the prompt comes first";
  EXPECT_NE(after.find("ontinous? "), std::string::npos);
  EXPECT_EQ(Output.LineCount, 1);
  EXPECT_EQ(StringResult, "Y");
}

TEST_F(PrintLineTest, PageModeTwoPausesWithPressAnyKey) {
  ConnectCaller();
  Output.PageMode = 2;
  Output.LineCount = 24;
  StringResult = "kept";
  ConsolePushKey("q");
  NewLines(1);
  std::string after = caller.Receive();
  EXPECT_NE(after.find("ANY KEY"), std::string::npos);
  EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
  EXPECT_EQ(Output.LineCount, 1);
  EXPECT_EQ(StringResult, "kept");
}

// A printed line's local text and its first local line end go to the
// window in one print when no pause comes between them; the sysop sees
// the same cells, cursor and line count, and the caller gets the same
// bytes, as when the line ends come after the line.
struct LineEndCase {
  const char* what;
  std::string text;
  int newLines;
  int row;  // where the line starts in the main window
  float lineCount;
  float pageMode;
};

struct ShownLine {
  std::string cells, sent;
  int row = 0, column = 0, page = 0, screenRow = 0, screenColumn = 0;
  float lineCount = 0;
};

class PrintLineEndTest : public OutputTest {
 protected:
  ShownLine Show(const LineEndCase& c, bool endsInPrintLine) {
    ClearMainWindow();
    int16_t error = 0;
    WinLocate(1, c.row, 1, error);
    caller.Receive();
    Output.LineCount = c.lineCount;
    Output.PageMode = c.pageMode;
    if (c.pageMode != 0 && c.lineCount > 23) ConsolePushKey("y");
    if (endsInPrintLine) {
      PrintLine(c.text, 0, c.newLines, 11);
    } else {
      PrintLine(c.text, 0, 0, 11);
      NewLines(c.newLines);
    }
    ShownLine shown;
    shown.cells.assign(reinterpret_cast<const char*>(VideoMemory()), VideoPageBytes);
    shown.sent = caller.Receive();
    MainCursor(shown.row, shown.column);
    VideoGetCursor(shown.page, shown.screenRow, shown.screenColumn);
    shown.lineCount = Output.LineCount;
    return shown;
  }
};

TEST_F(PrintLineEndTest, TheLineEndInTheTextsPrintShowsAsALineEndAfterIt) {
  const std::string eighty(80, 'w');
  const LineEndCase cases[] = {
      {"a short line", "Hello", 1, 1, 0, 0},
      {"coloured, scrolling, two line ends", "@X1Fred @X0Egreen", 2, 23, 0, 0},
      {"eighty characters on the bottom row", eighty, 1, 23, 0, 0},
      {"a wrapped coloured line", Repeat("@X1Akestrel @X4Enest ", 8), 1, 23, 0, 0},
      {"a colour code last", "abc@X4E", 1, 10, 0, 0},
      {"a cut colour code last", "abc@X4", 1, 10, 0, 0},
      {"an empty line", "", 1, 23, 0, 0},
      {"a carriage return inside", "abcdef\rXY", 1, 5, 0, 0},
      {"a macro inside", "name @USER@ @X0Cend", 1, 23, 0, 0},
      {"a blink code last", "abc@Xb", 1, 23, 0, 0},
      {"a full page without page mode", "after the page", 1, 23, 24, 0},
      {"the More pause after a full page", "after the page", 1, 23, 24, 1},
      {"the Press-a-key pause after a full page", "after the page", 1, 23, 24, 2},
  };
  ConnectCaller();
  for (const LineEndCase& c : cases) {
    ShownLine after = Show(c, false);
    ShownLine together = Show(c, true);
    EXPECT_TRUE(together.cells == after.cells) << c.what;
    EXPECT_EQ(together.sent, after.sent) << c.what;
    EXPECT_EQ(together.row, after.row) << c.what;
    EXPECT_EQ(together.column, after.column) << c.what;
    EXPECT_EQ(together.page, after.page) << c.what;
    EXPECT_EQ(together.screenRow, after.screenRow) << c.what;
    EXPECT_EQ(together.screenColumn, after.screenColumn) << c.what;
    EXPECT_EQ(together.lineCount, after.lineCount) << c.what;
  }
}

// Five minutes left: the time check of a PrintLine shows the warning.
TEST_F(PrintLineTest, TheGuardNSkipsOneTimeCheckOnly) {
  Caller.TimeDeadline = 600 + 5;
  Output.TimeCheckGuard = "N";
  PrintLine("first", 0, 1, 7);
  EXPECT_EQ(Output.TimeCheckGuard, "Y");
  EXPECT_EQ(ScreenText(2, 1, 29), std::string(29, ' ')) << "no warning yet";
  PrintLine("second", 0, 1, 7);
  EXPECT_EQ(Caller.MinutesLeft, 5);
  // The warning comes before the text of the line that checked: an empty
  // line, then the warning.
  EXPECT_EQ(ScreenText(3, 1, 29), "You have 5 minutes remaining.");
  EXPECT_EQ(ScreenText(4, 1, 6), "second");
}

// A line's own colour is the local window's before anything its time
// check prints: the row that the warning's empty line brings in, and so
// the warning's row beyond its text, comes in it (here white on the blue
// that the lines before left), whether the text sets a colour of its own
// first or not.
TEST_F(PrintLineTest, AWarningBeforeTheTextComesInTheLinesOwnColour) {
  const std::string warning = "You have 5 minutes remaining.";
  struct Case {
    const char* what;
    const char* text;
  };
  const Case cases[] = {{"plain text", "line"}, {"a text that sets its colour first", "@X4Fline"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < 30; i++) PrintLine("@X1Efill", 0, 1, 7);  // the window full, yellow on blue last
    Caller.TimeDeadline = 600 + 5;
    PrintLine(c.text, 0, 1, 7);
    int row = 1;
    while (row < 23 && ScreenText(row, 1, int(warning.size())) != warning) row++;
    ASSERT_EQ(ScreenText(row, 1, int(warning.size())), warning);
    EXPECT_EQ(AttributeAt(row, 1), 0x1C);
    EXPECT_EQ(AttributeAt(row, 40), 0x17);
    EXPECT_EQ(AttributeAt(row, 80), 0x17);
    EXPECT_EQ(ScreenText(row + 1, 1, 5), "line ");
    TearDown();  // each case as a test of its own
    SetUp();
  }
}

TEST_F(PrintLineTest, PrintLineKeepsMinutesLeftUpToDate) {
  Caller.MinutesLeft = 0;
  ClockAdvanceFake(10 * 60);
  PrintLine("x", 0, 0, 7);
  EXPECT_EQ(Caller.MinutesLeft, 490);
}

TEST_F(PrintLineTest, BeepSoundsTheLocalBellOnlyWithPageBellOnButAlwaysSendsBel) {
  ConnectCaller();
  Caller.PageBell = SwitchOn;
  int bells = VideoBellCount();
  Beep();
  EXPECT_EQ(VideoBellCount(), bells + 1);
  EXPECT_EQ(caller.Receive(), "\a");
  Caller.PageBell = SwitchOff;
  Beep();
  EXPECT_EQ(VideoBellCount(), bells + 1);
  EXPECT_EQ(caller.Receive(), "\a");
}

TEST_F(PrintLineTest, OnlyBeepExactlyOneSoundsTheBell) {
  ConnectCaller();
  Caller.PageBell = SwitchOn;
  int bells = VideoBellCount();
  for (int beep : {-1, 0, 2}) PrintLine("x", beep, 0, KeepColour);
  EXPECT_EQ(caller.Receive(), "xxx");
  EXPECT_EQ(VideoBellCount(), bells);
  PrintLine("x", 1, 0, KeepColour);
  EXPECT_EQ(caller.Receive(), "x\a");
  EXPECT_EQ(VideoBellCount(), bells + 1);
}

TEST_F(PrintLineTest, EraseLineBacksOverEverythingLeftOfTheCursor) {
  ConnectCaller();
  PrintLine("Hello", 0, 0, KeepColour);
  caller.Receive();
  EraseLine();
  EXPECT_EQ(caller.Receive(), Repeat(BACK_OVER, 5));
  EXPECT_EQ(ScreenText(1, 1, 6), "      ");
  int row, column;
  MainCursor(row, column);
  EXPECT_EQ(column, 1);
}

TEST_F(PrintLineTest, EraseLineInColumnOneSendsNothing) {
  ConnectCaller();
  EraseLine();
  EXPECT_EQ(caller.Receive(), "");
}
}  // namespace
