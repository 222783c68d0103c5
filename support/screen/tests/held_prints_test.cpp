// Held prints against prints done at once: the same random calls run
// twice, once with a look at the screen after every call (so that nothing
// stays held) and once with a look only at the end (so that long runs of
// lines are held and their fronts dropped). Both must end with the same
// cells, cursors, attributes and notices, and every cursor check on the
// way must have given the same answer.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "doorlib/core/door_state.h"
#include "support/screen/held_prints.h"
#include "support/screen/local_output.h"
#include "support/screen/tests/random_screen.h"
#include "support/screen/tests/screen_fixture.h"
#include "support/screen/window_record.h"
#include "tests/support/local_screen.h"

namespace {
class HeldPrintsTest : public RandomScreenTest {
 protected:
  bool lookEachTime = false;
  bool fewChanges = false;
  // In the run that looks each time, a look after every call.
  void Look() {
    if (lookEachTime) VideoMemory();
  }

  std::vector<WinColourChange> Changes(size_t length) {
    // In some runs lines seldom change colour: the colour a line starts in
    // then decides the cells of many lines after it.
    std::vector<WinColourChange> changes(Below(fewChanges ? 20 : 1) == 0 ? size_t(Below(6)) : 0);
    for (WinColourChange& change : changes) {
      change.at = size_t(Below(int(length) + 4));  // some past the end
      change.attribute = uint8_t(Below(256));
    }
    std::sort(changes.begin(), changes.end(),
              [](const WinColourChange& a, const WinColourChange& b) { return a.at < b.at; });
    return changes;
  }

  void ColouredLine(bool lineEnd) {
    std::string text = Words(Below(5) == 0 ? 100 + Below(100) : Below(70));
    if (lineEnd) text += "\r\n";
    std::vector<WinColourChange> changes = Changes(text.size());
    int16_t error = 0;
    WinPrintColoured(1, text, changes.data(), changes.size(), error);
    Look();
  }

  // Text that cannot be held: a control character other than a CR LF pair,
  // or an escape sequence.
  std::string Unholdable() {
    const char* const texts[] = {"a\tb", "ab\bc", "x\ny", "\r", "\n", "bell\a", "\x1b[1;33mYellow\x1b[0m",
                                 "\x1b[2J", "\x1b[s\x1b[5;10Hthere\x1b[u", "form\f"};
    return texts[Below(10)];
  }

  ScreenOutcome Run(unsigned seed, bool looks) {
    random.seed(seed);
    lookEachTime = looks;
    fewChanges = Below(3) == 0;
    EXPECT_EQ(ResetLocalScreen(), 0);
    Door.CurrentWindow = 1;
    int16_t error = 0;
    int top = 0, bottom = 0;
    DefineMainWindow(top, bottom);
    WinDefine(2, 0, 24, 1, 25, 80, error);
    WinLocate(1, top + Below(bottom - top + 1), 1 + Below(80), error);
    const int noticesBefore = VideoChangeCount();
    const int bellsBefore = VideoBellCount();
    std::string cursorChecks;
    for (int call = 0; call < 300; call++) {
      const int kind = Below(100);
      if (kind < 40) {
        ColouredLine(Below(5) != 0);
      } else if (kind < 50) {
        WinPrint(1, Below(3) == 0 ? std::string("\r\n") : Words(Below(90)) + "\r\n", error);
      } else if (kind < 65) {
        if (!fewChanges || Below(10) == 0) LocalColour(Below(32), Below(8));
      } else if (kind < 70) {
        WinPrint(1, Unholdable(), error);
      } else if (kind < 75) {
        cursorChecks += WinCursorInPlace(1) ? '1' : '0';
      } else if (kind < 78) {
        WinLocate(1, 1 + Below(25), 1 + Below(80), error);
      } else if (kind < 80) {
        WinClear(1, error);
      } else if (kind < 83) {
        WinPrint(2, Words(Below(30)), error);
      } else if (kind < 85) {
        WinSetAttribute(1, uint8_t(Below(256)), error);
      } else if (kind < 88) {
        // A burst, long enough for the held front to be dropped.
        const int lines = 50 + Below(150);
        for (int line = 0; line < lines; line++) ColouredLine(true);
      } else {
        ColouredLine(false);
      }
      Look();
    }
    ScreenOutcome outcome = Outcome(noticesBefore, bellsBefore);
    outcome.cursorChecks = cursorChecks;
    return outcome;
  }
};

TEST_F(HeldPrintsTest, ShowWhatPrintingAtOnceShows) {
  for (unsigned seed = 1; seed <= 200; seed++) {
    const ScreenOutcome atOnce = Run(seed, true);
    ExpectSameScreen(Run(seed, false), atOnce, "seed " + std::to_string(seed));
    if (HasFailure()) return;  // the first seed that differs is enough to read
  }
}

// However many lines a door prints with nobody looking, only the last few
// windowfuls are kept; a look then shows the last lines.
TEST_F(HeldPrintsTest, KeepLittleOfALongRun) {
  Define(1, 1, 1, 23, 80);
  for (int line = 0; line < 20000; line++) Print(1, "line " + std::to_string(line) + "\r\n");
  EXPECT_TRUE(PrintsHeldFor(1));
  EXPECT_LE(HeldPrintBytes(), 8u * 23 * 12);
  EXPECT_EQ(Trimmed(22), "line 19999");
  EXPECT_EQ(Trimmed(1), "line 19978");
  EXPECT_FALSE(PrintsHeldFor(1));
}

// A door that sets colours over and over without printing, or prints
// lines of nothing but colour codes, holds little for them.
TEST_F(HeldPrintsTest, KeepLittleForColoursAlone) {
  Define(1, 1, 1, 23, 80);
  Door.CurrentWindow = 1;
  Print(1, "x");
  for (int i = 0; i < 100000; i++) LocalColour(i % 16, i % 8);
  EXPECT_TRUE(PrintsHeldFor(1));
  EXPECT_LT(HeldPrintBytes(), 64u);
  // 5,000 changes before the a and 5,000 before the b of each print.
  std::vector<WinColourChange> codes(10000);
  for (size_t i = 0; i < codes.size(); i++) codes[i] = WinColourChange{i < 5000 ? 0u : 1u, uint8_t(i)};
  int16_t error = 0;
  size_t mostHeld = 0;
  for (int line = 0; line < 10; line++) {
    WinPrintColoured(1, "ab", codes.data(), codes.size(), error);
    mostHeld = std::max(mostHeld, HeldPrintBytes());
  }
  EXPECT_GT(mostHeld, 0u);
  EXPECT_LE(mostHeld, 160u * 1024);
  Print(1, "\r\n");
  EXPECT_EQ(Trimmed(1), "xabababababababababab");
  EXPECT_EQ(AttributeAt(1, 1), 0x07);
  for (int column = 2; column <= 20; column += 2) {
    EXPECT_EQ(AttributeAt(1, column), uint8_t(4999)) << column;
    EXPECT_EQ(AttributeAt(1, column + 1), uint8_t(9999)) << column;
  }
}

// The console and the watchers hear of a held print at once, as of one
// done; the look that does it tells them nothing more.
TEST_F(HeldPrintsTest, GiveTheirNoticeWhenHeld) {
  Define(1, 1, 1, 23, 80);
  const int before = VideoChangeCount();
  Print(1, "held\r\n");
  EXPECT_TRUE(PrintsHeldFor(1));
  EXPECT_EQ(VideoChangeCount(), before + 1);
  EXPECT_EQ(Trimmed(1), "held");
  EXPECT_EQ(VideoChangeCount(), before + 1);
}

// A print that cannot be held, or one into the other window, does what is
// held first, so that the screen keeps the order of the prints.
TEST_F(HeldPrintsTest, OtherPrintsComeAfterThem) {
  Define(1, 1, 1, 23, 80);
  Define(2, 24, 1, 25, 80);
  Print(1, "first\r\n");
  Print(2, "status");
  EXPECT_FALSE(PrintsHeldFor(1));
  Print(1, "second");
  Print(1, "\b\bND\r\n");
  EXPECT_FALSE(PrintsHeldFor(1));
  EXPECT_EQ(Trimmed(1), "first");
  EXPECT_EQ(Trimmed(2), "secoND");
  EXPECT_EQ(Trimmed(24), "status");
}

// A line longer than what is held at most is printed at once.
TEST_F(HeldPrintsTest, AVeryLongLineIsPrintedAtOnce) {
  Define(1, 1, 1, 23, 80);
  Print(1, std::string(100001, 'x'));
  EXPECT_FALSE(PrintsHeldFor(1));
  EXPECT_EQ(Trimmed(22), std::string(80, 'x'));
  EXPECT_EQ(Trimmed(23), "x");
}
}  // namespace
