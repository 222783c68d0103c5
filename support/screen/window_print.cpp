// Printing into a window: the control characters, the plain writer, the
// end-of-line rule with word wrap, and scrolling within the window's own
// rectangle.
#include <algorithm>
#include <cstdint>

#include "platform/video.h"
#include "support/screen/cell_runs.h"
#include "support/screen/held_prints.h"
#include "support/screen/window_record.h"
#include "support/screen/windows.h"

namespace {
constexpr uint8_t Bel = 7, Bs = 8, Tab = 9, Lf = 10, Ff = 12, Cr = 13;
constexpr uint8_t Blank = ' ';

void CarriageReturn(LocalWindow& w) { w.cursorColumn = w.left; }

void Backspace(LocalWindow& w) {
  if (w.cursorColumn > w.left) w.cursorColumn--;
}

// Tab stops lie every tab-width columns counted from the window's left
// column (with the main window at column 1 these are the screen's columns
// 1, 9, 17, ...). A TAB moves to the next stop right of the cursor; a tab
// width of 0 counts as 1, so a TAB always moves. Nothing is written.
void TabRight(LocalWindow& w) {
  int width = w.tabWidth ? w.tabWidth : 1;
  int offset = w.cursorColumn - w.left;
  if (offset < 0) offset = 0;
  int next = w.left + (offset / width + 1) * width;
  if (next > w.right) {
    w.cursorColumn = w.left;
    LineFeed(w);
  } else {
    w.cursorColumn = uint8_t(next);
  }
}

void NewLineAtLeft(LocalWindow& w) {
  w.cursorColumn = w.left;
  LineFeed(w);
  ComputeWriteOffset(w);
}

// The unfinished word at the right edge goes to the next line whole. The
// look-back covers (right - left) cells from the one just written, so a
// word as wide as the window is broken at the edge instead.
//
// The word's cells are taken before the line feed. When the window scrolls,
// they are then blanked where they scrolled to only if that row still lies
// inside the window: in a one-row window the word's old row scrolled away,
// and the row above belongs to someone else.
void EndOfLine(LocalWindow& w, uint8_t written, int writtenColumn) {
  if (!w.wordWrap || written == Blank) {
    NewLineAtLeft(w);
    return;
  }
  int row = w.cursorRow;
  int blankColumn = -1;
  for (int i = 0; i < w.right - w.left; i++) {
    int column = writtenColumn - i;
    if (column < 0) break;
    if (ReadCharacter(w, CellOffset(w, row, column)) == Blank) {
      blankColumn = column;
      break;
    }
  }
  if (blankColumn < 0) {
    NewLineAtLeft(w);
    return;
  }
  int count = writtenColumn - blankColumn;
  uint8_t characters[256], attributes[256];
  for (int i = 0; i < count; i++) {
    int offset = CellOffset(w, row, blankColumn + 1 + i);
    characters[i] = ReadCharacter(w, offset);
    attributes[i] = ReadAttribute(w, offset);
  }
  bool scrolls = row >= w.bottom;
  LineFeed(w);
  int sourceRow = scrolls ? row - 1 : row;
  for (int i = 0; i < count; i++)
    WriteCell(w, CellOffset(w, w.cursorRow, w.left + i), characters[i], attributes[i]);
  if (sourceRow >= w.top) {
    for (int i = 0; i < count; i++)
      WriteCell(w, CellOffset(w, sourceRow, blankColumn + 1 + i), Blank, w.attribute);
  }
  w.cursorColumn = uint8_t(w.left + count);
  ComputeWriteOffset(w);
  PlaceHardwareCursor(w);
}
}  // namespace

void LineFeed(LocalWindow& w) {
  if (w.cursorRow < w.bottom) {
    w.cursorRow++;
  } else if (w.heldRows.bytes != 0) {
    VideoScrollUpHeldRows(w.heldRows, w.attribute);
  } else {
    VideoScrollUpHeld(w.page, w.top, w.left, w.bottom, w.right, w.attribute);
  }
}

void WritePlainCharacter(LocalWindow& w, uint8_t character) {
  WriteCell(w, w.writeOffset, character, w.attribute);
  w.writeOffset = uint16_t(w.writeOffset + 2);
  int writtenColumn = w.cursorColumn;
  if (writtenColumn + 1 > w.right) {
    EndOfLine(w, character, writtenColumn);
  } else {
    w.cursorColumn = uint8_t(writtenColumn + 1);
  }
}

namespace {
// One character that is not part of an ordinary run: a control character,
// one the ANSI writer takes, or the one in the right column.
void PrintCharacter(LocalWindow& w, uint8_t character) {
  switch (character) {
    case Cr: CarriageReturn(w); break;
    case Lf: LineFeed(w); break;
    case Bs: Backspace(w); break;
    case Bel: RingBell(); return;
    case Tab: TabRight(w); break;
    case Ff: ClearWindow(w); return;
    default:
      if (w.mode == WindowMode::Ansi) WriteAnsiCharacter(w, character);
      else WritePlainCharacter(w, character);
      return;
  }
  ComputeWriteOffset(w);
}

// The colour changes of a print not yet applied, taken in the order of
// the text.
struct Changes {
  const WinColourChange* next;
  const WinColourChange* end;
  // Sets the attribute of every change at or before `at` in turn; gives
  // where the next one lies (SIZE_MAX when there is none).
  size_t ApplyUpTo(size_t at, uint8_t& attribute) {
    // In locals: a store through a uint8_t may alias anything.
    const WinColourChange* n = next;
    uint8_t value = attribute;
    while (n != end && n->at <= at) value = (n++)->attribute;
    attribute = value;
    next = n;
    return n != end ? n->at : SIZE_MAX;
  }
};

// A run of ordinary characters (none below a blank, so no control
// character and no ESC) outside an escape sequence goes straight into the
// cells of the cursor's row, as the plain writer would put them one by
// one, with the colour changes that fall inside it. Without word wrap the
// run may fill the right column too, whose end-of-line rule is then a new
// line at the left; with it, the character in the right column is left to
// the plain writer. Gives how many it wrote.
[[gnu::always_inline]] inline size_t WriteOrdinaryRun(LocalWindow& w, const uint8_t* bytes, size_t at, size_t size,
                                                     Changes& changes, size_t& nextChange) {
  if (w.mode == WindowMode::Ansi && w.escapeState != 0) return 0;
  const int room = w.right - w.cursorColumn + (w.wordWrap ? 0 : 1);
  if (room <= 0) return 0;
  size_t count = OrdinaryRunLength(bytes + at, std::min(size_t(room), size - at), at);
  if (count == 0) return 0;
  const int offset = w.writeOffset;
  const size_t end = at + count;
  uint8_t attribute = w.attribute;
  if (size_t(offset) + 2 * count <= size_t(VideoBytes)) {
    uint8_t* const cells = VideoMemoryBytes + offset;  // the cell of bytes[i] at cells + 2 * (i - at)
    // Each change inside the run ends the part before it (the changes up
    // to the run's start are applied already, those at its end are not).
    // A run of one colour is written as it is; one of several gets the
    // attribute of each character first, then all its cells in one go.
    const WinColourChange* next = changes.next;
    const WinColourChange* const last = changes.end;
    if (next == last || next->at >= end) {
      PutCells(cells, bytes + at, count, attribute);
    } else {
      uint8_t attributes[256 + AttributeFillSlack];  // a run is at most a row of 256 columns
      uint8_t* from = attributes;                      // the attribute of bytes[i] at attributes[i - at]
      size_t nextAt = next->at;
      do {  // the first change lies inside the run
        uint8_t* const to = attributes + (nextAt - at);
        FillAttributes(from, to, attribute);
        from = to;
        attribute = next->attribute;
        ++next;
        nextAt = next != last ? next->at : SIZE_MAX;
      } while (nextAt < end);
      FillAttributes(from, attributes + count, attribute);
      PutCellsEach(cells, bytes + at, attributes, count);
    }
    changes.next = next;
    nextChange = next != last ? next->at : SIZE_MAX;
  } else {
    // Cells outside the 16 KB of video memory are not written (WriteCell).
    for (size_t i = at; i < end; i++) {
      if (i >= nextChange) nextChange = changes.ApplyUpTo(i, attribute);
      WriteCell(w, offset + 2 * int(i - at), bytes[i], attribute);
    }
  }
  w.attribute = attribute;
  if (count == size_t(room) && !w.wordWrap) {
    NewLineAtLeft(w);
  } else {
    w.writeOffset = uint16_t(offset + 2 * int(count));
    w.cursorColumn = uint8_t(w.cursorColumn + count);
  }
  return count;
}

// Prints text[0, size) at the cursor, the attribute set at each change
// when the text reaches it: the control characters, the ANSI writer or the
// plain writer, and the end-of-line rule. Changes past the end of the text
// apply after it.
void PrintText(LocalWindow& w, const uint8_t* bytes, size_t size, Changes& changes) {
  size_t nextChange = changes.ApplyUpTo(0, w.attribute);
  size_t i = 0;
  while (i < size) {
    const size_t run = WriteOrdinaryRun(w, bytes, i, size, changes, nextChange);
    i += run;
    if (i >= size) break;
    if (i >= nextChange) nextChange = changes.ApplyUpTo(i, w.attribute);
    // A run that filled its row goes on in the next one.
    if (run > 0 && bytes[i] >= Blank) continue;
    if (bytes[i] == Cr && i + 1 < size && bytes[i + 1] == Lf && i + 1 < nextChange) {
      // A line end, with no colour change between its two characters (the
      // line feed's scroll fills in the attribute): one write offset for both.
      CarriageReturn(w);
      LineFeed(w);
      ComputeWriteOffset(w);
      i += 2;
    } else {
      PrintCharacter(w, bytes[i]);
      i++;
    }
    if (i >= nextChange) nextChange = changes.ApplyUpTo(i, w.attribute);
  }
  changes.ApplyUpTo(SIZE_MAX, w.attribute);
}

// The write offset is left as it is: the next print works it out again
// (StartPrint), and nothing else reads it.
void FinishPrint(LocalWindow& w) {
  PlaceHardwareCursor(w);
  VideoChanged();
}

// The write offset at the start of a print: memory may have been settled
// since the last one (video.h), which moves the cells of held rows. The
// print may write any row of the window; one outside the screen runs on
// through memory, and may write any row.
void StartPrint(LocalWindow& w) {
  if (w.insideScreen) {
    if (w.printRows != 0) VideoRowsWritten[w.page] |= w.printRows;
  } else {
    VideoSettleScrolls();
    VideoMarkAllRowsWritten();
  }
  ComputeWriteOffset(w);
}

// The console and the watchers hear of a print once, at its end.
struct HeldChanges {
  HeldChanges() { VideoHoldChanges(); }
  ~HeldChanges() { VideoReleaseChanges(); }
  HeldChanges(const HeldChanges&) = delete;
  HeldChanges& operator=(const HeldChanges&) = delete;
};
}  // namespace

void PrintTextNow(LocalWindow& w, std::string_view text, const WinColourChange* changes, size_t count) {
  StartPrint(w);
  Changes colours{changes, changes + count};
  PrintText(w, reinterpret_cast<const uint8_t*>(text.data()), text.size(), colours);
  FinishPrint(w);
}

void WinPrint(int window, const std::string& text, int16_t& error) {
  LocalWindow* w = WindowRecordAsHeld(window, error);
  if (!w || text.empty()) return;
  if (w->top == UndefinedTop) {
    error = -11;
    return;
  }
  if (HoldPrint(window, *w, text, nullptr, 0)) return;
  HeldChanges held;
  PrintTextNow(*w, text, nullptr, 0);
}

void WinPrintColoured(int window, std::string_view text, const WinColourChange* changes, size_t count,
                      int16_t& error) {
  LocalWindow* w = WindowRecordAsHeld(window, error);
  if (!w) return;
  if (w->top == UndefinedTop || text.empty()) {
    // Nothing is printed; the colours change all the same.
    if (!text.empty()) error = -11;
    VideoSettlePrints();
    for (size_t c = 0; c < count; c++) w->attribute = changes[c].attribute;
    return;
  }
  if (HoldPrint(window, *w, text, changes, count)) return;
  HeldChanges held;
  PrintTextNow(*w, text, changes, count);
}
