// The window records and the operations that set them up: definition,
// mode, cursor, clearing, attribute, word wrap, tab width and the bell.
// Printing is in window_print.cpp, the ANSI interpreter in ansi_writer.cpp,
// the attribute arithmetic in windows.h.
#include "support/screen/windows.h"

#include "platform/video.h"
#include "support/screen/held_prints.h"
#include "support/screen/window_record.h"

LocalWindow Windows[2];
WindowSettings WinSettings;

namespace {
constexpr uint16_t MonochromeSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;
constexpr uint8_t EquipmentMonochrome = 0x30;  // bits 4 and 5 of the equipment byte
constexpr int CrtStatusRegister = 6;           // CRT controller base port + 6
constexpr int MaxPage = 3;

// The adapter, asked once: the first definition after start (or after the
// setting was put back to FFh) decides the segment for all later ones.
void FindVideoSegment() {
  if (WinSettings.videoSegment != 0xFF) return;
  if ((BiosEquipmentByte() & EquipmentMonochrome) == EquipmentMonochrome) {
    WinSettings.videoSegment = MonochromeSegment;
    WinSettings.noRetraceWait = true;
  } else {
    WinSettings.videoSegment = ColourSegment;
    WinSettings.noRetraceWait = BiosHasEgaOrVga();
  }
}
}  // namespace

void ClearWindow(LocalWindow& w) {
  VideoClearRect(w.page, w.top, w.left, w.bottom, w.right, w.attribute);
  w.cursorRow = w.top;
  w.cursorColumn = w.left;
  PlaceHardwareCursor(w);
  ComputeWriteOffset(w);
}

void WinDefine(int window, int page, int top, int left, int bottom, int right, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  w->page = uint8_t(page);
  w->top = uint8_t(top - 1);
  w->left = uint8_t(left - 1);
  w->bottom = uint8_t(bottom - 1);
  w->right = uint8_t(right - 1);
  w->columns = BiosScreenColumns();
  FindVideoSegment();
  w->videoSegment = WinSettings.videoSegment;
  w->retracePort = 0;
  if (w->videoSegment == MonochromeSegment) {
    w->page = 0;  // a monochrome adapter has one page
  } else if (!WinSettings.noRetraceWait) {
    w->retracePort = uint16_t(BiosCrtPort() + CrtStatusRegister);
  }
  SetRectangleVideo(*w);
  if (w->page > MaxPage) {
    error = -10;
    return;
  }
  w->pageOffset = uint16_t(w->page * VideoPageBytes);
  w->cursorRow = w->top;
  w->cursorColumn = w->left;
  PlaceHardwareCursor(*w);
  ComputeWriteOffset(*w);
}

void WinOpen(int window, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  w->mode = WindowMode::Ansi;
  w->escapeState = 0;
}

void WinPlain(int window, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  w->mode = WindowMode::Plain;
}

void WinSetVideoSegment(int window, uint16_t segment, int16_t& error) {
  if (!WindowRecord(window, error)) return;
  WinSettings.videoSegment = segment;
}

void WinGetCursor(int window, int& row, int& column, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  row = w->cursorRow + 1;
  column = w->cursorColumn + 1;
}

void WinLocate(int window, int row, int column, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  int r = row - 1, c = column - 1;
  if (r < w->top) r = w->top;
  else if (r > w->bottom) r = w->bottom;
  if (c < w->left) c = w->left;
  else if (c > w->right) c = w->right;
  w->cursorRow = uint8_t(r);
  w->cursorColumn = uint8_t(c);
  // The write offset follows at the next print (StartPrint works it out).
  PlaceHardwareCursor(*w);
}

bool WinCursorInPlace(int window) {
  // Held prints end, once done, with the hardware cursor on the window's
  // cursor, inside it.
  if (PrintsHeldFor(window)) return true;
  int16_t error = 0;
  const LocalWindow* w = WindowRecord(window, error);
  if (!w || w->top == UndefinedTop) return false;
  if (w->cursorRow < w->top || w->cursorRow > w->bottom || w->cursorColumn < w->left || w->cursorColumn > w->right)
    return false;
  return VideoCursorAt(w->page, w->cursorRow, w->cursorColumn);
}

void WinClear(int window, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  ClearWindow(*w);
}

void WinSetAttribute(int window, uint8_t attribute, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  w->attribute = attribute;
}

void WinSetWordWrap(int window, bool on, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  w->wordWrap = on;
}

void WinSetTabWidth(int window, int width, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  w->tabWidth = uint8_t(width);
}

void SetBellMode(int mode) { WinSettings.bellMode = uint8_t(mode); }

// There is no PC speaker here: mode 1's two tones become one ring of the
// terminal's bell, like mode 0. FFh (and any other mode) is silent.
void RingBell() {
  if (WinSettings.bellMode == 0 || WinSettings.bellMode == 1) VideoBell();
}

void WinResetAll() {
  DropHeldPrints();
  Windows[0] = LocalWindow{};
  Windows[1] = LocalWindow{};
  WinSettings = WindowSettings{};
}
