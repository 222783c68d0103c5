// Test help: the local screen as the sysop sees it, read from video memory.
#pragma once
#include <cstdint>
#include <string>

// Video memory cleared, both windows defined and open, window 1 current.
void ResetLocalScreen();
// Row 1 to 25 of page 0, without trailing blanks.
std::string ScreenRow(int row);
uint8_t ScreenAttribute(int row, int column);
// The row on which the text starts, or 0.
int ScreenFind(const std::string& text);
