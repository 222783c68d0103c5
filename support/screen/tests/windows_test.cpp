// The local windows: bytes printed, cells of video memory read back.
#include <gtest/gtest.h>

#include "doorlib/core/door_state.h"
#include "support/screen/local_output.h"
#include "support/screen/tests/screen_fixture.h"

namespace {

// Drives the two local text windows through their public calls and compares video memory,
// attributes and cursors with what a PC text screen should hold. Helpers such as Print, Fill,
// Define and Locate change the screen; Row, Trimmed, AttributeAt, Cursor and HardwareCursor read
// it back. Window 1 starts on rows 1 to 23 and window 2 on rows 24 and 25, so marks on rows
// outside a window reveal stray writes. Tables of cases call SetUp again where a case needs a
// fresh screen, since GoogleTest runs it once per test. The last tests use the door library's
// wrappers, which act on Door.CurrentWindow.
TEST_F(ScreenTest, LineFeedOnTheBottomRowScrollsOnlyThatWindow) {
  for (int row = 1; row <= 23; row++) Fill(row, char('A' + row - 1), 0x07);
  // Rows 24 and 25 lie below window 1. Their letters and attribute differ from the rest, so a
  // scroll reaching too far down would show.
  Fill(24, 'S', 0x1F);
  Fill(25, 'T', 0x1F);
  Attribute(1, 0x17);
  Locate(1, 23, 5);
  Print(1, "\n");
  EXPECT_EQ(Row(1), std::string(80, 'B'));
  // Row 22 now holds what was on row 23, since 'A' + 22 is 'W'. The new bottom row is blank in the
  // window's attribute 0x17, not in the 0x07 of the cells that moved.
  EXPECT_EQ(Row(22), std::string(80, 'W'));
  EXPECT_EQ(Row(23), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(23, 1), 0x17);
  EXPECT_EQ(Row(24), std::string(80, 'S'));
  EXPECT_EQ(Row(25), std::string(80, 'T'));
  EXPECT_EQ(Cursor(1), "23,5");  // the column stays
}

TEST_F(ScreenTest, ScrollingStaysInsideANarrowWindow) {
  for (int row = 1; row <= 25; row++) Fill(row, char('a' + row - 1), 0x07);
  // The order is top, left, bottom, right: rows 5 to 10, columns 11 to 20. The ten columns left of
  // it and the sixty right of it must keep their letters while the middle ten move up.
  Define(1, 5, 11, 10, 20);
  Locate(1, 10, 11);
  Print(1, "\n");
  EXPECT_EQ(Row(5), std::string(10, 'e') + std::string(10, 'f') + std::string(60, 'e'));
  EXPECT_EQ(Row(9), std::string(10, 'i') + std::string(10, 'j') + std::string(60, 'i'));
  EXPECT_EQ(Row(10), std::string(10, 'j') + std::string(10, ' ') + std::string(60, 'j'));
  EXPECT_EQ(Row(4), std::string(80, 'd'));
  EXPECT_EQ(Row(11), std::string(80, 'k'));
}

// A scroll may go through rows held in the window record, so defining the window again must not
// leave the old rectangle there. One scroll before the new Define sets up that state.
TEST_F(ScreenTest, AWindowDefinedAgainScrollsItsNewRows) {
  struct Case {
    const char* what;
    int top, bottom;
  };
  const Case cases[] = {{"fewer whole rows", 5, 10}, {"more whole rows", 1, 25}, {"one whole row", 7, 7}};
  for (const Case& c : cases) {
    SetUp();
    std::string rows[26];  // rows[1] to rows[25] as they should be
    for (int row = 1; row <= 25; row++) {
      rows[row] = std::string(80, char('a' + row - 1));
      Fill(row, char('a' + row - 1), 0x07);
    }
    // Models a scroll on the expected rows: those below the top move up one and the bottom one
    // turns blank. With top and bottom both 7 the loop does nothing and row 7 is just blanked.
    auto scroll = [&rows](int top, int bottom) {
      for (int row = top; row < bottom; row++) rows[row] = rows[row + 1];
      rows[bottom] = std::string(80, ' ');
    };
    Locate(1, 23, 1);
    Print(1, "\n");  // a scroll of rows 1 to 23 first
    scroll(1, 23);
    Define(1, c.top, 1, c.bottom, 80);
    Locate(1, c.bottom, 1);
    // The cursor stands on the bottom row, so neither line feed can move it down. Both scroll,
    // which the two calls of the model below match.
    Print(1, "\n\n");
    scroll(c.top, c.bottom);
    scroll(c.top, c.bottom);
    for (int row = 1; row <= 25; row++) EXPECT_EQ(Row(row), rows[row]) << c.what << ", row " << row;
  }
}

TEST_F(ScreenTest, WithoutWordWrapTheRightColumnLeadsToTheNextRow) {
  // Eighty characters from column 1 fill the row exactly. The new line comes at once, not when the
  // next character arrives, so the cursor is already at 2,1.
  Print(1, std::string(80, 'x'));
  EXPECT_EQ(Cursor(1), "2,1");
  Locate(1, 23, 80);
  Fill(22, 'q', 0x07);
  Print(1, "y");
  EXPECT_EQ(Cursor(1), "23,1");
  EXPECT_EQ(Row(22, 80, 1), "y");  // scrolled up with the row
  EXPECT_EQ(Trimmed(23), "");
}

TEST_F(ScreenTest, WordWrapCarriesTheWordWholeWithItsColours) {
  int16_t error = -99;
  WinSetWordWrap(1, true, error);
  ASSERT_EQ(error, 0);
  // The x's fill columns 1 to 76, the blank is at 77, and 'a', 'b', 'c' land in 78 to 80. Writing
  // 'c' at the right edge moves those three cells to row 2 with their own attributes; "def" then
  // follows in columns 4 to 6.
  Print(1, std::string(76, 'x') + " ab" + BOLD_YELLOW + "cdef");
  EXPECT_EQ(Trimmed(1), std::string(76, 'x'));
  EXPECT_EQ(Trimmed(2), "abcdef");
  EXPECT_EQ(AttributeAt(2, 1), 0x07);
  EXPECT_EQ(AttributeAt(2, 3), 0x0E);
  EXPECT_EQ(AttributeAt(1, 78), 0x0E);  // the blank left behind: the window's attribute
  EXPECT_EQ(Cursor(1), "2,7");
}

TEST_F(ScreenTest, WordWrapBreaksAWordAsWideAsTheWindow) {
  int16_t error = 0;
  WinSetWordWrap(1, true, error);
  // The look-back covers right - left = 79 cells, columns 80 down to 2, and finds no blank. The
  // word is therefore cut at the edge and its last five letters go on row 2.
  Print(1, std::string(85, 'y'));
  EXPECT_EQ(Row(1), std::string(80, 'y'));
  EXPECT_EQ(Trimmed(2), std::string(5, 'y'));
  EXPECT_EQ(Cursor(1), "2,6");
}

TEST_F(ScreenTest, WordWrapAfterABlankInTheRightColumnIsAPlainNewLine) {
  int16_t error = 0;
  WinSetWordWrap(1, true, error);
  // The character in column 80 is itself a blank, so there is no unfinished word to carry and the
  // x's stay on row 1.
  Print(1, std::string(79, 'x') + " ");
  EXPECT_EQ(Cursor(1), "2,1");
  EXPECT_EQ(Trimmed(2), "");
}

TEST_F(ScreenTest, WordWrapOnTheBottomRowScrollsTheWordUpWithTheWindow) {
  int16_t error = 0;
  Define(1, 1, 1, 10, 10);
  WinSetWordWrap(1, true, error);
  Fill(11, '#', 0x07);
  Locate(1, 10, 1);
  // The blank is in column 6 and 'l' reaches column 10, so four cells, "worl", are carried. The
  // line feed scrolls, which puts their old places on row 9, and those are blanked there. "ds"
  // then ends in column 6 of row 10.
  Print(1, "hello worlds");
  EXPECT_EQ(Row(9, 1, 10), "hello     ");
  EXPECT_EQ(Row(10, 1, 10), "worlds    ");
  EXPECT_EQ(Row(11), std::string(80, '#'));
  EXPECT_EQ(Cursor(1), "10,7");
}

// In a one-row window the word's old row scrolls away; the row above it
// belongs to the other window and keeps its cells.
TEST_F(ScreenTest, WordWrapInAOneRowWindowLeavesTheRowAboveAlone) {
  int16_t error = 0;
  Define(2, 25, 1, 25, 10);
  WinSetWordWrap(2, true, error);
  Fill(24, 'Z', 0x1F);
  Print(2, "hello worlds");
  EXPECT_EQ(Row(24), std::string(80, 'Z'));
  // Column 7 is where the carried word began. Blanking its old cells one row up, without the check
  // against the window's top, would change this cell.
  EXPECT_EQ(AttributeAt(24, 7), 0x1F);
  EXPECT_EQ(Row(25, 1, 10), "worlds    ");
}

// One escape sequence cut in two, each part sent by its own Print; name labels the trace.
struct SplitCase {
  const char* name;
  std::string first, second;
};

// The parser's state belongs to the window and must outlive a print, as text can arrive cut
// anywhere. If it were dropped, the rest of the sequence would appear as letters after the 'A'.
TEST_F(ScreenTest, ASequenceSplitAcrossTwoPrintsWorksAsOne) {
  const SplitCase cases[] = {
      {"after ESC", "A\x1b", "[1;33mB"},
      {"after [", "A\x1b[", "1;33mB"},
      {"inside a number", "A\x1b[1;3", "3mB"},
      {"before the final", "A\x1b[1;33", "mB"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Print(1, c.first);
    Print(1, c.second);
    EXPECT_EQ(Trimmed(1), "AB");
    EXPECT_EQ(AttributeAt(1, 1), 0x07);
    EXPECT_EQ(AttributeAt(1, 2), 0x0E);
  }
}

// The window's attribute before the sequence and the one expected after it. The low four bits are
// the foreground, bits 4 to 6 the background, and bit 7 is blink.
struct AttributeCase {
  uint8_t before;
  std::string sequence;
  uint8_t after;
};

// For "31;44" the foreground becomes red, 4, and the background blue, 1, in PC colour numbers,
// giving 0x14. The case that starts and ends at 0x2A holds parameters that must be ignored without
// harming the others.
TEST_F(ScreenTest, GraphicRenditionSetsTheAttribute) {
  const AttributeCase cases[] = {
      {0x07, BOLD_INVERSE, 0x78},   // bright, then exchange: the bright bit stays
      {0x07, BLACK_ON_WHITE, 0x70},
      {0x1E, "\x1b[m", 0x07},
      {0x1E, RESET, 0x07},
      {0x07, BOLD_YELLOW, 0x0E},
      {0x07, "\x1b[5m", 0x87},
      {0x0F, "\x1b[2m", 0x07},
      {0x07, "\x1b[4m", 0x01},
      {0x07, "\x1b[8m", 0x00},
      {0x07, "\x1b[31;44m", 0x14},
      {0x2A, "\x1b[3;6;9;29;38;39;48;99m", 0x2A},
      {0x07, "\x1b[;;;;;;;;;3;3m", 0x06},  // past the tenth parameter digits run on: 33
      {0x07, "\x1b[65566m", 0x00},          // 16 bits: wraps to 30, black
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.sequence.substr(1));
    SetUp();
    Attribute(1, c.before);
    // A sequence writes no cell itself, so the X after it carries the new attribute into memory.
    // Trimmed then also proves that no part of the sequence was printed.
    Print(1, c.sequence + "X");
    EXPECT_EQ(Trimmed(1), "X");
    EXPECT_EQ(AttributeAt(1, 1), c.after);
  }
}

TEST_F(ScreenTest, ClearSequenceClearsTheWindowOnly) {
  for (int row = 1; row <= 25; row++) Fill(row, '#', 0x07);
  Define(1, 5, 11, 10, 20);
  Attribute(1, 0x1E);
  // The cursor starts away from the corner, so the checks at the end show that clearing homes it
  // to the window's top left, 5,11, and moves the hardware cursor too.
  Locate(1, 7, 15);
  Print(1, CLEAR_WINDOW);
  for (int row = 5; row <= 10; row++) {
    EXPECT_EQ(Row(row), std::string(10, '#') + std::string(10, ' ') + std::string(60, '#'));
    EXPECT_EQ(AttributeAt(row, 11), 0x1E);
  }
  EXPECT_EQ(Row(4), std::string(80, '#'));
  EXPECT_EQ(Row(11), std::string(80, '#'));
  EXPECT_EQ(Cursor(1), "5,11");
  EXPECT_EQ(HardwareCursor(), "0:5,11");
}

TEST_F(ScreenTest, ClearSequenceWithoutTwoShowsItsLetter) {
  // Neither a missing parameter nor 0 or 1 erases anything; the final letter is printed as text,
  // once per sequence.
  Print(1, "\x1b[J\x1b[0J\x1b[1J");
  EXPECT_EQ(Trimmed(1), "JJJ");
}

TEST_F(ScreenTest, FormFeedClearsAndHomes) {
  Fill(1, '#', 0x07);
  Fill(24, '#', 0x07);
  Locate(1, 10, 10);
  Print(1, "\fA");
  EXPECT_EQ(Trimmed(1), "A");
  EXPECT_EQ(Row(24), std::string(80, '#'));
}

TEST_F(ScreenTest, EscapeWithoutBracketShowsTheCharacter) {
  // ESC is swallowed and X shown. In the second sequence '?' is not accepted after the bracket: it
  // ends the sequence and is shown, and "7h" follows as plain text.
  Print(1, "\x1bXa\x1b[?7h");
  EXPECT_EQ(Trimmed(1), "Xa?7h");
}

TEST_F(ScreenTest, UnknownFinalIsShown) {
  Print(1, "\x1b[5z!");
  EXPECT_EQ(Trimmed(1), "z!");
}

TEST_F(ScreenTest, WrapModeSequences) {
  Define(1, 1, 1, 23, 10);
  Print(1, "\x1b[=7hhello worlds");
  EXPECT_EQ(Row(2, 1, 10), "worlds    ");
  SetUp();
  Define(1, 1, 1, 23, 10);
  // After these two sequences word wrap is off, so the text is cut at column 10 and "ds" goes on
  // in row 2.
  Print(1, "\x1b[7h\x1b[3lhello worlds");
  EXPECT_EQ(Row(1, 1, 10), "hello worl");
}

TEST_F(ScreenTest, ControlCharactersActInsideASequence) {
  // Control characters are handled before the ANSI writer sees them. The CR moves the cursor to
  // column 1 while the sequence stays open, so ";33m" still completes 1;33 and the yellow X
  // replaces the 'a'.
  Print(1, "ab\x1b[1\r;33mX");
  EXPECT_EQ(Trimmed(1), "Xb");
  EXPECT_EQ(AttributeAt(1, 1), 0x0E);
}

struct MoveCase {
  std::string sequence;
  const char* cursor;
};

// Starting from 7,15, three rows up would be row 4 and stops at the top, 5. A count of 0 moves by
// one. H and f take screen positions, not positions within the window: 8;12 is reached as given,
// while 1;1 is pulled to 5,11.
TEST_F(ScreenTest, CursorSequencesMoveWithinTheWindow) {
  const MoveCase cases[] = {
      {"\x1b[A", "6,15"},      {"\x1b[3A", "5,15"},   {"\x1b[B", "8,15"},     {"\x1b[9B", "10,15"},
      {"\x1b[C", "7,16"},      {"\x1b[0C", "7,16"},   {"\x1b[20C", "7,20"},   {"\x1b[2D", "7,13"},
      {"\x1b[20D", "7,11"},    {"\x1b[H", "5,11"},    {"\x1b[8;12H", "8,12"}, {"\x1b[1;1f", "5,11"},
      {"\x1b[25;80H", "10,20"}, {"\x1b[s\x1b[H\x1b[u", "7,15"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.sequence.substr(1));
    SetUp();
    Define(1, 5, 11, 10, 20);
    Locate(1, 7, 15);
    Print(1, c.sequence);
    EXPECT_EQ(Cursor(1), c.cursor);
    EXPECT_EQ(HardwareCursor(), std::string("0:") + c.cursor);
    EXPECT_EQ(Trimmed(7), "");
  }
}

// Nothing saved yet: the start value (the screen's top left) lies outside
// the status window, and the cursor must not leave the window for it.
TEST_F(ScreenTest, RestoringACursorNeverSavedStaysInTheWindow) {
  Fill(1, '#', 0x07);
  Locate(2, 25, 10);
  // The restored position 1,1 is brought to the window's nearest cell, 24,1. The X is written
  // there and leaves the cursor at 24,2.
  Print(2, "\x1b[uX");
  EXPECT_EQ(Row(1), std::string(80, '#'));
  EXPECT_EQ(Row(24, 1, 1), "X");
  EXPECT_EQ(Cursor(2), "24,2");
}

TEST_F(ScreenTest, EraseLineBlanksToTheRightEdgeAndKeepsTheCursor) {
  Fill(3, '#', 0x07);
  Attribute(1, 0x30);
  Locate(1, 3, 70);
  Print(1, "\x1b[K");
  // Columns 70 to 80 are eleven cells, the cursor's own included; column 69 keeps both character
  // and attribute.
  EXPECT_EQ(Row(3), std::string(69, '#') + std::string(11, ' '));
  EXPECT_EQ(AttributeAt(3, 80), 0x30);
  EXPECT_EQ(AttributeAt(3, 69), 0x07);
  EXPECT_EQ(Cursor(1), "3,70");
}

struct ControlCase {
  std::string text;
  std::string row1, row2;
  const char* cursor;
};

TEST_F(ScreenTest, ControlCharacters) {
  // A line feed keeps the column, so "cd" starts in column 3 of row 2. From column 9 a TAB goes to
  // column 17, since (8 / 8 + 1) * 8 = 16 columns from the left. The bell's literal is split
  // because "\x07b" would read the b as another hex digit.
  const ControlCase cases[] = {
      {"abc\rX", "Xbc", "", "1,2"},
      {"ab\ncd", "ab", "  cd", "2,5"},
      {"\bA", "A", "", "1,2"},              // BS at the left column does nothing
      {"ab\b\bX", "Xb", "", "1,2"},         // nothing is erased
      {"x\n\bA", "x", "A", "2,2"},          // never back to the row above
      {"\tX", "        X", "", "1,10"},
      {"abc\tX", "abc     X", "", "1,10"},
      {"12345678\tX", "12345678        X", "", "1,18"},
      {"a\x07" "b", "ab", "", "1,3"},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    Print(1, c.text);
    EXPECT_EQ(Trimmed(1), c.row1);
    EXPECT_EQ(Trimmed(2), c.row2);
    EXPECT_EQ(Cursor(1), c.cursor);
  }
}

TEST_F(ScreenTest, TabWidthAndATabPastTheRightColumn) {
  int16_t error = -99;
  WinSetTabWidth(1, 4, error);
  ASSERT_EQ(error, 0);
  Print(1, "\tX\tY");
  EXPECT_EQ(Trimmed(1), "    X   Y");
  // From column 78 the offset is 77 and the next stop would be column 1 + (77 / 4 + 1) * 4 = 81.
  // That lies past the right edge, so the TAB becomes a new line at the left.
  Locate(1, 1, 78);
  Print(1, "\t");
  EXPECT_EQ(Cursor(1), "2,1");
  WinSetTabWidth(1, 0, error);
  Print(1, "\t\t");
  EXPECT_EQ(Cursor(1), "2,3");  // a width of 0 still moves
}

TEST_F(ScreenTest, TabStopsCountFromTheWindowsLeftColumn) {
  Define(1, 1, 11, 23, 40);
  Print(1, "\tX");
  // The stop is column 11 + 8 = 19, the ninth cell of the window; stops counted from the screen's
  // edge would give column 17.
  EXPECT_EQ(Row(1, 11, 10), "        X ");
}

TEST_F(ScreenTest, BellFollowsTheBellMode) {
  // The count is compared with its value at the start, so bells rung by earlier tests do not
  // matter.
  int bells = VideoBellCount();
  Print(1, "\a");
  EXPECT_EQ(VideoBellCount(), bells + 1);
  SetBellMode(1);
  Print(1, "\a");
  EXPECT_EQ(VideoBellCount(), bells + 2);
  SetBellMode(0xFF);
  Print(1, "\a\a");
  EXPECT_EQ(VideoBellCount(), bells + 2);
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Cursor(1), "1,1");
}

TEST_F(ScreenTest, PlainModeShowsEscape) {
  int16_t error = -99;
  WinPlain(1, error);
  ASSERT_EQ(error, 0);
  // In plain mode ESC is an ordinary character with a cell of its own. The sequence fills columns
  // 1 to 4, and the A in column 5 keeps the old attribute.
  Print(1, "\x1b[1mA");
  EXPECT_EQ(Trimmed(1), "\x1b[1mA");
  EXPECT_EQ(AttributeAt(1, 5), 0x07);
}

TEST_F(ScreenTest, PrintPlacesTheHardwareCursorOnTheWindowsPage) {
  int16_t error = -99;
  WinDefine(2, 2, 3, 5, 10, 60, error);
  ASSERT_EQ(error, 0);
  Print(2, "hi");
  EXPECT_EQ(Row(3, 5, 2, 2), "hi");
  // The same cells on page 0 stay blank, which shows that the text went to page 2 alone.
  EXPECT_EQ(Row(3, 5, 2, 0), "  ");
  EXPECT_EQ(HardwareCursor(), "2:3,7");
}

struct LocateCase {
  int window, row, column;
  const char* cursor;
};

TEST_F(ScreenTest, LocateKeepsTheCursorInsideTheWindow) {
  const LocateCase cases[] = {
      {2, 1, 1, "24,1"}, {2, 30, 100, "25,80"}, {1, 0, 0, "1,1"},
      {1, 24, 40, "23,40"}, {2, 25, 7, "25,7"}, {1, -5, 81, "1,80"},
  };
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.window) + " " + std::to_string(c.row) + "," + std::to_string(c.column));
    Locate(c.window, c.row, c.column);
    EXPECT_EQ(Cursor(c.window), c.cursor);
    EXPECT_EQ(HardwareCursor(), std::string("0:") + c.cursor);
  }
}

// In place: a WinLocate at the window's own cursor would change nothing.
TEST_F(ScreenTest, CursorInPlaceOnlyWhereTheHardwareCursorStandsAtIt) {
  // The arrange step runs after both windows are located and may move the hardware cursor by
  // itself. VideoSetCursor counts from 0, so window 1's cursor at 5,10 is 4,9 there.
  struct Case {
    const char* what;
    void (*arrange)();
    int window;
    bool inPlace;
  };
  const Case cases[] = {
      {"just located", [] {}, 1, true},
      {"the other window's cursor shown", [] {}, 2, false},
      {"another cell", [] { VideoSetCursor(0, 4, 10); }, 1, false},
      {"another row", [] { VideoSetCursor(0, 5, 9); }, 1, false},
      {"another page", [] { VideoSetCursor(1, 4, 9); }, 1, false},
      {"no such window", [] {}, 3, false},
  };
  for (const Case& c : cases) {
    Locate(2, 25, 7);
    Locate(1, 5, 10);
    c.arrange();
    EXPECT_EQ(WinCursorInPlace(c.window), c.inPlace) << c.what;
  }
  Locate(2, 25, 7);
  EXPECT_TRUE(WinCursorInPlace(2));
  WinResetAll();
  EXPECT_FALSE(WinCursorInPlace(1)) << "a window never defined";
}

TEST_F(ScreenTest, DefiningAgainHomesTheCursorAndKeepsModeAndAttribute) {
  Attribute(1, 0x1E);
  Locate(1, 10, 10);
  Define(1, 3, 5, 20, 70);
  EXPECT_EQ(Cursor(1), "3,5");
  // If the mode had been reset, the ESC would show in column 5. Bold adds nothing to 0x1E, whose
  // bright bit is already set, so the attribute below proves that it was kept.
  Print(1, "\x1b[1mA");  // still ANSI
  EXPECT_EQ(Row(3, 5, 1), "A");
  EXPECT_EQ(AttributeAt(3, 5), 0x1E);
}

TEST_F(ScreenTest, ErrorCodes) {
  int16_t error = 0;
  for (int window : {0, 3, -1}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(PrintCode(window, "x"), -1);
    WinDefine(window, 0, 1, 1, 25, 80, error);
    EXPECT_EQ(error, -1);
    WinLocate(window, 1, 1, error);
    EXPECT_EQ(error, -1);
    WinClear(window, error);
    EXPECT_EQ(error, -1);
    WinOpen(window, error);
    EXPECT_EQ(error, -1);
    WinPlain(window, error);
    EXPECT_EQ(error, -1);
    WinSetAttribute(window, 0x70, error);
    EXPECT_EQ(error, -1);
    WinSetWordWrap(window, true, error);
    EXPECT_EQ(error, -1);
    WinSetTabWidth(window, 4, error);
    EXPECT_EQ(error, -1);
    WinSetVideoSegment(window, 0xB000, error);
    EXPECT_EQ(error, -1);
    // The 77 is a marker: a call that fails must leave the caller's row as it was.
    int row = 77, column = 77;
    WinGetCursor(window, row, column, error);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(row, 77);
  }
  EXPECT_EQ(Trimmed(1), "");
  WinDefine(1, 4, 1, 1, 23, 80, error);
  EXPECT_EQ(error, -10);
  WinDefine(1, -1, 1, 1, 23, 80, error);
  EXPECT_EQ(error, -10);
  WinDefine(1, 3, 1, 1, 23, 80, error);
  EXPECT_EQ(error, 0);
}

TEST_F(ScreenTest, PrintOnAWindowNeverDefined) {
  WinResetAll();
  Fill(1, '#', 0x07);
  EXPECT_EQ(PrintCode(1, "x"), -11);
  EXPECT_EQ(PrintCode(2, "x"), -11);
  EXPECT_EQ(Row(1), std::string(80, '#'));
  // Empty text returns before the check for an undefined window, so it gives no error here.
  EXPECT_EQ(PrintCode(1, ""), 0);
}

TEST_F(ScreenTest, EmptyTextChangesNothing) {
  Locate(1, 5, 5);
  // Puts the hardware cursor away from the window's own, on page 1. An empty print must return
  // before the step that places it, or it would jump back to 5,5.
  VideoSetCursor(1, 2, 3);
  EXPECT_EQ(PrintCode(1, ""), 0);
  EXPECT_EQ(HardwareCursor(), "1:3,4");
  EXPECT_EQ(Cursor(1), "5,5");
}

TEST_F(ScreenTest, MonochromeAdapterKeepsPageZero) {
  WinResetAll();
  BiosSetEquipmentByte(0x30);
  int16_t error = -99;
  WinDefine(1, 5, 1, 1, 23, 80, error);  // page 5 becomes 0: no -10
  EXPECT_EQ(error, 0);
  WinOpen(1, error);
  Print(1, "mono");
  EXPECT_EQ(Trimmed(1), "mono");
  // The equipment byte outlives this test, so it is set back for those that follow.
  BiosSetEquipmentByte(0x20);
}

TEST_F(ScreenTest, RectangleBeyondTheScreenWritesOnlyInsideVideoMemory) {
  int16_t error = -99;
  WinDefine(1, 3, 1, 1, 255, 255, error);
  ASSERT_EQ(error, 0);
  // Row 255 lies far beyond a 25-row page. The text, scrolls and erasures below must drop cells
  // outside the 16 KB of video memory instead of writing past its end.
  Locate(1, 255, 250);
  Print(1, std::string(300, 'z') + "\n\n\x1b[2J\x1b[K");
  EXPECT_EQ(Trimmed(1), "");
}

struct MakeAttributeCase {
  int foreground, background;
  uint8_t attribute;
};

// Foreground 20 is 16 + 4: the 16 turns into the blink bit, so with background 1 the result is
// 0x80 + 0x10 + 0x04 = 0x94. Background 8 reaches the same bit by its shift.
TEST(MakeAttribute, ForegroundAboveFifteenBlinks) {
  const MakeAttributeCase cases[] = {
      {7, 0, 0x07}, {15, 1, 0x1F}, {14, 4, 0x4E}, {16, 0, 0x80},
      {20, 1, 0x94}, {31, 7, 0xFF}, {0, 8, 0x80}, {12, 0, 0x0C},
  };
  for (const MakeAttributeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.foreground) + "," + std::to_string(c.background));
    EXPECT_EQ(MakeAttribute(c.foreground, c.background), c.attribute);
    // 0x55 is none of the expected values, so an overload that stored nothing would fail.
    uint8_t stored = 0x55;
    MakeAttribute(stored, c.foreground, c.background);
    EXPECT_EQ(stored, c.attribute);
  }
}

// The door library's wrappers, on Door.CurrentWindow.
TEST_F(ScreenTest, LocalPrintWithAndWithoutLineEnd) {
  LocalPrint("abc", 0);
  EXPECT_EQ(Cursor(1), "1,4");
  LocalPrint("de", 1);
  EXPECT_EQ(Trimmed(1), "abcde");
  EXPECT_EQ(Cursor(1), "2,1");
  LocalPrint("f", 2);  // only exactly 1 appends CR LF
  EXPECT_EQ(Cursor(1), "2,2");
}

TEST_F(ScreenTest, LocalPadToWritesBlanksUpToTheColumn) {
  Fill(1, '#', 0x07);
  LocalColour(0, 7);
  LocalLocate(1, 5);
  // Writes columns 5 to 9 and stops with the cursor at 10, whose '#' survives. The blanks take the
  // current colours, 0 on 7, as 0x70.
  LocalPadTo(10);
  EXPECT_EQ(Row(1, 1, 11), "####     ##");
  EXPECT_EQ(AttributeAt(1, 9), 0x70);
  EXPECT_EQ(Cursor(1), "1,10");
  LocalPadTo(3);  // left of the cursor: nothing
  EXPECT_EQ(Row(1, 1, 11), "####     ##");
  EXPECT_EQ(Cursor(1), "1,10");
}

TEST_F(ScreenTest, WrappersFollowTheCurrentWindow) {
  Door.CurrentWindow = 2;
  // Row 1 lies above window 2, so the cursor goes to 24,3. The six letters of "status" then bring
  // it to column 9.
  LocalLocate(1, 3);
  LocalColour(20, 1);
  LocalPrint("status", 0);
  int row = 0, column = 0;
  LocalGetCursor(row, column);
  EXPECT_EQ(row, 24);
  EXPECT_EQ(column, 9);
  EXPECT_EQ(Row(24, 3, 6), "status");
  EXPECT_EQ(AttributeAt(24, 3), 0x94);
  EXPECT_EQ(Cursor(1), "1,1");
  // Door is global and keeps its value after the test, so later tests would otherwise print in
  // window 2.
  Door.CurrentWindow = 1;
}

}  // namespace
