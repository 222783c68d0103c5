// @X colour codes rendered as ANSI sequences for the caller and attributes
// for the local window.
#pragma once
#include <string>

void RenderLine(const std::string& text);
std::string VisibleText(const std::string& text);
std::string ColourCode(int foreground, int background);
std::string AnsiColour(int foreground, int background);
