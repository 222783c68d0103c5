// @X colour codes rendered as ANSI sequences for the caller and attributes
// for the local window.
#pragma once
#include <string>

#include "platform/clock.h"

// Renders the line on both screens; the caller's bytes have gone to the
// port when it returns.
void RenderLine(const std::string& text);
// PrintLine's form: the caller's bytes join the output held for the caller
// (doorlib/core/held_output.h), which goes out with the next lines, before
// the door's next wait, or sooner (see there).
void RenderLineHeld(const std::string& text);
// The same with the status lines' minute from a reading the caller has
// made (PrintLine's one a line).
void RenderLineHeld(const std::string& text, const ClockReading& now);
std::string VisibleText(const std::string& text);
std::string ColourCode(int foreground, int background);
// ColourCode's bytes without a copy; valid until the next call.
const std::string& ColourCodeRef(int foreground, int background);
std::string AnsiColour(int foreground, int background);
