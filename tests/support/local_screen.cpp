/*
 * Builds the two-window screen through the window calls, then reads it straight from video memory,
 * so checks see what was really drawn.
 */
#include "tests/support/local_screen.h"

#include "doorlib/core/door_state.h"
#include "platform/video.h"
#include "support/screen/windows.h"

int16_t ResetLocalScreen() {
  VideoReset();
  WinResetAll();
  Door.CurrentWindow = 1;
  int16_t errors[4] = {};
  WinDefine(1, 0, 1, 1, 23, 80, errors[0]);
  WinOpen(1, errors[1]);
  WinDefine(2, 0, 24, 1, 25, 80, errors[2]);
  WinOpen(2, errors[3]);
  // All four calls have run by now; the first error in call order wins.
  for (int16_t error : errors)
    if (error != 0) return error;
  return 0;
}

std::string ScreenRow(int row) {
  std::string text;
  for (int column = 1; column <= VideoColumns; column++)
    text += static_cast<char>(VideoMemory()[2 * ((row - 1) * VideoColumns + column - 1)]);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

uint8_t ScreenAttribute(int row, int column) {
  // A cell is a character byte, then its attribute: with 80 columns, row 2, column 1 has them at
  // 160 and 161.
  return VideoMemory()[2 * ((row - 1) * VideoColumns + column - 1) + 1];
}

int ScreenFind(const std::string& text) {
  for (int row = 1; row <= VideoRows; row++)
    if (ScreenRow(row).find(text) != std::string::npos) return row;
  return 0;
}
