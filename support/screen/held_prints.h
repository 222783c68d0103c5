// Prints held back from video memory until someone looks. A door that
// prints fast (a long file, a screenful of colours) prints far more lines
// into its window than anyone can see: the console redraws every few
// milliseconds and a watcher gets a screen a few dozen times a second.
// The plain prints of one window (text, line ends and colour changes
// only) are therefore kept as they come, and done only when anyone reads
// video memory or the cursor, uses a video service or any other window
// call (VideoSettlePrints, which the window records' lookup calls too).
// What they then show is exactly what printing each at once would have
// shown. Lines that have scrolled out of the window before that are never
// drawn: once the held text has many more line ends than the window has
// rows, its front is dropped, and what is held stays small.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/screen/in_place_print.h"
#include "support/screen/window_record.h"
#include "support/screen/windows.h"

// Holds a print of text into a window (its record w) with its colour
// changes (WinPrintColoured's), and gives true, when it is one that can
// be held: into the window whose prints are held, or any when none are;
// a window defined and inside the screen of a page that exists, not inside an escape sequence;
// text of ordinary characters and CR LF pairs only. Otherwise every held
// print is done first and it gives false: the print is the caller's to do.
bool HoldPrint(int window, const LocalWindow& w, std::string_view text, const WinColourChange* changes,
               size_t count);
// The window whose prints are held (1 or 2), 0 while none are: kept by
// held_prints.cpp, here so that the check below is in line.
extern int HeldPrintsWindow;
// Whether prints are held for the window.
inline bool PrintsHeldFor(int window) { return HeldPrintsWindow == window; }
// The window's attribute from here on, when its prints are held (they take
// it as a change at their end): true. False when they are not, and the
// record is the caller's to set.
bool HoldColour(int window, uint8_t attribute);
// Does every held print, as printed at once, giving no notice of its own:
// each gave one when it was held.
void SettleHeldPrints();
// Tests: how many bytes the held text and colour changes take, and
// forgetting them unprinted.
size_t HeldPrintBytes();
void DropHeldPrints();
