// Prints written in place into the held prints' buffers against the same
// prints done at once through WinPrintColoured: the same random calls run
// twice, once with every coloured print written in place and looks only
// where the calls have them (so that long runs are held and their fronts
// dropped), once with each print done through WinPrintColoured and a look
// after every call. Both must end with the same cells, cursors, attributes
// and notices.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "doorlib/core/door_state.h"
#include "support/screen/held_prints.h"
#include "support/screen/in_place_print.h"
#include "support/screen/local_output.h"
#include "support/screen/tests/random_screen.h"
#include "support/screen/tests/screen_fixture.h"
#include "support/screen/window_record.h"
#include "tests/support/local_screen.h"

namespace {
// How a print is written in place: the room it starts with, how much
// more it asks for each time it runs out, and whether someone looks at
// the screen halfway through (which does what is held meanwhile).
struct Writing {
  size_t firstRoom = 1;
  size_t step = 1;
  bool lookHalfway = false;
};

// Writes the print in place as a renderer would: a byte at a time behind
// what is held, each change at its place counted from the buffer's start,
// asking for room whenever it runs out.
void PrintInPlace(int window, const std::string& text, const std::vector<WinColourChange>& changes,
                  const Writing& writing) {
  InPlacePrint print;
  BeginInPlacePrint(window, writing.firstRoom, writing.firstRoom, print);
  size_t written = 0, changeCount = 0, next = 0;
  auto addChange = [&](size_t at, uint8_t attribute) {
    if (print.changesStart + changeCount + 1 > print.changesRoom) InPlaceChangesRoom(print, changeCount, writing.step);
    print.changes[print.changesStart + changeCount++] = HeldChange{uint32_t(print.textStart + at), attribute};
  };
  for (size_t i = 0; i < text.size(); i++) {
    while (next < changes.size() && changes[next].at <= i) addChange(changes[next].at, changes[next].attribute), next++;
    if (print.textStart + written + 1 > print.textRoom) InPlaceTextRoom(print, written, writing.step);
    print.text[print.textStart + written++] = text[i];
    if (writing.lookHalfway && i == text.size() / 2) VideoMemory();
  }
  for (; next < changes.size(); next++) addChange(changes[next].at, changes[next].attribute);  // some past the end
  EndInPlacePrint(print, written, changeCount);
}

class InPlacePrintTest : public RandomScreenTest {
 protected:
  bool inPlace = false;
  void Look() {
    if (!inPlace) VideoMemory();
  }

  // Text that cannot be held, some of it leaving an ANSI window inside an
  // escape sequence.
  std::string Unholdable() {
    const char* const texts[] = {"a\tb", "ab\bc", "x\ny", "\r", "bell\a", "\x1b[1;33mYellow\x1b[0m", "\x1b[1;3",
                                 "m and on", "form\f", "\x1b[s\x1b[5;10Hthere\x1b[u"};
    return texts[Below(10)];
  }

  // Changes in order, some at one place, some past the end of the text.
  std::vector<WinColourChange> Changes(size_t length) {
    std::vector<WinColourChange> changes(size_t(Below(8)));
    for (WinColourChange& change : changes) {
      change.at = size_t(Below(int(length) + 3));
      change.attribute = uint8_t(Below(256));
    }
    std::sort(changes.begin(), changes.end(),
              [](const WinColourChange& a, const WinColourChange& b) { return a.at < b.at; });
    return changes;
  }

  void Coloured(int window, const std::string& text) {
    const std::vector<WinColourChange> changes = Changes(text.size());
    // Drawn in both runs, so that they go on with the same calls.
    Writing writing;
    writing.firstRoom = Below(2) == 0 ? 1 : 300;
    writing.step = size_t(1 + Below(40));
    writing.lookHalfway = Below(25) == 0;
    if (inPlace) {
      PrintInPlace(window, text, changes, writing);
    } else {
      int16_t error = 0;
      WinPrintColoured(window, text, changes.data(), changes.size(), error);
    }
    Look();
  }

  void Line() {
    std::string text = Words(Below(5) == 0 ? 100 + Below(100) : Below(70));
    if (Below(5) != 0) text += "\r\n";
    Coloured(1, text);
  }

  ScreenOutcome Run(unsigned seed, bool writeInPlace) {
    random.seed(seed);
    inPlace = writeInPlace;
    EXPECT_EQ(ResetLocalScreen(), 0);
    Door.CurrentWindow = 1;
    int16_t error = 0;
    int top = 0, bottom = 0;
    DefineMainWindow(top, bottom);
    // Window 2 at the bottom, or running on past the screen's last row
    // (whose prints are never held).
    WinDefine(2, 0, 24, 1, Below(4) == 0 ? 30 : 25, 80, error);
    WinLocate(1, top + Below(bottom - top + 1), 1 + Below(80), error);
    const int noticesBefore = VideoChangeCount();
    const int bellsBefore = VideoBellCount();
    for (int call = 0; call < 300; call++) {
      const int kind = Below(100);
      if (kind < 45) {
        Line();
      } else if (kind < 52) {
        Coloured(1, Unholdable());
      } else if (kind < 56) {
        Coloured(1, "");  // colour changes alone
      } else if (kind < 62) {
        Coloured(2, Words(Below(30)));
      } else if (kind < 72) {
        LocalColour(Below(32), Below(8));
      } else if (kind < 75) {
        WinPrint(1, Words(Below(40)) + "\r\n", error);
      } else if (kind < 78) {
        WinLocate(1, 1 + Below(25), 1 + Below(80), error);
      } else if (kind < 80) {
        WinClear(1, error);
      } else if (kind < 82) {
        VideoMemory();
      } else if (kind < 86) {
        const int lines = 50 + Below(150);
        for (int line = 0; line < lines; line++) Coloured(1, Words(Below(70)) + "\r\n");
      } else {
        Line();
      }
      Look();
    }
    return Outcome(noticesBefore, bellsBefore);
  }
};

TEST_F(InPlacePrintTest, ShowWhatPrintingAtOnceShows) {
  for (unsigned seed = 1; seed <= 150; seed++) {
    const ScreenOutcome atOnce = Run(seed, false);
    ExpectSameScreen(Run(seed, true), atOnce, "seed " + std::to_string(seed));
    if (HasFailure()) return;  // the first seed that differs is enough to read
  }
}

// Single prints whose road is known: held, or done at once (with what was
// held first). Each runs after "before\r\n" is held in window 1, and must
// leave the cells, cursor and attribute that WinPrintColoured leaves.
TEST_F(InPlacePrintTest, EachKindOfPrintShowsWhatWinPrintColouredShows) {
  struct Case {
    const char* what;
    int window;
    std::string text;
    std::vector<WinColourChange> changes;
    Writing writing;
    bool heldAfter;  // window 1's prints are still held after it
  };
  std::string longLine;
  while (longLine.size() <= 70000) longLine += "a long line with no end ";
  std::vector<WinColourChange> manyChanges;
  for (size_t i = 0; i < 20000; i++) manyChanges.push_back(WinColourChange{i / 2, uint8_t(i)});
  const Case cases[] = {
      {"a coloured line", 1, "one two three\r\n", {{0, 0x1E}, {4, 0x2F}, {15, 0x4A}}, {}, true},
      {"two lines", 1, "one\r\ntwo\r\n", {{3, 0x1E}, {5, 0x2F}}, {300, 1, false}, true},
      {"changes past the end", 1, "end", {{1, 0x1E}, {5, 0x2F}, {9, 0x3C}}, {}, true},
      {"a look halfway", 1, "looked at while written\r\n", {{2, 0x1E}, {20, 0x2F}}, {1, 3, true}, true},
      {"a line over 64 KB", 1, longLine, {{10, 0x1E}, {60000, 0x2F}}, {16, 4096, false}, false},
      {"more changes than are held", 1, std::string(10000, 'c'), manyChanges, {1, 512, false}, false},
      {"a tab", 1, "a\tb\r\n", {{2, 0x1E}}, {}, false},
      {"an escape sequence", 1, "\x1b[1;33mYellow\r\n", {{0, 0x1E}}, {}, false},
      {"colour changes alone", 1, "", {{0, 0x1E}, {0, 0x5B}}, {}, false},
      {"into the other window", 2, "status", {{0, 0x70}}, {}, false},
      {"into no window", 3, "lost", {{0, 0x70}}, {}, true},
  };
  for (const Case& c : cases) {
    ScreenOutcome outcomes[2];
    bool held = false;
    for (int way = 0; way < 2; way++) {
      ASSERT_EQ(ResetLocalScreen(), 0);
      Door.CurrentWindow = 1;
      Define(1, 1, 1, 23, 80);
      Define(2, 24, 1, 25, 80);
      Print(1, "before\r\n");
      ASSERT_TRUE(PrintsHeldFor(1));
      const int noticesBefore = VideoChangeCount();
      const int bellsBefore = VideoBellCount();
      if (way == 0) {
        int16_t error = 0;
        WinPrintColoured(c.window, c.text, c.changes.data(), c.changes.size(), error);
      } else {
        PrintInPlace(c.window, c.text, c.changes, c.writing);
        held = PrintsHeldFor(1);
      }
      // The print's own notices, before the look that does what is held.
      const int notices = VideoChangeCount() - noticesBefore;
      outcomes[way] = Outcome(noticesBefore, bellsBefore);
      outcomes[way].notices = notices;
    }
    EXPECT_EQ(held, c.heldAfter) << c.what;
    ExpectSameScreen(outcomes[1], outcomes[0], c.what);
  }
}

// A print held in place tells at once of the rows of its window's page
// that it may write, as a print held through WinPrintColoured does, and
// of no others: whatever checks rows for writes knows of it before it is
// done. Lines behind others held take the short way.
TEST_F(InPlacePrintTest, TellTheRowsTheyMayWriteWhenHeld) {
  struct Case {
    int page, top, bottom;
    uint32_t rows;  // the window's rows as bits of VideoRowsWritten
  };
  const Case cases[] = {
      {0, 1, 23, (1u << 23) - 1},
      {0, 5, 10, ((1u << 10) - 1) & ~((1u << 4) - 1)},
      {1, 3, 12, ((1u << 12) - 1) & ~((1u << 2) - 1)},
      {2, 25, 25, 1u << 24},
  };
  for (const Case& c : cases) {
    for (int way = 0; way < 2; way++) {
      ASSERT_EQ(ResetLocalScreen(), 0);
      int16_t error = -99;
      WinDefine(1, c.page, c.top, 1, c.bottom, 80, error);
      ASSERT_EQ(error, 0);
      Print(1, "before\r\n");
      ASSERT_TRUE(PrintsHeldFor(1));
      for (int line = 0; line < 3; line++) {
        for (int page = 0; page < VideoPages; page++) VideoTakeRowsWritten(page, VideoAllRows);
        const std::string text = "line " + std::to_string(line) + "\r\n";
        const std::vector<WinColourChange> changes = {{0, 0x1E}, {5, 0x2F}};
        if (way == 0) {
          WinPrintColoured(1, text, changes.data(), changes.size(), error);
        } else {
          PrintInPlace(1, text, changes, Writing{64, 64, false});
        }
        ASSERT_TRUE(PrintsHeldFor(1)) << "page " << c.page << ", rows " << c.top << " to " << c.bottom;
        for (int page = 0; page < VideoPages; page++) {
          EXPECT_EQ(VideoTakeRowsWritten(page, VideoAllRows), page == c.page ? c.rows : 0u)
              << (way == 0 ? "WinPrintColoured" : "in place") << ", line " << line << ", page " << c.page
              << ", rows " << c.top << " to " << c.bottom << ": page " << page;
        }
      }
    }
  }
}

// However many lines are written in place with nobody looking, only the
// last few windowfuls are kept.
TEST_F(InPlacePrintTest, KeepLittleOfALongRun) {
  Define(1, 1, 1, 23, 80);
  for (int line = 0; line < 20000; line++) {
    PrintInPlace(1, "line " + std::to_string(line) + "\r\n", {{0, uint8_t(line)}}, Writing{});
  }
  EXPECT_TRUE(PrintsHeldFor(1));
  EXPECT_LE(HeldPrintBytes(), 4u * (2 * 23) * (12 + sizeof(HeldChange)));  // four times the line ends kept
  EXPECT_EQ(Trimmed(22), "line 19999");
  EXPECT_EQ(Trimmed(1), "line 19978");
  EXPECT_EQ(AttributeAt(22, 1), uint8_t(19999));
  EXPECT_FALSE(PrintsHeldFor(1));
}
}  // namespace
