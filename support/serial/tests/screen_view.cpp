/*
 * Sets up the two local windows and reads text and attributes straight from video memory, counting
 * rows and columns from 1.
 */
#include "support/serial/tests/screen_view.h"

#include "doorlib/core/door_state.h"
#include "platform/video.h"
#include "support/screen/windows.h"

void ResetLocalScreen() {
  VideoReset();
  WinResetAll();
  Door.CurrentWindow = 1;
  int16_t error;
  WinDefine(1, 0, 1, 1, 23, 80, error);
  WinDefine(2, 0, 24, 1, 25, 80, error);
  WinOpen(1, error);
  WinOpen(2, error);
}

// A cell is two bytes, character then attribute: with 80 columns, row 2 column 1 starts at byte
// 160. Trailing NULs count as blanks.
std::string ScreenRow(int row) {
  std::string text;
  for (int column = 1; column <= VideoColumns; column++)
    text += static_cast<char>(VideoMemory()[2 * ((row - 1) * VideoColumns + column - 1)]);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

uint8_t ScreenAttribute(int row, int column) {
  return VideoMemory()[2 * ((row - 1) * VideoColumns + column - 1) + 1];
}

int ScreenFind(const std::string& text) {
  for (int row = 1; row <= VideoRows; row++)
    if (ScreenRow(row).find(text) != std::string::npos) return row;
  return 0;
}
