// What the console and the watchers hear of the windows: one notice per
// print, given at its end, however many scrolls and cursor moves the print
// made; none for a print that changed nothing, nor for a cursor set where
// it is.
#include <functional>

#include "support/screen/tests/screen_fixture.h"

namespace {
struct NoticeCase {
  const char* what;
  std::function<void()> action;
  int notices;
};

TEST_F(ScreenTest, APrintGivesOneNoticeAtItsEnd) {
  // Window 1 is rows 1 to 23 with word wrap, the cursor on its bottom row,
  // so that a long line wraps a word and scrolls, and its line end scrolls
  // again.
  const std::string longLine = std::string(76, 'x') + " wrapped";
  const WinColourChange changes[] = {{10, 0x1E}, {77, 0x0C}};
  const WinColourChange atStart[] = {{0, 0x1E}, {0, 0x0C}};
  const NoticeCase cases[] = {
      {"a line that wraps and scrolls", [&] { Print(1, longLine + "\r\n"); }, 1},
      {"the same line in colour",
       [&] {
         int16_t error = 0;
         WinPrintColoured(1, longLine + "\r\n", changes, 2, error);
       },
       1},
      {"a form feed and text", [&] { Print(1, "ab\fcd"); }, 1},
      {"an empty print", [&] { Print(1, ""); }, 0},
      {"colour changes without text",
       [&] {
         int16_t error = 0;
         WinPrintColoured(1, "", atStart, 2, error);
       },
       0},
      {"two prints under one outer hold",
       [&] {
         VideoHoldChanges();
         Print(1, "one\r\n");
         Print(2, "two");
         VideoReleaseChanges();
       },
       1},
      {"a move of the cursor", [&] { Locate(1, 5, 5); }, 1},
      {"a move of the cursor to where it is", [&] { Locate(1, 23, 1); }, 0},
      {"the same place on another page", [&] { VideoSetCursor(1, 22, 0); }, 1},
      {"the cursor shown as it is", [&] { VideoShowCursor(true); }, 0},
      {"the cursor hidden and shown", [&] {
         VideoShowCursor(false);
         VideoShowCursor(true);
       }, 2},
  };
  for (const NoticeCase& c : cases) {
    ASSERT_NO_FATAL_FAILURE(SetUp());
    int16_t error = 0;
    WinSetWordWrap(1, true, error);
    Locate(1, 23, 1);
    int before = VideoChangeCount();
    c.action();
    EXPECT_EQ(VideoChangeCount() - before, c.notices) << c.what;
  }
}

TEST_F(ScreenTest, NoticesHeldByAnOuterHoldComeWhenTheLastIsLetGo) {
  int before = VideoChangeCount();
  VideoHoldChanges();
  VideoHoldChanges();
  Print(1, "held");
  VideoReleaseChanges();
  EXPECT_EQ(VideoChangeCount(), before);
  VideoReleaseChanges();
  EXPECT_EQ(VideoChangeCount(), before + 1);
  VideoReleaseChanges();  // one release too many changes nothing
  Print(1, "free");
  EXPECT_EQ(VideoChangeCount(), before + 2);
}
}  // namespace
