/*
 * Checks the two status rows, 24 and 25, which UpdateStatusLines draws from values in Caller and
 * Door, called directly or by way of RenderLine. The first tests pin the layout and colours; the
 * later ones pin when the rows are drawn again and what must stay untouched when they are not. A
 * drawing is detected through the status window's own cursor: PlaceProbe moves it, the test makes
 * its change and updates, and DrawnSinceProbe tells whether it is still there. The time shown
 * comes from a fake clock that the tests set or advance.
 */
#include "doorlib/output/status_lines.h"

#include <functional>

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "output_fixture.h"
#include "support/screen/held_prints.h"
#include "support/screen/local_output.h"
#include "support/screen/windows.h"

namespace {
// The high digit of an attribute is the background and the low digit the foreground, so 0x4E is
// yellow (14) on red (4). In 0x87 the top bit, 0x80, makes the cell blink, and what remains is 7
// on 0.
constexpr uint8_t BLACK_ON_WHITE = 0x70;
constexpr uint8_t BLUE_ON_WHITE = 0x71;
constexpr uint8_t YELLOW_ON_RED = 0x4E;
constexpr uint8_t BLINKING_WHITE_ON_BLACK = 0x87;

class StatusLinesTest : public OutputTest {
 protected:
  // The base fixture has to run first so that these two values stand over its own. They give the
  // "(B)" and "Timeleft :  500" that the layout tests expect.
  void SetUp() override {
    OutputTest::SetUp();
    Caller.MinutesLeft = 500;
    Caller.PageBell = SwitchOn;
  }
};

TEST_F(StatusLinesTest, DrawsBothRowsOfALocalCall) {
  // The third part is seconds since midnight: 36000 + 420 + 42 is 10:07:42, which the row shows as
  // 10:07, without the seconds.
  ClockSetFake(2026, 12, 26, 10 * 3600 + 7 * 60 + 42);
  UpdateStatusLines();
  std::string row24 = ScreenText(24, 1, 80);
  // Each pad fills up to the column before the next fixed field. The text so far is 21 characters,
  // so 39 - 21 = 18 blanks put the switches at column 40, the terminal follows at 46, and the pad
  // to 61 puts the time left at column 62.
  std::string expected24 = "   (Local) JOHN SMITH";
  expected24 += std::string(39 - expected24.size(), ' ') + "(B)   (GR)";
  expected24 += std::string(61 - expected24.size(), ' ') + "Timeleft :  500";
  expected24 += std::string(79 - expected24.size(), ' ');
  EXPECT_EQ(row24.substr(0, 79), expected24);

  std::string row25 = ScreenText(25, 1, 80);
  // The brand takes 17 columns, the 16 blanks centre the program name, and the pad to 67 puts the
  // start time at column 68 with the clock after it. Only 79 columns are compared, because column
  // 80 is not part of the drawing.
  std::string expected25 = " Kestrelcord 4.0B" + std::string(16, ' ') + "Cadger Bell 1.o";
  expected25 += std::string(67 - expected25.size(), ' ') + "10:00 10:07";
  expected25 += std::string(79 - expected25.size(), ' ');
  EXPECT_EQ(row25.substr(0, 79), expected25);

  for (int column = 1; column <= 79; column++) {
    EXPECT_EQ(AttributeAt(24, column), BLACK_ON_WHITE) << column;
    EXPECT_EQ(AttributeAt(25, column), column <= 17 ? BLUE_ON_WHITE : BLACK_ON_WHITE) << column;
  }
}

// Both texts are far too long for their rows, so they run up to column 79 and must stop there. The
// Z cells in column 80 have to keep their character and their colour, and would have moved if the
// window had scrolled.
TEST_F(StatusLinesTest, ColumnEightyIsNeverWrittenAndTheWindowNeverScrolls) {
  Caller.UserName = std::string(90, 'N');
  Door.ProgramName = std::string(70, 'P');
  Caller.ExitToDos = SwitchOn;
  Caller.SysopNext = SwitchOn;
  PutCell(24, 80, 'Z', 0x1F);
  PutCell(25, 80, 'Z', 0x1F);
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(24, 1, 12), "   (Local) N");
  EXPECT_EQ(ScreenText(24, 79, 2), "NZ");
  EXPECT_EQ(ScreenText(25, 1, 18), " Kestrelcord 4.0BP");
  EXPECT_EQ(ScreenText(25, 79, 2), "PZ");
  EXPECT_EQ(AttributeAt(24, 80), 0x1F);
  EXPECT_EQ(AttributeAt(25, 80), 0x1F);
}

TEST_F(StatusLinesTest, RateSwitchesAndTerminal) {
  struct Case {
    int32_t rate;
    float printer, bell, alarm, graphics;
    std::string at3, at40, at46;
  };
  // A switch of -1 shows its letter and 0 leaves it out, in the order P, B, A. Graphics modes 0, 1
  // and 2 show as NGR, GR and AVT.
  const Case cases[] = {
      {1, 0, 0, 0, 0, " (Local) JOHN SMITH", "()", "(NGR)"},
      {2400, -1, 0, 0, 1, " (2400) JOHN SMITH", "(P)", "(GR)"},
      {38400, -1, -1, -1, 2, " (38400) JOHN SMITH", "(PBA)", "(AVT)"},
      {19200, 0, -1, -1, 1, " (19200) JOHN SMITH", "(BA)", "(GR)"},
      {9600, -1, 0, -1, 1, " (9600) JOHN SMITH", "(PA)", "(GR)"},
  };
  for (const Case& c : cases) {
    Caller.BaudRate = c.rate;
    Caller.PrinterOn = c.printer;
    Caller.PageBell = c.bell;
    Caller.CallerAlarm = c.alarm;
    Caller.GraphicsMode = c.graphics;
    UpdateStatusLines();
    EXPECT_EQ(ScreenText(24, 3, int(c.at3.size())), c.at3);
    // One column more than the text is read, so a leftover from a longer case is caught: "(BA)"
    // follows "(PBA)" in the table and must end in a blank, not in the old bracket.
    EXPECT_EQ(ScreenText(24, 40, int(c.at40.size()) + 1), c.at40 + " ");
    EXPECT_EQ(ScreenText(24, 46, int(c.at46.size()) + 1), c.at46 + " ");
  }
}

TEST_F(StatusLinesTest, ANameThatPassesAFixedColumnIsFollowedDirectly) {
  Caller.UserName = std::string(40, 'M');  // " (Local) " + 40 ends at column 51
  UpdateStatusLines();
  // The switches belong at column 40 and the terminal at 46, but the name has passed both, so
  // neither gets blanks before it. "(GR)" ends at column 58, still short of 62, so the time left
  // keeps its usual place.
  EXPECT_EQ(ScreenText(24, 52, 10), "(B)(GR)   ");
  EXPECT_EQ(ScreenText(24, 62, 15), "Timeleft :  500");
}

// The node number fills two columns from the left, "3 " or "12", and column 3 stays in the row's
// normal colour. With the network flag off the columns go blank again, although Caller.Node still
// holds 12.
TEST_F(StatusLinesTest, NodeNumberOnANetwork) {
  Door.NetworkFlag = 1;
  Caller.Node = 3;
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(24, 1, 4), "3  (");
  EXPECT_EQ(AttributeAt(24, 1), YELLOW_ON_RED);
  EXPECT_EQ(AttributeAt(24, 2), YELLOW_ON_RED);
  EXPECT_EQ(AttributeAt(24, 3), BLACK_ON_WHITE);
  Caller.Node = 12;
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(24, 1, 4), "12 (");
  Door.NetworkFlag = 0;
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(24, 1, 4), "   (");
  EXPECT_EQ(AttributeAt(24, 1), BLACK_ON_WHITE);
}

TEST_F(StatusLinesTest, PendingRequestsBlinkAndPushTheClockRight) {
  // Column 73, between the start time and the clock, is blank without a request. One request takes
  // that blank's place and the clock stays at column 74; X and N together move it to 75, where
  // 23:59 ends exactly at column 79.
  ClockSetFake(2026, 12, 26, 23 * 3600 + 59 * 60);
  Caller.ExitToDos = SwitchOn;
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(25, 68, 12), "10:00X23:59 ");
  EXPECT_EQ(AttributeAt(25, 73), BLINKING_WHITE_ON_BLACK);
  EXPECT_EQ(AttributeAt(25, 74), BLACK_ON_WHITE);
  Caller.SysopNext = SwitchOn;
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(25, 68, 12), "10:00XN23:59");
  EXPECT_EQ(AttributeAt(25, 74), BLINKING_WHITE_ON_BLACK);
  EXPECT_EQ(AttributeAt(25, 75), BLACK_ON_WHITE);
  Caller.ExitToDos = SwitchOff;
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(25, 68, 12), "10:00N23:59 ");
}

TEST_F(StatusLinesTest, TheProgramNameIsCentredInFortyEightColumns) {
  struct Case {
    std::string name, version;
    int column;
  };
  // The text is name, blank and version, and the blanks before it are half of what is left of 48,
  // rounded down: (48 - 15) / 2 = 16, so the name starts at 18 + 16 = 34. Text of 48 characters or
  // more starts right after the brand.
  const Case cases[] = {
      {"Cadger Bell", "1.o", 34},                // 15 characters: 16 blanks
      {"Door", "1", 18 + 21},                    // 6 characters: 21 blanks
      {std::string(46, 'a'), "b", 18},           // 48 characters: none
      {std::string(50, 'a'), "b", 18},           // longer: none
  };
  for (const Case& c : cases) {
    Door.ProgramName = c.name;
    Door.ProgramVersion = c.version;
    UpdateStatusLines();
    EXPECT_EQ(ScreenText(25, c.column, 1), c.name.substr(0, 1)) << c.name;
    // The cell before the name is a blank if there is any padding; without it, it is the last
    // letter of the brand.
    EXPECT_EQ(ScreenText(25, c.column - 1, 1), c.column > 18 ? " " : "B") << c.name;
  }
}

TEST_F(StatusLinesTest, TheMainWindowKeepsItsCursorAndColour) {
  PrintLine("Hello", 0, 0, 14);
  // Hidden on purpose: an update must leave the cursor visible even if it was not so before.
  VideoShowCursor(false);
  UpdateStatusLines();
  EXPECT_TRUE(VideoCursorVisible());
  EXPECT_EQ(Door.CurrentWindow, 1);
  int row, column;
  MainCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 6);
  // This print names no colour, so its attribute 0x0E shows that the main window still has 14 on 0
  // and has not taken over the status rows' colours.
  LocalPrint("!", 0);
  EXPECT_EQ(ScreenText(1, 1, 6), "Hello!");
  EXPECT_EQ(AttributeAt(1, 6), 0x0E);
}

TEST_F(StatusLinesTest, EveryRenderedLineRefreshesThem) {
  UpdateStatusLines();
  Caller.MinutesLeft = 42;
  ClockAdvanceFake(3 * 60);
  // No direct update follows the changes, so the new values can only have come from the call to
  // RenderLine. The blank after 42 shows that the last digit of 500 is gone.
  RenderLine("x");
  EXPECT_EQ(ScreenText(24, 62, 15), "Timeleft :  42 ");
  EXPECT_EQ(ScreenText(25, 74, 5), "10:03");
}
// Whether the rows were drawn: a drawing leaves the status window's own
// cursor behind column 79 of row 25; the probe puts it elsewhere first.
bool DrawnSinceProbe() {
  int row = 0, column = 0;
  int16_t error = 0;
  WinGetCursor(2, row, column, error);
  return !(row == 24 && column == 5);
}

// This is a call on window 2, so it also gets the main window's held prints done. A test that
// needs held prints has to place the probe before it renders its lines.
void PlaceProbe() {
  int16_t error = 0;
  WinLocate(2, 24, 5, error);
}

// A change made before a line, and where the rows then show what (row 0:
// they are not drawn again).
struct Case {
  const char* what;
  std::function<void()> change;
  int row, column;
  std::string shows;
};

// The rows are drawn when what they show changes, at once, and not on
// lines that change nothing.
TEST_F(StatusLinesTest, DrawnOnlyWhenWhatTheyShowChanges) {
  // The cases build on each other, so their order matters. The clock goes 59 seconds to 10:00:59,
  // which draws nothing, then one more to 10:01:00, which does; the later cases still show 10:01
  // and the printer switch set earlier.
  const Case cases[] = {
      {"nothing", [] {}, 0, 0, ""},
      {"seconds within the minute", [] { ClockAdvanceFake(59); }, 0, 0, ""},
      {"the minute", [] { ClockAdvanceFake(1); }, 25, 74, "10:01"},
      {"minutes left", [] { Caller.MinutesLeft = 42; }, 24, 62, "Timeleft :  42 "},
      {"a switch", [] { Caller.PrinterOn = SwitchOn; }, 24, 40, "(PB)"},
      {"the caller", [] { Caller.UserName = "MARY ROE"; }, 24, 3, " (Local) MARY ROE "},
      {"the terminal", [] { Caller.GraphicsMode = 0; }, 24, 46, "(NGR)"},
      {"a request", [] { Caller.SysopNext = SwitchOn; }, 25, 73, "N10:01"},
      {"the node", [] { Door.NetworkFlag = 1; Caller.Node = 7; }, 24, 1, "7  ("},
      {"rows written over", [] { PutCell(24, 30, '#', 0x1F); }, 24, 30, " "},
      {"nothing again", [] {}, 0, 0, ""},
  };
  ClockSetFake(2026, 12, 26, 10 * 3600);
  UpdateStatusLines();
  for (const Case& c : cases) {
    PlaceProbe();
    c.change();
    RenderLine("x");
    EXPECT_EQ(DrawnSinceProbe(), c.row != 0) << c.what;
    if (c.row != 0) {
      EXPECT_EQ(ScreenText(c.row, c.column, int(c.shows.size())), c.shows) << c.what;
    }
    EXPECT_EQ(Door.CurrentWindow, 1) << c.what;
  }
}

// The values the rows of the tables below start from, each case's change
// made to them.
void SetTheRowsValues() {
  // Every value the tables change is set here, so no case depends on the one before it.
  ClockSetFake(2026, 12, 26, 10 * 3600);
  Door.NetworkFlag = 1;
  Caller.Node = 3;
  Caller.BaudRate = 1;
  Caller.UserName = "JOHN SMITH";
  Caller.PrinterOn = SwitchOff;
  Caller.PageBell = SwitchOn;
  Caller.CallerAlarm = SwitchOff;
  Caller.GraphicsMode = 1;
  Caller.MinutesLeft = 500;
  Door.StatusBrand = " Kestrelcord 4.0B";
  Door.ProgramName = "Cadger Bell";
  Door.ProgramVersion = "1.o";
  Caller.DoorStartTime = "10:00";
  Caller.ExitToDos = SwitchOff;
  Caller.SysopNext = SwitchOff;
}

// Each value the rows are made of, changed alone, gets them drawn at once
// and shows there; until then the rows are not drawn again.
TEST_F(StatusLinesTest, EachValueChangedAloneIsDrawnAtOnce) {
  const Case cases[] = {
      {"the network", [] { Door.NetworkFlag = 0; }, 24, 1, "   ("},
      {"the node", [] { Caller.Node = 12; }, 24, 1, "12 ("},
      {"the rate", [] { Caller.BaudRate = 2400; }, 24, 3, " (2400) JOHN SMITH "},
      {"the name", [] { Caller.UserName = "MARY ROE"; }, 24, 3, " (Local) MARY ROE "},
      {"a byte of the name in place", [] { Caller.UserName[0] = 'B'; }, 24, 3, " (Local) BOHN SMITH "},
      {"the printer", [] { Caller.PrinterOn = SwitchOn; }, 24, 40, "(PB) "},
      {"the page bell", [] { Caller.PageBell = SwitchOff; }, 24, 40, "() "},
      {"the caller alarm", [] { Caller.CallerAlarm = SwitchOn; }, 24, 40, "(BA) "},
      {"the terminal", [] { Caller.GraphicsMode = 2; }, 24, 46, "(AVT) "},
      {"minutes left", [] { Caller.MinutesLeft = 499; }, 24, 62, "Timeleft :  499"},
      {"the brand", [] { Door.StatusBrand = " Brand"; }, 25, 1, " Brand "},
      {"a byte of the brand in place", [] { Door.StatusBrand[16] = 'C'; }, 25, 1, " Kestrelcord 4.0C "},
      {"a byte of a long version in place",
       [] {
         // The long version is drawn first and the probe placed again, so that the single byte
         // changed next is the only thing left to notice. The text is 12 + 40 = 52 characters,
         // past the 48 for centring, and so starts at column 18.
         Door.ProgramVersion = std::string(40, 'v');
         UpdateStatusLines();
         PlaceProbe();
         Door.ProgramVersion[39] = 'w';
       },
       25, 18, "Cadger Bell " + std::string(39, 'v') + "w"},
      {"the program", [] { Door.ProgramName = "Door"; }, 25, 38, "Door 1.o"},
      {"the version", [] { Door.ProgramVersion = "2.0"; }, 25, 34, "Cadger Bell 2.0"},
      {"the start time", [] { Caller.DoorStartTime = "09:45"; }, 25, 68, "09:45"},
      {"exit to DOS", [] { Caller.ExitToDos = SwitchOn; }, 25, 68, "10:00X10:00"},
      {"sysop next", [] { Caller.SysopNext = SwitchOn; }, 25, 68, "10:00N10:00"},
      {"the minute", [] { ClockAdvanceFake(60); }, 25, 68, "10:00 10:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTheRowsValues();
    UpdateStatusLines();
    ASSERT_EQ(ScreenText(24, 1, 4), "3  (");
    PlaceProbe();
    // A second update without a change must leave the probe alone; otherwise the drawing found
    // after the change would prove nothing.
    UpdateStatusLines();
    EXPECT_FALSE(DrawnSinceProbe());
    c.change();
    UpdateStatusLines();
    EXPECT_TRUE(DrawnSinceProbe());
    EXPECT_EQ(ScreenText(c.row, c.column, int(c.shows.size())), c.shows);
  }
}

// While the main window's prints are held (lines printed with nobody
// looking at the screen), a line that changes nothing the rows show leaves
// them alone, and one after any change, a byte changed in place too, gets
// them drawn at once.
TEST_F(StatusLinesTest, ChangesWhileTheMainWindowsPrintsAreHeldAreDrawnAtOnce) {
  const Case cases[] = {
      {"nothing", [] {}, 0, 0, ""},
      {"the network", [] { Door.NetworkFlag = 0; }, 24, 1, "   ("},
      {"the node", [] { Caller.Node = 12; }, 24, 1, "12 ("},
      {"the name", [] { Caller.UserName = "MARY ROE"; }, 24, 3, " (Local) MARY ROE "},
      {"a byte of the name in place", [] { Caller.UserName[0] = 'B'; }, 24, 3, " (Local) BOHN SMITH "},
      {"the printer", [] { Caller.PrinterOn = SwitchOn; }, 24, 40, "(PB) "},
      {"the terminal", [] { Caller.GraphicsMode = 2; }, 24, 46, "(AVT) "},
      {"minutes left", [] { Caller.MinutesLeft = 499; }, 24, 62, "Timeleft :  499"},
      {"a byte of the brand in place", [] { Door.StatusBrand[16] = 'C'; }, 25, 1, " Kestrelcord 4.0C "},
      {"a byte of the brand's first sixteen in place", [] { Door.StatusBrand[1] = 'k'; }, 25, 1, " kestrelcord 4.0B "},
      {"the version", [] { Door.ProgramVersion = "2.0"; }, 25, 34, "Cadger Bell 2.0"},
      {"the start time", [] { Caller.DoorStartTime = "09:45"; }, 25, 68, "09:45"},
      {"sysop next", [] { Caller.SysopNext = SwitchOn; }, 25, 68, "10:00N10:00"},
      {"the minute", [] { ClockAdvanceFake(60); }, 25, 68, "10:00 10:01"},
      {"the rows written over, and a print held after",
       [] {
         // The overwrite goes straight to the screen while a newer print is held for the main
         // window. The next line has to notice the damage to row 24 all the same.
         PutCell(24, 30, '#', 0x1F);
         LocalPrint("z", 0);
       },
       24, 30, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetTheRowsValues();
    UpdateStatusLines();
    PlaceProbe();
    RenderLine("x");
    RenderLine("x");  // its check finds the first line's print held
    // Without held prints the case would only repeat the ordinary check, so the test stops here if
    // there are none.
    ASSERT_TRUE(PrintsHeldFor(1));
    c.change();
    RenderLine("x");
    EXPECT_EQ(DrawnSinceProbe(), c.row != 0);
    if (c.row != 0) {
      EXPECT_EQ(ScreenText(c.row, c.column, int(c.shows.size())), c.shows);
    }
  }
}

// A text the rows show that changes in any one byte, whatever its length,
// gets them drawn at once and shows the change; the same bytes again, in a
// text of their own, draw nothing.
TEST_F(StatusLinesTest, ATextChangedInAnyOneByteIsDrawnAtOnce) {
  struct Case {
    size_t length;
    size_t at;  // the byte that changes
  };
  // The lengths lie on and beside 4, 8, 16, 32 and 64, and the changed byte is at the start,
  // inside or at the end. A comparison that works in blocks and misses a tail or a seam would fail
  // here. The longest name, 65 bytes from column 12, ends at column 76 and so shows in full.
  const Case cases[] = {
      {1, 0},  {2, 1},  {3, 1},  {4, 0},  {4, 3},  {5, 1},  {7, 6},  {8, 0},   {8, 7},   {9, 4},
      {11, 2}, {12, 11}, {15, 7}, {16, 0}, {16, 8}, {16, 15}, {17, 0},  {17, 16}, {24, 12}, {25, 17}, {31, 30},
      {32, 0}, {32, 15}, {32, 16}, {32, 31}, {33, 32}, {40, 0}, {40, 39}, {63, 56}, {64, 63}, {65, 64},
  };
  ClockSetFake(2026, 12, 26, 10 * 3600);
  for (const Case& c : cases) {
    std::string name(c.length, 'M');
    Caller.UserName = name;
    UpdateStatusLines();
    PlaceProbe();
    Caller.UserName = std::string(name);
    RenderLine("x");
    EXPECT_FALSE(DrawnSinceProbe()) << c.length << " bytes, unchanged";
    name[c.at] = 'W';
    Caller.UserName = name;
    RenderLine("x");
    EXPECT_TRUE(DrawnSinceProbe()) << c.length << " bytes, byte " << c.at;
    EXPECT_EQ(ScreenText(24, 12, int(c.length)), name) << c.length << " bytes, byte " << c.at;
  }
}

// Whatever writes over the rows gets them drawn again on the next line;
// what writes elsewhere does not.
TEST_F(StatusLinesTest, WritingOverTheRowsGetsThemDrawnAgain) {
  struct Case {
    const char* what;
    std::function<void()> write;
    bool overTheRows;
  };
  // The Video calls count rows and columns from 0, while PutCell and the window calls count from
  // 1. Rows 0 to 22 are thus the main window's, and 23 and 24 are the status rows.
  const Case cases[] = {
      {"a print in the main window", [] { LocalPrint("main window", 1); }, false},
      {"a clear of the main window's rows", [] { VideoClearRect(0, 0, 0, 22, 79, 0x07); }, false},
      {"a scroll of the main window's rows", [] { VideoScrollUp(0, 0, 0, 22, 79, 0x07); }, false},
      {"a print in the status window",
       [] {
         int16_t error = 0;
         WinPrint(2, "###", error);
       },
       true},
      {"a clear of row 24", [] { VideoClearRect(0, 23, 0, 23, 79, 0x1F); }, true},
      {"a clear of row 25 from column 70", [] { VideoClearRect(0, 24, 69, 24, 79, 0x1F); }, true},
      {"a scroll of the whole screen", [] { VideoScrollUp(0, 0, 0, 24, 79, 0x07); }, true},
      {"a held scroll of rows 2 to 25", [] { VideoScrollUpHeld(0, 1, 0, 24, 79, 0x07); }, true},
      {"a cell written in memory", [] { PutCell(25, 79, '#', 0x1F); }, true},
      {"a main window that reaches them",
       [] {
         int16_t error = 0;
         WinDefine(1, 0, 1, 1, 25, 80, error);
         WinLocate(1, 25, 1, error);
         LocalPrint("###", 0);
         // The main window gets its 23 rows back, since the RenderLine calls that follow print in
         // it and would otherwise be free to reach the status rows.
         WinDefine(1, 0, 1, 1, 23, 80, error);
       },
       true},
  };
  ClockSetFake(2026, 12, 26, 10 * 3600);
  UpdateStatusLines();
  const std::string row24 = ScreenText(24, 1, 79), row25 = ScreenText(25, 1, 79);
  for (const Case& c : cases) {
    RenderLine("x");  // after the reads of the screen below, which might write it
    PlaceProbe();
    c.write();
    RenderLine("x");
    EXPECT_EQ(ScreenText(24, 1, 79), row24) << c.what;
    EXPECT_EQ(ScreenText(25, 1, 79), row25) << c.what;
    EXPECT_EQ(AttributeAt(24, 1), BLACK_ON_WHITE) << c.what;
    EXPECT_EQ(AttributeAt(25, 79), BLACK_ON_WHITE) << c.what;
    // Only the harmless writes are checked with the probe. A print in the status window moves that
    // window's cursor by itself, which would look like a drawing.
    if (!c.overTheRows) {
      EXPECT_FALSE(DrawnSinceProbe()) << c.what;
    }
  }
}

// A line that changes nothing the rows show still leaves the main window
// current, the cursor shown and standing at the main window's cursor,
// whatever moved it since.
TEST_F(StatusLinesTest, TheCursorIsPutBackWhenMovedWithoutADrawing) {
  struct Case {
    const char* what;
    std::function<void()> disturb;
    int mainRow, mainColumn;  // the main window's cursor afterwards
  };
  // Row 4, column 9 counted from 0 is the main window's own 5, 10, so in the case on page 1 only
  // the page is wrong. An update that compared just row and column would miss it.
  const Case cases[] = {
      {"nothing", [] {}, 5, 10},
      {"the cursor hidden", [] { VideoShowCursor(false); }, 5, 10},
      {"the hardware cursor elsewhere", [] { VideoSetCursor(0, 0, 0); }, 5, 10},
      {"the hardware cursor on another page", [] { VideoSetCursor(1, 4, 9); }, 5, 10},
      {"the status window current",
       [] {
         // The main window takes over this cursor when it becomes current again: row 25 is beyond
         // its 23 rows and becomes 23, and column 7 stays.
         int16_t error = 0;
         WinLocate(2, 25, 7, error);
         Door.CurrentWindow = 2;
       },
       23, 7},  // the status window's cursor, inside the main window
  };
  ClockSetFake(2026, 12, 26, 10 * 3600);
  UpdateStatusLines();
  const std::string row24 = ScreenText(24, 1, 80), row25 = ScreenText(25, 1, 80);
  for (const Case& c : cases) {
    int16_t error = 0;
    WinLocate(1, 5, 10, error);
    c.disturb();
    // Counted after the disturbance, so that only what the update itself does to the screen can
    // raise it.
    const int changes = VideoChangeCount();
    UpdateStatusLines();
    EXPECT_EQ(Door.CurrentWindow, 1) << c.what;
    EXPECT_TRUE(VideoCursorVisible()) << c.what;
    int row = 0, column = 0;
    MainCursor(row, column);
    EXPECT_EQ(row, c.mainRow) << c.what;
    EXPECT_EQ(column, c.mainColumn) << c.what;
    int page = -1, hardwareRow = -1, hardwareColumn = -1;
    VideoGetCursor(page, hardwareRow, hardwareColumn);
    EXPECT_EQ(page, 0) << c.what;
    EXPECT_EQ(hardwareRow, c.mainRow - 1) << c.what;
    EXPECT_EQ(hardwareColumn, c.mainColumn - 1) << c.what;
    EXPECT_EQ(ScreenText(24, 1, 80), row24) << c.what;
    EXPECT_EQ(ScreenText(25, 1, 80), row25) << c.what;
    // A cursor already in place is left alone: the screen has nothing new.
    if (std::string(c.what) == "nothing") {
      EXPECT_EQ(VideoChangeCount(), changes);
    }
  }
}

// The check of every printed line reads the status rows where they lie,
// without doing the main window's held prints or putting its held scrolls
// back in order.
TEST_F(StatusLinesTest, TheCheckLeavesTheMainWindowsPrintsAndScrollsHeld) {
  ClockSetFake(2026, 12, 26, 10 * 3600);
  UpdateStatusLines();
  for (int i = 0; i < 30; i++) PrintLine("line " + std::to_string(i), 0, 1, 7);
  PlaceProbe();  // a call on the status window: the main window's prints are done
  const int turned = VideoHeld.rows;
  ASSERT_NE(turned, 0) << "the main window's scrolls are held";
  RenderLine("x");
  // The held state is checked before ScreenText is called, because reading the screen may itself
  // get held work done.
  EXPECT_TRUE(PrintsHeldFor(1)) << "the line's own print is held";
  EXPECT_FALSE(DrawnSinceProbe());
  EXPECT_EQ(VideoHeld.rows, turned);
  EXPECT_EQ(ScreenText(22, 1, 7), "line 29");
  EXPECT_EQ(ScreenText(23, 1, 1), "x");
  EXPECT_EQ(ScreenText(25, 74, 5), "10:00");
}
}  // namespace
