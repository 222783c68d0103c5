// Windows as the door sets them up, and reading the cells back: bytes in,
// cells out. Rows and columns here are 1-based screen positions.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/video.h"
#include "support/screen/windows.h"

// Colour sequences the tests send, named.
const std::string RESET = "\x1b[0m";
const std::string BOLD_YELLOW = "\x1b[1;33;40m";
const std::string BLACK_ON_WHITE = "\x1b[30;47m";
const std::string BOLD_INVERSE = "\x1b[1;7m";
const std::string CLEAR_WINDOW = "\x1b[2J";

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Prints into a window and expects error 0.
  void Print(int window, const std::string& text);
  int16_t PrintCode(int window, const std::string& text);
  void Define(int window, int top, int left, int bottom, int right);
  void Locate(int window, int row, int column);
  void Attribute(int window, uint8_t attribute);
  // The characters of a row from a column on, on page 0 unless given.
  std::string Row(int row, int column = 1, int length = 80, int page = 0);
  // A row without its trailing blanks.
  std::string Trimmed(int row, int page = 0);
  uint8_t AttributeAt(int row, int column, int page = 0);
  // The cursor of a window, as "row,column".
  std::string Cursor(int window);
  std::string HardwareCursor();
  // Fills a row with a character in an attribute, straight into memory.
  void Fill(int row, char c, uint8_t attribute);
};
