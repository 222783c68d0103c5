// Test help: the local screen as start-up sets it up, and read back from
// video memory as the sysop sees it. Rows and columns are 1-based.
#pragma once
#include <cstdint>
#include <string>

// Video memory blank (blanks in 07h), both windows defined and opened as
// start-up defines them (window 1 on rows 1 to 23, window 2 on rows 24 and
// 25, columns 1 to 80 of page 0), window 1 current. Gives 0, or the first
// error code a window operation gave.
int16_t ResetLocalScreen();
// Row 1 to 25 of page 0, without trailing blanks.
std::string ScreenRow(int row);
uint8_t ScreenAttribute(int row, int column);
// The first row that holds the text, or 0.
int ScreenFind(const std::string& text);
