// Rows written: each service marks the rows of its rectangle as cut to the
// screen, a hand-out of memory marks every row, and a take gives the rows
// asked for that were marked and clears only those.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/video.h"

namespace {
constexpr uint32_t Row(int row) { return 1u << row; }  // 0-based

// `service` is a plain function pointer, so the table's lambdas capture nothing and carry their
// arguments as literals. `rows` is expected on `page` alone; where it is 0, `page` does not
// matter.
struct ServiceCase {
  const char* what;
  void (*service)();
  int page;
  uint32_t rows;
};

const ServiceCase ServiceCases[] = {
    {"a clear of one row", [] { VideoClearRect(0, 23, 0, 23, 79, 0x07); }, 0, Row(23)},
    {"a clear of part of two rows", [] { VideoClearRect(2, 3, 10, 4, 20, 0x07); }, 2, Row(3) | Row(4)},
    {"a clear past the bottom", [] { VideoClearRect(1, 22, 0, 40, 79, 0x07); }, 1, Row(22) | Row(23) | Row(24)},
    {"a clear above the top", [] { VideoClearRect(0, -3, 0, 1, 79, 0x07); }, 0, Row(0) | Row(1)},
    {"an empty clear", [] { VideoClearRect(0, 5, 0, 4, 79, 0x07); }, 0, 0},
    {"a clear of no page", [] { VideoClearRect(4, 0, 0, 24, 79, 0x07); }, 0, 0},
    {"a scroll of the main window", [] { VideoScrollUp(0, 0, 0, 22, 79, 0x07); }, 0, VideoAllRows & ~(Row(23) | Row(24))},
    {"a held scroll of the status rows", [] { VideoScrollUpHeld(3, 23, 0, 24, 79, 0x07); }, 3, Row(23) | Row(24)},
    {"a held scroll of the whole screen", [] { VideoScrollUpHeld(0, 0, 0, 24, 79, 0x07); }, 0, VideoAllRows},
    {"a narrow scroll", [] { VideoScrollUpHeld(0, 5, 10, 7, 20, 0x07); }, 0, Row(5) | Row(6) | Row(7)},
};

TEST(VideoRowsWritten, EachServiceMarksTheRowsOfItsRectangle) {
  for (const ServiceCase& c : ServiceCases) {
    VideoReset();
    // VideoReset marks every row of every page; without these takes, those bits would hide what
    // the service itself marks.
    for (int page = 0; page < VideoPages; page++) VideoTakeRowsWritten(page, VideoAllRows);
    c.service();
    for (int page = 0; page < VideoPages; page++) {
      // Pages other than c.page must give 0, so a mark on the wrong page fails as surely as a
      // missing one.
      EXPECT_EQ(VideoTakeRowsWritten(page, VideoAllRows), page == c.page ? c.rows : 0u) << c.what << " page " << page;
    }
  }
}

TEST(VideoRowsWritten, ATakeClearsOnlyTheRowsAskedFor) {
  VideoReset();
  for (int page = 0; page < VideoPages; page++) VideoTakeRowsWritten(page, VideoAllRows);
  VideoClearRect(0, 10, 0, 24, 79, 0x07);
  // Rows 10 to 24 are marked now. Row 2 is asked for but was not written, so it must not come
  // back.
  EXPECT_EQ(VideoTakeRowsWritten(0, Row(23) | Row(24) | Row(2)), Row(23) | Row(24));
  EXPECT_EQ(VideoTakeRowsWritten(0, Row(23) | Row(24)), 0u);
  // What is left is rows 10 to 22: the first take cleared 23 and 24, and Row(10) - 1 is the mask
  // of rows 0 to 9.
  EXPECT_EQ(VideoTakeRowsWritten(0, VideoAllRows), VideoAllRows & ~(Row(23) | Row(24)) & ~(Row(10) - 1));
}

TEST(VideoRowsWritten, MemoryHandedOutAndAResetMarkEveryRow) {
  VideoReset();
  for (int page = 0; page < VideoPages; page++) EXPECT_EQ(VideoTakeRowsWritten(page, VideoAllRows), VideoAllRows);
  VideoMemory()[0] = 'x';
  // The takes above cleared every bit, so these come from the call of VideoMemory() alone. It
  // marks all the pages, as it cannot tell where its pointer will be written through.
  for (int page = 0; page < VideoPages; page++) EXPECT_EQ(VideoTakeRowsWritten(page, VideoAllRows), VideoAllRows);
  VideoRowCells(0, 24);  // a read of one row marks nothing
  EXPECT_EQ(VideoTakeRowsWritten(0, VideoAllRows), 0u);
}
}  // namespace
