// The two window records and the settings both windows share. Only the
// files of this folder (the windows and the door's wrappers on them) use
// them; everyone else passes a window number. Rows and columns in a
// record are 0-based screen coordinates.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/video.h"
#include "support/screen/windows.h"

enum class WindowMode : uint8_t { Plain, Ansi };

constexpr int EscapeParameterCount = 10;
constexpr uint8_t UndefinedTop = 0xFF;

struct LocalWindow {
  WindowMode mode = WindowMode::Plain;
  uint8_t page = 0;
  uint16_t pageOffset = 0;
  uint8_t top = UndefinedTop, left = 0, bottom = 0, right = 0;
  uint8_t cursorRow = 0, cursorColumn = 0;
  uint16_t videoSegment = 0;
  uint16_t writeOffset = 0;
  // The CGA's status port; 0 means never wait for the retrace. Kept for the
  // record only: the in-memory screen never shows snow, so nothing waits.
  uint16_t retracePort = 0;
  uint16_t columns = 0;
  bool wordWrap = false;
  uint8_t attribute = 0x07;
  uint8_t tabWidth = 8;
  uint8_t escapeState = 0;  // 0 normal, 1 after ESC, 2 inside ESC [
  uint16_t escapeParameters[EscapeParameterCount] = {};
  uint8_t parameterIndex = 0;
  uint8_t savedRow = 0, savedColumn = 0;
  // Worked out from the rectangle and page when the window is defined
  // (SetRectangleVideo), for what every print and scroll tells video: the
  // window lies inside the screen (WindowInsideScreen), the rows of its
  // page that a print may write (VideoMarkRowsWritten's bits), and its rows
  // as a scroll holds them.
  bool insideScreen = false;
  uint32_t printRows = 0;
  VideoHoldableRows heldRows;
};

// Windows[0] is window 1, Windows[1] window 2.
extern LocalWindow Windows[2];

struct WindowSettings {
  uint16_t videoSegment = 0xFF;  // FFh: find the adapter at the next definition
  bool noRetraceWait = true;
  uint8_t bellMode = 0;          // 0 terminal bell, 1 the two tones, FFh silent
};
extern WindowSettings WinSettings;

// The record of a window number, or nullptr (error -1) when it is not 1 or
// 2, as it stands: prints held back (held_prints.h) not yet in it. Only the
// calls that know of held prints (a print, the colour of the current
// window, the cursor check) look at a record this way.
inline LocalWindow* WindowRecordAsHeld(int window, int16_t& error) {
  if (window != 1 && window != 2) {
    error = -1;
    return nullptr;
  }
  error = 0;
  return &Windows[window - 1];
}

// The record of a window number with every held print done in it, or
// nullptr (error -1) when it is not 1 or 2.
inline LocalWindow* WindowRecord(int window, int16_t& error) {
  VideoSettlePrints();
  return WindowRecordAsHeld(window, error);
}

// Cell and cursor helpers shared by the printing code and the ANSI writer.
// The cell ones are small and run for every character, so they live here.
// An offset is where the cell lies now, with held scrolls (video.h): the
// cells of a row lie one after the other from it, to the screen's edge.
inline int CellOffset(const LocalWindow& w, int row, int column) {
  return VideoHeldOffset(w.pageOffset + 2 * (row * w.columns + column));
}

// A window inside the screen (and so inside its page): its rows never run
// on into the next row of memory. The others print with every scroll done.
inline bool WindowInsideScreen(const LocalWindow& w) {
  return w.bottom < VideoRows && w.right < VideoColumns && w.columns == VideoColumns;
}

inline void SetRectangleVideo(LocalWindow& w) {
  w.insideScreen = WindowInsideScreen(w);
  w.printRows = VideoRowBitsOnPage(w.page, w.top, w.bottom);
  w.heldRows = VideoHoldable(w.page, w.top, w.left, w.bottom, w.right);
}

inline void ComputeWriteOffset(LocalWindow& w) {
  w.writeOffset = uint16_t(CellOffset(w, w.cursorRow, w.cursorColumn));
}

// Cells outside the 16 KB of video memory (a rectangle defined larger than
// the screen on page 3) are neither written nor read.
inline bool CellInMemory(int offset) { return offset >= 0 && offset + 1 < VideoBytes; }

inline void WriteCell(LocalWindow&, int offset, uint8_t character, uint8_t attribute) {
  if (!CellInMemory(offset)) return;
  VideoMemoryBytes[offset] = character;
  VideoMemoryBytes[offset + 1] = attribute;
}

inline uint8_t ReadCharacter(const LocalWindow&, int offset) {
  return CellInMemory(offset) ? VideoMemoryBytes[offset] : 0;
}

inline uint8_t ReadAttribute(const LocalWindow&, int offset) {
  return CellInMemory(offset) ? VideoMemoryBytes[offset + 1] : 0;
}

inline void PlaceHardwareCursor(const LocalWindow& w) { VideoSetCursor(w.page, w.cursorRow, w.cursorColumn); }
void LineFeed(LocalWindow& w);
void ClearWindow(LocalWindow& w);
// Writes one character as a cell at the cursor and applies the end-of-line
// rule (the plain writer; the ANSI writer hands it the characters it shows).
void WritePlainCharacter(LocalWindow& w, uint8_t character);
// The ANSI writer: takes the character into an escape sequence or shows it.
void WriteAnsiCharacter(LocalWindow& w, uint8_t character);
void RingBell();
// A print done now into the window's cells, the attribute set at each
// change: WinPrint's and WinPrintColoured's, and that of held text
// (held_prints.h). Its notice is held or given by the caller.
void PrintTextNow(LocalWindow& w, std::string_view text, const WinColourChange* changes, size_t count);
