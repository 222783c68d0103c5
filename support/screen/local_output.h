// The door library's wrappers on the window named by Door.CurrentWindow.
// They ignore every error code.
#pragma once
#include <string>

#include "support/screen/windows.h"

void LocalLocate(int row, int column);
void LocalPadTo(int column);
void LocalColour(int foreground, int background);  // foreground 16..31 blinks
void LocalPrint(const std::string& text, int lineEnd);  // lineEnd 1 appends CR LF
// The cursor of the current window, 1-based.
void LocalGetCursor(int& row, int& column);
