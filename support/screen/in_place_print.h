// A print written in place: its text and colour changes go straight into
// the buffers of the held prints (held_prints.h), behind what they hold,
// so that a print that is then held is not copied a second time. The
// printed line's renderer writes each line's local part this way.
//
// Between the start of one and its end nothing may print into a window or
// set a window's colour (a look, which does what is held, may come).
#pragma once
#include <cstddef>
#include <cstdint>

// A colour change as the held prints keep it: from the character at `at`
// of the held text's buffer on, the window's attribute is `attribute`.
struct HeldChange {
  uint32_t at;
  uint8_t attribute;
};

// Where a print being written in place goes: its text from
// text + textStart on, its changes from changes + changesStart on, each
// at a place counted from `text` (the buffer's start, not the print's).
struct InPlacePrint {
  int window = 0;
  char* text = nullptr;
  size_t textStart = 0, textRoom = 0;  // textRoom: the buffer's length
  HeldChange* changes = nullptr;
  size_t changesStart = 0, changesRoom = 0;
};

// Starts a print into the window, with room for textMore bytes and
// changesMore changes.
void BeginInPlacePrint(int window, size_t textMore, size_t changesMore, InPlacePrint& print);
// Room for `more` bytes (changes) behind the `written` ones the print has;
// the buffer may move, and the print's pointers with it.
void InPlaceTextRoom(InPlacePrint& print, size_t written, size_t more);
void InPlaceChangesRoom(InPlacePrint& print, size_t written, size_t more);
// Ends the print, of textSize bytes and changeCount changes: held when it
// can be (HoldPrint's rules), or else done as WinPrintColoured would, with
// what is held done first.
void EndInPlacePrint(const InPlacePrint& print, size_t textSize, size_t changeCount);
