// The PC's text screen kept in memory: four pages of video memory, the
// BIOS data that describes the adapter, and the BIOS video services the
// windows use (scroll, clear, cursor, bell). The console draws page 0.
#include "platform/video.h"

#include <cstring>

#include "platform/console.h"
#include "platform/watch_service.h"

uint8_t VideoMemoryBytes[VideoBytes];
VideoHeldRows VideoHeld;
VideoChangeHold VideoChangesHeld;
uint32_t VideoRowsWritten[VideoPages] = {VideoAllRows, VideoAllRows, VideoAllRows, VideoAllRows};
void (*VideoHeldPrintsSettler)() = nullptr;
bool VideoCursorShown = true;

namespace {
uint8_t* const memory = VideoMemoryBytes;
// The colour adapter's equipment bits: 80 x 25 colour (bits 4-5 = 10b).
constexpr uint8_t ColourEquipment = 0x20;
uint8_t equipmentByte = ColourEquipment;
int cursorPage = 0, cursorRow = 0, cursorColumn = 0;
int bellCount = 0;
int changeCount = 0;

// The BIOS works on the 80 x 25 screen of a page: rectangles are cut to
// it, and one that is empty after the cut changes nothing.
bool ClipRectangle(int page, int& top, int& left, int& bottom, int& right) {
  if (page < 0 || page >= VideoPages) return false;
  if (top < 0) top = 0;
  if (left < 0) left = 0;
  if (bottom > VideoRows - 1) bottom = VideoRows - 1;
  if (right > VideoColumns - 1) right = VideoColumns - 1;
  return top <= bottom && left <= right;
}

uint8_t* Cell(int page, int row, int column) {
  return memory + page * VideoPageBytes + 2 * (row * VideoColumns + column);
}

// `count` blank cells in the fill attribute from `cell` on.
void FillCells(uint8_t* cell, int count, uint8_t fill) {
  // The blank cell as one 16-bit value, so that the loop stores many at once.
  const uint8_t blank[2] = {' ', fill};
  uint16_t pair;
  memcpy(&pair, blank, sizeof pair);
  for (int i = 0; i < count; i++, cell += 2) memcpy(cell, &pair, sizeof pair);
}

void FillRow(int page, int row, int left, int right, uint8_t fill) {
  FillCells(Cell(page, row, left), right - left + 1, fill);
}
}  // namespace

uint8_t BiosEquipmentByte() { return equipmentByte; }
uint16_t BiosScreenColumns() { return VideoColumns; }
uint16_t BiosCrtPort() { return 0x3D4; }
bool BiosHasEgaOrVga() { return true; }
void BiosSetEquipmentByte(uint8_t value) { equipmentByte = value; }

constexpr int RowBytes = 2 * VideoColumns;

void VideoSettleScrolls() {
  VideoSettlePrints();
  if (VideoHeld.rows == 0) return;
  // The first `rows` rows in memory are the last ones shown.
  uint8_t turned[VideoRows * RowBytes];
  uint8_t* start = memory + VideoHeld.start;
  size_t front = size_t(VideoHeld.rows * RowBytes);
  size_t rest = size_t(VideoHeld.bytes) - front;
  memcpy(turned, start, front);
  memmove(start, start + front, rest);
  memcpy(start + rest, turned, front);
  VideoHeld.rows = 0;
}

namespace {
// The first held scroll of a rectangle: every scroll of the one held before
// is done, and the scroll is held for this one.
[[gnu::noinline]] void HoldAnotherRectangle(const VideoHoldableRows& rows, uint8_t fill) {
  VideoSettleScrolls();
  VideoHeld.start = rows.start;
  VideoHeld.bytes = rows.bytes;
  VideoScrollUpHeldRows(rows, fill);
}
}  // namespace

VideoHoldableRows VideoHoldable(int page, int top, int left, int bottom, int right) {
  // Only a rectangle of whole rows that lies on the screen as given: the
  // rows of one cut to the screen (a window wider than the screen) run on
  // into the next row of memory, and the turn would split them.
  bool wholeRows = unsigned(page) < unsigned(VideoPages) && top >= 0 && top < bottom && bottom < VideoRows &&
                   left == 0 && right == VideoColumns - 1;
  if (!wholeRows) return VideoHoldableRows{};
  return VideoHoldableRows{page * VideoPageBytes + top * RowBytes, (bottom - top + 1) * RowBytes, page,
                           VideoRowBits(top, bottom)};
}

void VideoScrollUpHeld(int page, int top, int left, int bottom, int right, uint8_t fill) {
  VideoSettlePrints();
  const VideoHoldableRows rows = VideoHoldable(page, top, left, bottom, right);
  if (rows.bytes == 0) {
    VideoScrollUp(page, top, left, bottom, right, fill);
    return;
  }
  VideoScrollUpHeldRows(rows, fill);
}

void VideoScrollUpHeldRows(const VideoHoldableRows& rows, uint8_t fill) {
  const int bytes = rows.bytes;
  if (VideoHeld.start != rows.start || VideoHeld.bytes != bytes) {
    HoldAnotherRectangle(rows, fill);
    return;
  }
  // The top row shown goes out of the window and comes back blank as the
  // bottom one.
  const int blankRow = VideoHeld.rows * RowBytes;
  VideoHeld.rows = blankRow + RowBytes == bytes ? 0 : VideoHeld.rows + 1;
  FillCells(memory + rows.start + blankRow, VideoColumns, fill);
  VideoRowsWritten[rows.page] |= rows.rowBits;
  VideoChanged();
}

void VideoScrollUp(int page, int top, int left, int bottom, int right, uint8_t fill) {
  VideoSettleScrolls();
  if (!ClipRectangle(page, top, left, bottom, right)) return;
  VideoMarkRowsWritten(page, top, bottom);
  size_t width = size_t(2 * (right - left + 1));
  if (left == 0 && right == VideoColumns - 1) {
    // Whole rows lie one after the other: one move of the block below.
    memmove(Cell(page, top, 0), Cell(page, top + 1, 0), width * size_t(bottom - top));
  } else {
    for (int row = top; row < bottom; row++) memmove(Cell(page, row, left), Cell(page, row + 1, left), width);
  }
  FillRow(page, bottom, left, right, fill);
  VideoChanged();
}

void VideoClearRect(int page, int top, int left, int bottom, int right, uint8_t fill) {
  VideoSettleScrolls();
  if (!ClipRectangle(page, top, left, bottom, right)) return;
  VideoMarkRowsWritten(page, top, bottom);
  for (int row = top; row <= bottom; row++) FillRow(page, row, left, right, fill);
  VideoChanged();
}

// A cursor set where it is, or shown as it is, changes nothing to tell:
// the status lines put it back after every printed line.
void VideoSetCursor(int page, int row, int column) {
  VideoSettlePrints();
  if (page == cursorPage && row == cursorRow && column == cursorColumn) return;
  cursorPage = page;
  cursorRow = row;
  cursorColumn = column;
  VideoChanged();
}

void VideoGetCursor(int& page, int& row, int& column) {
  VideoSettlePrints();
  page = cursorPage;
  row = cursorRow;
  column = cursorColumn;
}

bool VideoCursorAt(int page, int row, int column) {
  VideoSettlePrints();
  return page == cursorPage && row == cursorRow && column == cursorColumn;
}

void VideoShowCursor(bool visible) {
  if (visible == VideoCursorShown) return;
  VideoCursorShown = visible;
  VideoChanged();
}


void VideoBell() {
  bellCount++;
  ConsoleBell();
}

int VideoBellCount() { return bellCount; }

void VideoTellChanged() {
  changeCount++;
  ConsoleRefreshSoon();
  WatchServiceScreenChanged();
}

int VideoChangeCount() { return changeCount; }

void VideoReset() {
  VideoSettlePrints();
  VideoHeld = VideoHeldRows{};
  VideoMarkAllRowsWritten();
  for (int i = 0; i < VideoBytes; i += 2) {
    memory[i] = ' ';
    memory[i + 1] = 0x07;
  }
  equipmentByte = ColourEquipment;
  cursorPage = cursorRow = cursorColumn = 0;
  VideoCursorShown = true;
  VideoChangesHeld = VideoChangeHold{};
}
