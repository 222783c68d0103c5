// Held scrolls: whatever rectangle is scrolled, and whatever is written at
// the held places between the scrolls, video memory as read afterwards is
// the memory of scrolls that moved their cells. Rows read one at a time
// outside the held rows leave them held.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/video.h"

namespace {
struct Rectangle {
  const char* what;
  int page, top, left, bottom, right;
  bool holdable;  // whole rows on the screen, more than one
};

const Rectangle Rectangles[] = {
    {"the main window", 0, 0, 0, 22, 79, true},     {"the whole screen", 0, 0, 0, 24, 79, true},
    {"two rows on page 3", 3, 23, 0, 24, 79, true}, {"one row", 0, 5, 0, 5, 79, false},
    {"a narrow window", 0, 2, 10, 12, 40, false},   {"past the bottom", 1, 20, 0, 30, 79, false},
    {"past the right", 0, 3, 0, 9, 90, false},      {"no page 4", 4, 0, 0, 5, 79, false},
};

// A page of different cells, so that every misplaced row shows.
void FillMemory() {
  VideoReset();
  uint8_t* memory = VideoMemory();
  for (int i = 0; i < VideoBytes; i++) memory[i] = uint8_t(i * 7 + i / 160);
}

// Scrolls the rectangle `count` times, with a fill for each, and after
// each scroll writes a mark into the bottom row's first cell; held or not.
// Memory is not looked at.
// With `rows`, the held scrolls go through VideoScrollUpHeldRows.
void ScrollAndMark(const Rectangle& r, int count, bool held, const VideoHoldableRows* rows = nullptr) {
  FillMemory();
  for (int i = 0; i < count; i++) {
    uint8_t fill = uint8_t(0x10 + i);
    if (held && rows) VideoScrollUpHeldRows(*rows, fill);
    else if (held) VideoScrollUpHeld(r.page, r.top, r.left, r.bottom, r.right, fill);
    else VideoScrollUp(r.page, r.top, r.left, r.bottom, r.right, fill);
    int mark = r.page * VideoPageBytes + 2 * (r.bottom * VideoColumns + r.left);
    if (r.page < VideoPages && r.bottom < VideoRows && r.left < VideoColumns) {
      if (held) VideoMemoryBytes[VideoHeldOffset(mark)] = uint8_t('A' + i);
      else VideoMemory()[mark] = uint8_t('A' + i);
    }
  }
}

std::vector<uint8_t> Memory() { return std::vector<uint8_t>(VideoMemory(), VideoMemory() + VideoBytes); }

TEST(VideoHeld, MemoryAsReadIsThatOfScrollsThatMoveTheirCells) {
  for (const Rectangle& r : Rectangles) {
    // Fewer scrolls than rows, as many, and more.
    for (int count : {1, 3, r.bottom - r.top + 1, 2 * (r.bottom - r.top + 1) + 1}) {
      ScrollAndMark(r, count, false);
      std::vector<uint8_t> moved = Memory();
      ScrollAndMark(r, count, true);
      EXPECT_TRUE(Memory() == moved) << r.what << ", " << count << " scrolls";
    }
  }
}

TEST(VideoHeld, TheHoldableRowsOfARectangleScrollAsItDoes) {
  for (const Rectangle& r : Rectangles) {
    const VideoHoldableRows rows = VideoHoldable(r.page, r.top, r.left, r.bottom, r.right);
    EXPECT_EQ(rows.bytes != 0, r.holdable) << r.what;
    if (rows.bytes == 0) continue;
    for (int count : {1, r.bottom - r.top + 1, 2 * (r.bottom - r.top + 1) + 1}) {
      ScrollAndMark(r, count, false);
      std::vector<uint8_t> moved = Memory();
      ScrollAndMark(r, count, true, &rows);
      EXPECT_TRUE(Memory() == moved) << r.what << ", " << count << " scrolls";
    }
    // The rows marked written are those of the scroll that moves its cells.
    uint32_t marked[2];
    for (int held = 0; held < 2; held++) {
      FillMemory();
      VideoTakeRowsWritten(r.page, VideoAllRows);
      if (held) VideoScrollUpHeldRows(rows, 0x17);
      else VideoScrollUp(r.page, r.top, r.left, r.bottom, r.right, 0x17);
      marked[held] = VideoTakeRowsWritten(r.page, VideoAllRows);
    }
    EXPECT_EQ(marked[1], marked[0]) << r.what;
    EXPECT_NE(marked[1], 0u) << r.what;
  }
}

TEST(VideoHeld, ScrollsOfTwoRectanglesInTurn) {
  const Rectangle& main = Rectangles[0];
  const Rectangle& status = Rectangles[2];
  std::vector<uint8_t> pictures[2];
  for (int held = 0; held < 2; held++) {
    FillMemory();
    for (int i = 0; i < 7; i++) {
      const Rectangle& r = i % 3 == 2 ? status : main;
      if (held) VideoScrollUpHeld(r.page, r.top, r.left, r.bottom, r.right, uint8_t(i));
      else VideoScrollUp(r.page, r.top, r.left, r.bottom, r.right, uint8_t(i));
    }
    pictures[held] = Memory();
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST(VideoHeld, ARowOutsideTheHeldRowsIsReadWithoutPuttingThemBack) {
  ScrollAndMark(Rectangles[0], 4, false);
  std::vector<uint8_t> moved = Memory();
  ScrollAndMark(Rectangles[0], 4, true);
  // Rows 24 and 25 of page 0, and a row of page 1.
  for (int row : {23, 24}) {
    EXPECT_EQ(memcmp(VideoRowCells(0, row), moved.data() + 2 * VideoColumns * row, 2 * VideoColumns), 0) << row;
    EXPECT_EQ(VideoHeld.rows, 4) << row;
  }
  EXPECT_EQ(memcmp(VideoRowCells(1, 3), moved.data() + VideoPageBytes + 6 * VideoColumns, 2 * VideoColumns), 0);
  EXPECT_EQ(VideoHeld.rows, 4);
  // A held row puts them back.
  EXPECT_NE(memcmp(VideoMemoryBytes, moved.data(), 2 * VideoColumns * VideoRows), 0);
  EXPECT_EQ(memcmp(VideoRowCells(0, 22), moved.data() + 2 * VideoColumns * 22, 2 * VideoColumns), 0);
  EXPECT_EQ(VideoHeld.rows, 0);
  EXPECT_EQ(memcmp(VideoMemoryBytes, moved.data(), VideoBytes), 0);
}
}  // namespace
