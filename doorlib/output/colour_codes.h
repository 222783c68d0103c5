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
// made (PrintLine's one a line). localLineEnd, when given, is asked once
// the line is rendered (its macros run, the carrier tested) whether the
// local window's line end comes next; if so, the line's local text ends
// with CR LF in the same print, and the call gives true (the caller's
// line end is the caller's to hold). It only answers: the line's local
// text is being written in place meanwhile (in_place_print.h), and
// nothing may print into a window or set its colour.
bool RenderLineHeld(const std::string& text, const ClockReading& now, bool (*localLineEnd)());
std::string VisibleText(const std::string& text);
std::string ColourCode(int foreground, int background);
// ColourCode's bytes without a copy; valid until the next call.
const std::string& ColourCodeRef(int foreground, int background);
// What ColourCode does besides giving the caller's bytes: the local
// window's colours and the current colours become these (false, and
// nothing changes, for KeepColour).
bool UseColours(int foreground, int background);
// ColourCodeRef of a colour (not KeepColour) for a text that starts with
// an @X colour code with both digits, whose local colour takes the place
// of any set just before it: all but the local window's colour, which the
// caller sets (LocalColour) or leaves to the text. nullptr, and nothing
// done, for any other text.
const std::string* ColourCodeRefBeforeOwn(const std::string& text, int foreground, int background);
std::string AnsiColour(int foreground, int background);
