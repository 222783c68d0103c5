// What the screen tests that run a random mix of window calls two ways
// share: the random words and windows of a seed, and the whole screen a
// run leaves, compared between the two ways.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/screen/tests/screen_fixture.h"
#include "support/screen/window_record.h"

// The screen a run leaves: every cell, both windows' cursors and the
// hardware one, both windows' attributes, the change notices and bells
// given on the way.
struct ScreenOutcome {
  std::vector<uint8_t> memory;
  std::string cursors;
  uint8_t attributes[2] = {};
  int notices = 0;
  int bells = 0;
  std::string cursorChecks;  // WinCursorInPlace's answers on the way, where a test takes them
};

class RandomScreenTest : public ScreenTest {
 protected:
  std::mt19937 random;
  int Below(int n) { return int(random() % unsigned(n)); }

  // Words and blanks, long enough to wrap now and then.
  std::string Words(int length) {
    std::string text;
    while (int(text.size()) < length) {
      if (!text.empty()) text += Below(4) == 0 ? "  " : " ";
      int word = 1 + Below(Below(5) == 0 ? 40 : 9);
      for (int i = 0; i < word; i++) text += char('a' + Below(26));
    }
    text.resize(size_t(length));
    return text;
  }

  // The main window, window 1: mostly the whole width (its scrolls held),
  // rows of any height down to one, now and then a narrow one; open or
  // not, wrapping words or not. Gives its top and bottom rows.
  void DefineMainWindow(int& top, int& bottom) {
    int16_t error = 0;
    top = 1 + Below(20);
    bottom = top + Below(24 - top);
    const bool narrow = Below(6) == 0;
    WinDefine(1, 0, top, narrow ? 1 + Below(10) : 1, bottom, narrow ? 60 + Below(21) : 80, error);
    if (Below(3) != 0) WinOpen(1, error);
    WinSetWordWrap(1, Below(2) == 0, error);
  }

  // The screen as the run leaves it, with the notices and bells given
  // since the counts taken at its start.
  ScreenOutcome Outcome(int noticesBefore, int bellsBefore) {
    ScreenOutcome outcome;
    const uint8_t* memory = VideoMemory();
    outcome.memory.assign(memory, memory + VideoBytes);
    outcome.cursors = Cursor(1) + " " + Cursor(2) + " " + HardwareCursor();
    outcome.attributes[0] = Windows[0].attribute;
    outcome.attributes[1] = Windows[1].attribute;
    outcome.notices = VideoChangeCount() - noticesBefore;
    outcome.bells = VideoBellCount() - bellsBefore;
    return outcome;
  }
};

// what names the run in the failures ("seed 12", a case's name).
inline void ExpectSameScreen(const ScreenOutcome& got, const ScreenOutcome& want, const std::string& what) {
  EXPECT_EQ(got.cursors, want.cursors) << what;
  EXPECT_EQ(got.attributes[0], want.attributes[0]) << what;
  EXPECT_EQ(got.attributes[1], want.attributes[1]) << what;
  EXPECT_EQ(got.notices, want.notices) << what;
  EXPECT_EQ(got.bells, want.bells) << what;
  EXPECT_EQ(got.cursorChecks, want.cursorChecks) << what;
  EXPECT_TRUE(got.memory == want.memory) << what;
}
