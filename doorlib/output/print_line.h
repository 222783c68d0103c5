// The output pipeline: every line shown goes through PrintLine.
#pragma once
#include <string>

// Prints text to the caller and to the local main window: colour (0 to 15,
// or KeepColour) first, then the text with its @X codes and @macros, a bell
// when beep is 1, and newLines line ends (0: the next output goes on behind
// the text, as after a prompt). It checks the time limit and the carrier,
// either of which may end the call through CloseDoor.
void PrintLine(const std::string& text, int beep, int newLines, int colour);
// count line ends on both screens; counted for Output.PageMode's pauses.
void NewLines(int count);
void Beep();
// The next PrintLine starts where text (without its codes) is centred on
// 80 columns; call it with the same text just before.
void CentreNext(const std::string& text);
// Erases the current line on both screens and puts the cursor at its start.
void EraseLine();
