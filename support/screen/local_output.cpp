// The door library's four wrappers on the window in Door.CurrentWindow.
// They look at the window's error codes themselves and show none of them.
#include "support/screen/local_output.h"

#include "doorlib/core/door_state.h"
#include "support/screen/held_prints.h"
#include "support/screen/window_record.h"
#include "support/screen/windows.h"

void LocalLocate(int row, int column) {
  int16_t error = 0;
  WinLocate(Door.CurrentWindow, row, column, error);
}

void LocalPadTo(int column) {
  int row = 0, cursorColumn = 0;
  LocalGetCursor(row, cursorColumn);
  int count = column - cursorColumn;
  if (count < 0) count = 0;
  LocalPrint(std::string(size_t(count), ' '), 0);
}

// WinSetAttribute on the record itself: every coloured line sets one. The
// window's held prints (held_prints.h) take it at their end instead.
void LocalColour(int foreground, int background) {
  int16_t error = 0;
  LocalWindow* w = WindowRecordAsHeld(Door.CurrentWindow, error);
  if (!w) return;
  const uint8_t attribute = MakeAttribute(foreground, background);
  if (!HoldColour(Door.CurrentWindow, attribute)) w->attribute = attribute;
}

void LocalPrint(const std::string& text, int lineEnd) {
  int16_t error = 0;
  if (lineEnd != 1) {
    WinPrint(Door.CurrentWindow, text, error);
    return;
  }
  // One print of the text with its line end, in a buffer kept from call to
  // call (nothing that a print does prints again).
  static std::string withLineEnd;
  withLineEnd.assign(text);
  withLineEnd += "\r\n";
  WinPrint(Door.CurrentWindow, withLineEnd, error);
}


void LocalGetCursor(int& row, int& column) {
  int16_t error = 0;
  row = 0;
  column = 0;
  WinGetCursor(Door.CurrentWindow, row, column, error);
}
