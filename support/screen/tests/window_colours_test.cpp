// WinPrintColoured against the same text printed part by part, with
// WinSetAttribute between the parts: the same cells, cursor and attribute.
// Random coloured prints against the same text printed a character at a
// time, in windows of every kind.
#include <random>
#include <vector>

#include "support/screen/tests/screen_fixture.h"
#include "support/screen/window_record.h"

namespace {
struct Case {
  const char* what;
  std::string text;
  std::vector<WinColourChange> changes;
  int left, right;  // window 1's columns
  bool wordWrap;
};

struct Picture {
  std::vector<uint8_t> cells;
  std::string cursor, hardwareCursor;
  uint8_t attribute;
};

class WindowColoursTest : public ScreenTest {
 protected:
  void Prepare(const Case& c) {
    ASSERT_NO_FATAL_FAILURE(SetUp());
    Define(1, 3, c.left, 6, c.right);
    int16_t error = 0;
    WinOpen(1, error);
    WinSetWordWrap(1, c.wordWrap, error);
    Attribute(1, 0x07);
    Locate(1, 5, c.left + 2);
  }
  Picture Take() {
    Picture p;
    p.cells.assign(VideoMemory(), VideoMemory() + VideoBytes);
    p.cursor = Cursor(1);
    p.hardwareCursor = HardwareCursor();
    // The attribute the next character gets: print one and read its cell.
    int row = 0, column = 0;
    int16_t error = 0;
    WinGetCursor(1, row, column, error);
    WinPrint(1, "#", error);
    p.attribute = AttributeAt(row, column);
    return p;
  }
  // Printed part by part with WinSetAttribute between, and whole.
  void ExpectTheCellsOfPrintingPartByPart(const Case& c, const std::string& what) {
    Prepare(c);
    int16_t error = 0;
    size_t from = 0;
    for (const WinColourChange& change : c.changes) {
      WinPrint(1, c.text.substr(from, change.at - from), error);
      WinSetAttribute(1, change.attribute, error);
      from = change.at;
    }
    WinPrint(1, c.text.substr(from), error);
    Picture apart = Take();

    Prepare(c);
    error = -99;
    WinPrintColoured(1, c.text, c.changes.data(), c.changes.size(), error);
    EXPECT_EQ(error, 0) << what;
    Picture together = Take();

    EXPECT_TRUE(together.cells == apart.cells) << what;
    EXPECT_EQ(together.cursor, apart.cursor) << what;
    EXPECT_EQ(together.hardwareCursor, apart.hardwareCursor) << what;
    EXPECT_EQ(together.attribute, apart.attribute) << what;
  }
};

TEST_F(WindowColoursTest, GivesTheCellsOfPrintingPartByPart) {
  const Case cases[] = {
      {"plain parts", "red green blue", {{4, 0x0C}, {10, 0x1A}}, 1, 80, false},
      {"a change at the start and two at one place", "abc", {{0, 0x4E}, {2, 0x0B}, {2, 0x8F}}, 1, 80, false},
      {"changes at the end only", "xyz", {{3, 0x0E}, {3, 0x70}}, 1, 80, false},
      {"no text, changes only", "", {{0, 0x0D}}, 1, 80, false},
      {"word wrap across parts in a narrow window", "one two three four five six", {{5, 0x0A}, {13, 0x0C}}, 10, 25,
       true},
      {"control characters and a line feed that scrolls", "a\tb\r\nc\bd\r\n\r\n\r\ne", {{2, 0x0A}, {7, 0x0C}}, 1,
       80, false},
      {"an ANSI sequence split by a change", "x\x1b[1;3" "1my\x1b[Kz", {{4, 0x1E}, {7, 0x02}}, 1, 80, false},
  };
  for (const Case& c : cases) ExpectTheCellsOfPrintingPartByPart(c, c.what);
}

// Parts of every length from one character to half a row between the
// changes of a run (the cursor starts in column 3: 78 columns are left),
// the run as long as the rest of the row or only as long as the parts:
// each part's attributes end where the next part's begin.
TEST_F(WindowColoursTest, PartsOfEveryLengthGiveTheCellsOfPrintingPartByPart) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyz";
  for (size_t length = 1; length <= 39; length++) {
    for (size_t parts : {2, 3}) {
      if (parts * length > 78) continue;
      Case c{"", "", {}, 1, 80, false};
      for (size_t i = 0; i < 78; i++) c.text += letters[i % letters.size()];
      for (size_t p = 1; p < parts; p++) c.changes.push_back({p * length, uint8_t(0x10 * p + length % 16)});
      const std::string what = std::to_string(parts) + " parts of " + std::to_string(length);
      ExpectTheCellsOfPrintingPartByPart(c, what + " in a run to the row's end");
      c.text.resize(parts * length);
      ExpectTheCellsOfPrintingPartByPart(c, what + " in a run of the parts alone");
    }
  }
}

TEST_F(WindowColoursTest, AWindowNeverDefinedTakesTheColoursButPrintsNothing) {
  WinResetAll();
  const WinColourChange changes[] = {{1, 0x1F}};
  std::vector<uint8_t> before(VideoMemory(), VideoMemory() + VideoBytes);
  int16_t error = 0;
  WinPrintColoured(1, "ab", changes, 1, error);
  EXPECT_EQ(error, -11);
  EXPECT_TRUE(std::vector<uint8_t>(VideoMemory(), VideoMemory() + VideoBytes) == before);
  WinPrintColoured(3, "ab", changes, 1, error);
  EXPECT_EQ(error, -1);
}

// Windows plain and ANSI, with and without word wrap, on the screen,
// past its edges and on other pages; text with long runs, colour
// sequences, control characters, cursor moves and any other bytes, with
// colour changes anywhere (several at one place, some past the end).
// Printed whole with WinPrintColoured, and a character at a time with the
// attribute set between them: memory, cursors and attribute stay the same.
class ColouredPrintTest : public ScreenTest {
 protected:
  struct Script {
    int window;
    std::string text;
    std::vector<WinColourChange> changes;
    int locateRow, locateColumn;  // 0: no move before the print
  };
  struct Outcome {
    std::vector<uint8_t> memory;
    std::string cursors;
    uint8_t attributes[2];
  };
  struct Rectangle {
    int page, top, left, bottom, right;
  };
  static constexpr Rectangle Rectangles[] = {{0, 1, 1, 23, 80},  {0, 24, 1, 25, 80}, {0, 10, 1, 14, 80},
                                             {0, 20, 60, 30, 95}, {0, 3, 5, 9, 40},   {3, 20, 1, 40, 80},
                                             {1, 1, 1, 23, 80},  {0, 2, 41, 22, 120}, {0, 5, 70, 5, 79}};

  void DefineBoth(unsigned seed) {
    std::mt19937 random(seed);
    for (int window = 1; window <= 2; window++) {
      const Rectangle& r = Rectangles[window == 1 && random() % 2 == 0 ? 0 : random() % 9];
      int16_t error = -99;
      WinDefine(window, r.page, r.top, r.left, r.bottom, r.right, error);
      ASSERT_EQ(error, 0);
      if (random() % 3 != 0) WinOpen(window, error);
      WinSetWordWrap(window, random() % 2 == 0, error);
    }
  }
  static std::vector<Script> Scripts(unsigned seed) {
    std::mt19937 random(seed + 5000);
    static const std::string Pieces[] = {"Kestrel ", "nest ", "registered ", "\r\n", "\n", "\t", "\b",
                                         "\x1b[1;33;44m", "\x1b[0m", "\x1b[K", "\x1b[3C", "\x1b[5;7H",
                                         "\x1b[A", "\x1b[1;3", "x\x07y", std::string(37, 'w'),
                                         std::string(83, 'z')};
    std::vector<Script> scripts;
    for (int step = 0; step < 40; step++) {
      Script s{random() % 3 == 0 ? 2 : 1, "", {}, 0, 0};
      int pieces = int(random() % 25);
      for (int p = 0; p < pieces; p++) {
        if (random() % 12 == 0) {
          for (int b = int(random() % 9); b >= 0; b--) s.text += char(random() % 256);
        } else if (random() % 80 == 0) {
          s.text += random() % 2 ? "\f" : "\x1b[2J";
        } else {
          s.text += Pieces[random() % 17];
        }
      }
      for (size_t at = random() % 6; at <= s.text.size() + 2; at += random() % 12)
        s.changes.push_back({std::min(at, s.text.size() + (random() % 4 == 0 ? 1 : 0)), uint8_t(random())});
      if (random() % 6 == 0) {
        s.locateRow = int(1 + random() % 25);
        s.locateColumn = int(1 + random() % 80);
      }
      scripts.push_back(s);
    }
    return scripts;
  }
  Outcome Run(unsigned seed, bool whole) {
    EXPECT_NO_FATAL_FAILURE(SetUp());
    EXPECT_NO_FATAL_FAILURE(DefineBoth(seed));
    int16_t error = 0;
    for (const Script& s : Scripts(seed)) {
      if (s.locateRow != 0) WinLocate(s.window, s.locateRow, s.locateColumn, error);
      if (whole) {
        WinPrintColoured(s.window, s.text, s.changes.data(), s.changes.size(), error);
      } else {
        size_t next = 0;
        for (size_t i = 0; i <= s.text.size(); i++) {
          while (next < s.changes.size() && s.changes[next].at <= i)
            WinSetAttribute(s.window, s.changes[next++].attribute, error);
          if (i < s.text.size()) WinPrint(s.window, s.text.substr(i, 1), error);
        }
        for (; next < s.changes.size(); next++) WinSetAttribute(s.window, s.changes[next].attribute, error);
      }
      EXPECT_EQ(error, 0);
    }
    Outcome outcome;
    outcome.cursors = Cursor(1) + " " + Cursor(2) + " " + HardwareCursor();
    outcome.memory.assign(VideoMemory(), VideoMemory() + VideoBytes);
    for (int window = 1; window <= 2; window++) {
      // The attribute the next character gets: print a blank at the cursor
      // and read its cell. A cursor off the screen (a window past its
      // edges) has no cell to read: the window's own attribute is the one.
      int row = 0, column = 0;
      WinGetCursor(window, row, column, error);
      int page = Windows[window - 1].page;
      WinPrint(window, " ", error);
      const bool onScreen = page < VideoPages && row <= VideoRows && column <= VideoColumns;
      outcome.attributes[window - 1] =
          onScreen ? VideoMemory()[page * VideoPageBytes + 2 * ((row - 1) * VideoColumns + (column - 1)) + 1]
                   : Windows[window - 1].attribute;
    }
    return outcome;
  }
};

TEST_F(ColouredPrintTest, GivesTheCellsOfPrintingACharacterAtATime) {
  for (unsigned seed = 1; seed <= 250; seed++) {
    Outcome whole = Run(seed, true);
    Outcome apart = Run(seed, false);
    EXPECT_EQ(whole.cursors, apart.cursors) << "seed " << seed;
    EXPECT_EQ(whole.attributes[0], apart.attributes[0]) << "seed " << seed;
    EXPECT_EQ(whole.attributes[1], apart.attributes[1]) << "seed " << seed;
    ASSERT_TRUE(whole.memory == apart.memory) << "seed " << seed;
  }
}
}  // namespace
