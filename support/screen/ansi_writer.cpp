// The ANSI writer of a window: ESC [ parameters final. The escape state
// lives in the window record, so a sequence split across two prints goes
// on where it stopped. Each final character has its own small function.
#include <algorithm>

#include "platform/video.h"
#include "support/screen/window_record.h"

namespace {
constexpr uint8_t Esc = 0x1B;

// One parameter of the sequence, 0 (or never given) counting as the default.
int Parameter(const LocalWindow& w, int index, int zeroMeans) {
  int value = w.escapeParameters[index];
  return value == 0 ? zeroMeans : value;
}

// The parameter that digits last went to, 0 counting as 1.
int Count(const LocalWindow& w) { return Parameter(w, w.parameterIndex, 1); }

void CursorMoved(LocalWindow& w, int row, int column) {
  w.cursorRow = uint8_t(row);
  w.cursorColumn = uint8_t(column);
  PlaceHardwareCursor(w);
  ComputeWriteOffset(w);
}

bool CursorUp(LocalWindow& w) {
  CursorMoved(w, std::max(w.cursorRow - Count(w), int(w.top)), w.cursorColumn);
  return true;
}

bool CursorDown(LocalWindow& w) {
  CursorMoved(w, std::min(w.cursorRow + Count(w), int(w.bottom)), w.cursorColumn);
  return true;
}

bool CursorRight(LocalWindow& w) {
  CursorMoved(w, w.cursorRow, std::min(w.cursorColumn + Count(w), int(w.right)));
  return true;
}

bool CursorLeft(LocalWindow& w) {
  CursorMoved(w, w.cursorRow, std::max(w.cursorColumn - Count(w), int(w.left)));
  return true;
}

void MoveInsideWindow(LocalWindow& w, int row, int column) {
  if (row < w.top) row = w.top;
  else if (row > w.bottom) row = w.bottom;
  if (column < w.left) column = w.left;
  else if (column > w.right) column = w.right;
  CursorMoved(w, row, column);
}

// Row and column are the screen's, kept inside the window.
bool CursorPosition(LocalWindow& w) {
  MoveInsideWindow(w, Parameter(w, 0, 1) - 1, Parameter(w, 1, 1) - 1);
  return true;
}

bool SaveCursor(LocalWindow& w) {
  w.savedRow = w.cursorRow;
  w.savedColumn = w.cursorColumn;
  return true;
}

// The saved place is kept inside the window too: nothing may have been
// saved yet (the record starts with the screen's top left corner, outside
// the status window) or the window was defined anew since.
bool RestoreCursor(LocalWindow& w) {
  MoveInsideWindow(w, w.savedRow, w.savedColumn);
  return true;
}

// Only ESC [ 2 J is known; ESC [ J and ESC [ 0 J show their J.
bool EraseDisplay(LocalWindow& w) {
  if (w.escapeParameters[w.parameterIndex] != 2) return false;
  ClearWindow(w);
  return true;
}

bool EraseLine(LocalWindow& w) {
  for (int column = w.cursorColumn; column <= w.right; column++)
    WriteCell(w, CellOffset(w, w.cursorRow, column), ' ', w.attribute);
  return true;
}

bool SetMode(LocalWindow& w) {
  if (w.escapeParameters[w.parameterIndex] == 7) w.wordWrap = true;
  return true;
}

bool ResetMode(LocalWindow& w) {
  w.wordWrap = false;
  return true;
}

// ANSI colour order (red first) to PC colour order (blue first).
constexpr uint8_t AnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ApplyGraphicRendition(uint8_t& attribute, int parameter) {
  if (parameter == 0) attribute = 0x07;
  else if (parameter == 1) attribute |= 0x08;
  else if (parameter == 2) attribute &= uint8_t(~0x08);
  else if (parameter == 4) attribute = uint8_t((attribute & 0xF8) | 0x01);
  else if (parameter == 5) attribute |= 0x80;
  else if (parameter == 7)
    attribute = uint8_t((attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute & 0x70) >> 4));
  else if (parameter == 8) attribute = 0x00;
  else if (parameter >= 30 && parameter <= 37) attribute = uint8_t((attribute & 0xF8) | AnsiToPc[parameter - 30]);
  else if (parameter >= 40 && parameter <= 47) attribute = uint8_t((attribute & 0x8F) | AnsiToPc[parameter - 40] << 4);
}

bool SelectGraphicRendition(LocalWindow& w) {
  for (int i = 0; i <= w.parameterIndex; i++) ApplyGraphicRendition(w.attribute, w.escapeParameters[i]);
  return true;
}

// A final's function gives false when it does not take the sequence; the
// final character is then shown as an ordinary character.
struct EscapeFinal {
  char final;
  bool (*action)(LocalWindow&);
};
const EscapeFinal escapeFinals[] = {
    {'A', CursorUp},       {'B', CursorDown},    {'C', CursorRight},   {'D', CursorLeft},
    {'H', CursorPosition}, {'f', CursorPosition}, {'s', SaveCursor},   {'u', RestoreCursor},
    {'J', EraseDisplay},   {'K', EraseLine},      {'h', SetMode},      {'l', ResetMode},
    {'m', SelectGraphicRendition},
};

void StartSequence(LocalWindow& w) {
  w.escapeState = 1;
  w.parameterIndex = 0;
  for (uint16_t& parameter : w.escapeParameters) parameter = 0;
}

void EndSequence(LocalWindow& w, uint8_t final) {
  w.escapeState = 0;
  for (const EscapeFinal& entry : escapeFinals) {
    if (entry.final == char(final)) {
      if (entry.action(w)) return;
      break;
    }
  }
  WritePlainCharacter(w, final);
}
}  // namespace

void WriteAnsiCharacter(LocalWindow& w, uint8_t character) {
  if (w.escapeState == 0) {
    if (character == Esc) StartSequence(w);
    else WritePlainCharacter(w, character);
  } else if (w.escapeState == 1) {
    if (character == '[') {
      w.escapeState = 2;
    } else {
      w.escapeState = 0;  // the ESC is lost, the character shown
      WritePlainCharacter(w, character);
    }
  } else if (character == '=') {
    // ignored, as in ESC [ = 7 h
  } else if (character == ';') {
    if (w.parameterIndex < EscapeParameterCount - 1) w.parameterIndex++;
  } else if (character >= '0' && character <= '9') {
    uint16_t& parameter = w.escapeParameters[w.parameterIndex];
    parameter = uint16_t(parameter * 10 + (character - '0'));  // 16 bits, wraps
  } else {
    EndSequence(w, character);
  }
}
