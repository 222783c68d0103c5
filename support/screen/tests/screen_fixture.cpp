/*
 * Drives the windows through calls that report an error code, and reads the results back from
 * video memory. Setup resets the screen first; the cell readers and Fill share one helper for byte
 * offsets. A failed ASSERT here ends only the helper, not the test that called it.
 */
#include "support/screen/tests/screen_fixture.h"

#include "tests/support/local_screen.h"

namespace {
int CellOffset(int page, int row, int column) {
  // A cell is a character byte, then its attribute: with 80 columns, row 2, column 3 of page 0 is
  // at 2 * (80 + 2) = 164.
  return page * VideoPageBytes + 2 * ((row - 1) * VideoColumns + (column - 1));
}
}  // namespace

void ScreenTest::SetUp() { ASSERT_EQ(ResetLocalScreen(), 0); }

void ScreenTest::Print(int window, const std::string& text) { ASSERT_EQ(PrintCode(window, text), 0); }

int16_t ScreenTest::PrintCode(int window, const std::string& text) {
  // Not 0, so a call that never sets error can't pass for a success.
  int16_t error = -99;
  WinPrint(window, text, error);
  return error;
}

void ScreenTest::Define(int window, int top, int left, int bottom, int right) {
  int16_t error = -99;
  WinDefine(window, 0, top, left, bottom, right, error);
  ASSERT_EQ(error, 0);
}

void ScreenTest::Locate(int window, int row, int column) {
  int16_t error = -99;
  WinLocate(window, row, column, error);
  ASSERT_EQ(error, 0);
}

void ScreenTest::Attribute(int window, uint8_t attribute) {
  int16_t error = -99;
  WinSetAttribute(window, attribute, error);
  ASSERT_EQ(error, 0);
}

std::string ScreenTest::Row(int row, int column, int length, int page) {
  std::string text;
  // Stops at the last column: 10 characters asked from column 78 of 80 give 3.
  for (int c = column; c < column + length && c <= VideoColumns; c++)
    text += char(VideoMemory()[CellOffset(page, row, c)]);
  return text;
}

std::string ScreenTest::Trimmed(int row, int page) {
  std::string text = Row(row, 1, 80, page);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

uint8_t ScreenTest::AttributeAt(int row, int column, int page) {
  return VideoMemory()[CellOffset(page, row, column) + 1];
}

std::string ScreenTest::Cursor(int window) {
  int row = 0, column = 0;
  int16_t error = -99;
  WinGetCursor(window, row, column, error);
  // EXPECT, since ASSERT can't stand in a function that returns a value.
  EXPECT_EQ(error, 0);
  return std::to_string(row) + "," + std::to_string(column);
}

std::string ScreenTest::HardwareCursor() {
  int page = 0, row = 0, column = 0;
  VideoGetCursor(page, row, column);
  // Rows and columns come 0-based and are made 1-based like Cursor's; the page stays as given.
  return std::to_string(page) + ":" + std::to_string(row + 1) + "," + std::to_string(column + 1);
}

void ScreenTest::Fill(int row, char c, uint8_t attribute) {
  for (int column = 1; column <= VideoColumns; column++) {
    VideoMemory()[CellOffset(0, row, column)] = uint8_t(c);
    VideoMemory()[CellOffset(0, row, column) + 1] = attribute;
  }
}
