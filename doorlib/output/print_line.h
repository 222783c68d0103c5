// The output pipeline: every line shown goes through PrintLine.
#pragma once
#include <string>

void PrintLine(const std::string& text, int beep, int newLines, int colour);
void NewLines(int count);
void Beep();
void CentreNext(const std::string& text);
void EraseLine();
