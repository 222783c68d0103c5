// WinPrintColoured against the same text printed part by part, with
// WinSetAttribute between the parts: the same cells, cursor and attribute.
#include <vector>

#include "support/screen/tests/screen_fixture.h"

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
  for (const Case& c : cases) {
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
    EXPECT_EQ(error, 0) << c.what;
    Picture together = Take();

    EXPECT_TRUE(together.cells == apart.cells) << c.what;
    EXPECT_EQ(together.cursor, apart.cursor) << c.what;
    EXPECT_EQ(together.hardwareCursor, apart.hardwareCursor) << c.what;
    EXPECT_EQ(together.attribute, apart.attribute) << c.what;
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
}  // namespace
