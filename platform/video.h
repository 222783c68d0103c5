// Text-mode video memory and the BIOS video services, kept in memory: four
// pages of 80 x 25 cells at page offsets of 4096 bytes, two bytes a cell
// (character, attribute). The local windows write here; the console mirrors
// page 0 onto the sysop's terminal.
#pragma once
#include <cstdint>

constexpr int VideoColumns = 80;
constexpr int VideoRows = 25;
constexpr int VideoPageBytes = 4096;
constexpr int VideoPages = 4;
constexpr int VideoBytes = VideoPages * VideoPageBytes;

// The bytes of video memory. The segment (B000h or B800h) names the same
// memory; there is one adapter. Whoever reads or writes them through
// VideoMemory() finds every scroll done (see VideoScrollUpHeld).
extern uint8_t VideoMemoryBytes[VideoBytes];

// A scroll of whole screen rows held back: rows top to bottom of a page
// lie in memory turned up by `rows` rows (the row shown at top + i is kept
// at top + (i + rows) % height), so that a scroll moves no cells. Only one
// rectangle is held at a time; rows == 0 means none.
struct VideoHeldRows {
  int start = 0;   // byte offset of the rectangle's first row
  int bytes = 0;   // of the whole rectangle
  int rows = 0;    // the turn, in rows
};
extern VideoHeldRows VideoHeld;
// Puts the held rows back in their order: memory as if every scroll had
// moved its cells.
void VideoSettleScrolls();

// Rows that may have been written since their reader last asked: a bit
// per screen row of each page (bit 0 the top row). Every video service
// and every window print sets the bits of the rows it may write, and
// every hand-out of VideoMemory(), which may be written through, sets them
// all. The reader that keeps a copy of some rows to see whether anyone
// wrote over them (the status lines) takes their bits and compares its
// copy only when one was set.
extern uint32_t VideoRowsWritten[VideoPages];
constexpr uint32_t VideoAllRows = (1u << VideoRows) - 1;

inline void VideoMarkAllRowsWritten() {
  for (uint32_t& rows : VideoRowsWritten) rows = VideoAllRows;
}

// The bits of rows top to bottom, both on the screen (0 <= top, bottom < VideoRows).
inline uint32_t VideoRowBits(int top, int bottom) {
  return (VideoAllRows >> (VideoRows - 1 - bottom)) & ~((1u << top) - 1);
}

// The bits VideoMarkRowsWritten sets for rows top to bottom of a page:
// none for a page that does not exist or rows that are none after the cut.
inline uint32_t VideoRowBitsOnPage(int page, int top, int bottom) {
  if (page < 0 || page >= VideoPages) return 0;
  if (top < 0) top = 0;
  if (bottom > VideoRows - 1) bottom = VideoRows - 1;
  if (top > bottom) return 0;
  return VideoRowBits(top, bottom);
}

// Rows top to bottom (0-based, inclusive, cut to the screen) of a page.
inline void VideoMarkRowsWritten(int page, int top, int bottom) {
  const uint32_t rows = VideoRowBitsOnPage(page, top, bottom);
  if (rows != 0) VideoRowsWritten[page] |= rows;
}

// Which of the rows given as bits may have been written since the last
// take of them; their bits are cleared.
inline uint32_t VideoTakeRowsWritten(int page, uint32_t rows) {
  const uint32_t written = VideoRowsWritten[page] & rows;
  VideoRowsWritten[page] &= ~rows;
  return written;
}

// Prints held back by the windows (support/screen/held_prints.h): while
// some are, this does them, and every reader of video memory or the
// cursor and every video service has it called first (VideoSettlePrints),
// so that nobody ever sees a screen without them. nullptr while none are
// held.
extern void (*VideoHeldPrintsSettler)();
inline void VideoSettlePrints() {
  if (VideoHeldPrintsSettler != nullptr) VideoHeldPrintsSettler();
}

inline uint8_t* VideoMemory() {
  VideoSettlePrints();
  if (VideoHeld.rows != 0) VideoSettleScrolls();
  VideoMarkAllRowsWritten();
  return VideoMemoryBytes;
}

// The cells of one row of a page (0-based), as VideoMemory() would give
// them: the held rows are put back in order only when the row is one of
// them, so that reading rows outside a window that scrolls costs nothing.
// Good until the next video service or print.
inline const uint8_t* VideoRowCells(int page, int row) {
  VideoSettlePrints();
  int offset = page * VideoPageBytes + row * 2 * VideoColumns;
  if (VideoHeld.rows != 0 && unsigned(offset - VideoHeld.start) < unsigned(VideoHeld.bytes)) VideoSettleScrolls();
  return VideoMemoryBytes + offset;
}

// Where the cell at a byte offset of settled memory lies now. The windows
// write through this, a row at a time (a turned row is whole in memory).
inline int VideoHeldOffset(int offset) {
  if (VideoHeld.rows == 0) return offset;
  unsigned within = unsigned(offset - VideoHeld.start);
  if (within >= unsigned(VideoHeld.bytes)) return offset;
  constexpr int RowBytes = 2 * VideoColumns;
  int moved = int(within) + VideoHeld.rows * RowBytes;
  if (moved >= VideoHeld.bytes) moved -= VideoHeld.bytes;
  return VideoHeld.start + moved;
}

// BIOS data area: the equipment byte (bits 4 and 5 both set means a
// monochrome adapter; this machine reports colour, 80 x 25), the screen
// columns (80) and the CRT controller's base port (3D4h).
uint8_t BiosEquipmentByte();
uint16_t BiosScreenColumns();
uint16_t BiosCrtPort();
// The EGA/VGA query: true, so no retrace waiting is ever needed.
bool BiosHasEgaOrVga();
// Tests may pretend to be a monochrome adapter.
void BiosSetEquipmentByte(uint8_t value);

// BIOS video services on a rectangle given 0-based and inclusive.
void VideoScrollUp(int page, int top, int left, int bottom, int right, uint8_t fill);
// VideoScrollUp, but a rectangle of whole rows inside the screen is only
// turned (VideoHeldRows) until someone asks for the memory: the caller
// then writes and reads its cells at VideoHeldOffset, in VideoMemoryBytes.
void VideoScrollUpHeld(int page, int top, int left, int bottom, int right, uint8_t fill);
// A rectangle worked out once for the scrolls of it that are held: where
// its rows lie in memory and their bits in VideoRowsWritten. bytes is 0
// when VideoScrollUpHeld would not hold it.
struct VideoHoldableRows {
  int start = 0;
  int bytes = 0;
  int page = 0;
  uint32_t rowBits = 0;
};
VideoHoldableRows VideoHoldable(int page, int top, int left, int bottom, int right);
// VideoScrollUpHeld of a rectangle VideoHoldable gave with bytes != 0.
void VideoScrollUpHeldRows(const VideoHoldableRows& rows, uint8_t fill);
void VideoClearRect(int page, int top, int left, int bottom, int right, uint8_t fill);
// The cursor's notice (VideoChanged) is given only when it moves or is
// shown or hidden.
void VideoSetCursor(int page, int row, int column);
void VideoGetCursor(int& page, int& row, int& column);
// Whether the cursor stands at that cell of that page.
bool VideoCursorAt(int page, int row, int column);
void VideoShowCursor(bool visible);
// Whether the cursor is shown (VideoShowCursor); read in place, as every
// printed line's status check asks.
extern bool VideoCursorShown;
inline bool VideoCursorVisible() { return VideoCursorShown; }
// The bell: the terminal's bell on the sysop's console. Counted for tests.
void VideoBell();
int VideoBellCount();

// Marks video memory changed; the console redraws at most every few
// milliseconds while output runs, and always before a wait, and the
// watchers (watch_service.h) get the screen within a thirtieth of a second.
// While held (the windows hold it for the length of a print), the notices
// of the video services are gathered into one, given when the last hold
// is let go: the console and the watchers are told once per print, never
// in the middle of one. The hold and a notice while held are in line: a
// print and its scrolls make several.
struct VideoChangeHold {
  int count = 0;         // holds not yet let go
  bool changed = false;  // a notice was gathered
};
extern VideoChangeHold VideoChangesHeld;
// The notice itself: the console and the watchers are told.
void VideoTellChanged();
inline void VideoChanged() {
  if (VideoChangesHeld.count > 0) {
    VideoChangesHeld.changed = true;
    return;
  }
  VideoTellChanged();
}
inline void VideoHoldChanges() { VideoChangesHeld.count++; }
inline void VideoReleaseChanges() {
  if (VideoChangesHeld.count > 0) VideoChangesHeld.count--;
  if (VideoChangesHeld.count == 0 && VideoChangesHeld.changed) {
    VideoChangesHeld.changed = false;
    VideoTellChanged();
  }
}
// The notices given (held ones once, when let go). Counted for tests.
int VideoChangeCount();

// Tests: blank video memory (blanks in 07h), the colour adapter, the
// cursor home and visible. The bell count is kept.
void VideoReset();
