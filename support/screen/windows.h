// The two local screen windows, written straight into video memory, each
// with its own ANSI interpreter. Window 1 is the main window (rows 1 to
// 23), window 2 the status window (rows 24 and 25). Rows and columns given
// and returned are 1-based and absolute. Error codes: 0 done, -1 window not
// 1 or 2, -10 page above 3, -11 window never defined.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void WinDefine(int window, int page, int top, int left, int bottom, int right, int16_t& error);
void WinOpen(int window, int16_t& error);
void WinPlain(int window, int16_t& error);
void WinSetVideoSegment(int window, uint16_t segment, int16_t& error);
void WinPrint(int window, const std::string& text, int16_t& error);
// From text[at] on the window's attribute is `attribute` (changes in the
// order of the text; several at one place apply in turn).
struct WinColourChange {
  size_t at;
  uint8_t attribute;
};
// WinPrint of the text with WinSetAttribute at each change: the same cells,
// cursor and attribute as printing the parts and setting the attributes
// one call at a time.
void WinPrintColoured(int window, std::string_view text, const WinColourChange* changes, size_t count,
                      int16_t& error);
void WinGetCursor(int window, int& row, int& column, int16_t& error);
void WinLocate(int window, int row, int column, int16_t& error);
// Whether WinLocate at the window's own cursor would change nothing: the
// window is defined, its cursor lies inside it, and the hardware cursor
// stands there, on the window's page.
bool WinCursorInPlace(int window);
void WinClear(int window, int16_t& error);
void WinSetAttribute(int window, uint8_t attribute, int16_t& error);
void WinSetWordWrap(int window, bool on, int16_t& error);
void WinSetTabWidth(int window, int width, int16_t& error);
void SetBellMode(int mode);
// The attribute of a colour pair; a foreground above 15 blinks (the
// background's bit 3). Inline: the colour codes of a line make one each.
constexpr uint8_t MakeAttribute(int foreground, int background) {
  if (foreground > 15) {
    foreground -= 16;
    background += 8;
  }
  return uint8_t((background * 16 + foreground) & 0xFF);
}
inline void MakeAttribute(uint8_t& attribute, int foreground, int background) {
  attribute = MakeAttribute(foreground, background);
}

// Tests: both window records and the library-wide settings back to their
// start values.
void WinResetAll();
