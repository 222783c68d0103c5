// Printing into a window: the control characters, the plain writer, the
// end-of-line rule with word wrap, and scrolling within the window's own
// rectangle.
#include <algorithm>

#include "platform/video.h"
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
// A run of ordinary characters (none below a blank, so no control
// character and no ESC) outside an escape sequence goes straight into the
// cells left of the window's right column, as the plain writer would put
// them one by one; the character in the right column, with its
// end-of-line rule, is left to the plain writer. Gives how many it wrote.
inline size_t WriteOrdinaryRun(LocalWindow& w, const uint8_t* source, size_t available) {
  if (w.mode == WindowMode::Ansi && w.escapeState != 0) return 0;
  if (w.cursorColumn >= w.right) return 0;
  size_t limit = std::min(size_t(w.right - w.cursorColumn), available);
  uint8_t* memory = VideoMemoryBytes;
  uint16_t offset = w.writeOffset;
  const uint8_t attribute = w.attribute;
  size_t count = 0;
  if (size_t(offset) + 2 * limit <= size_t(VideoBytes)) {
    uint8_t* cell = memory + offset;
    for (; count < limit; count++) {
      uint8_t character = source[count];
      if (character < Blank) break;
      cell[2 * count] = character;
      cell[2 * count + 1] = attribute;
    }
  } else {
    // Cells outside the 16 KB of video memory are not written (WriteCell).
    while (count < limit && source[count] >= Blank) count++;
    for (size_t i = 0; i < count; i++) {
      if (CellInMemory(offset + 2 * int(i))) {
        memory[offset + 2 * i] = source[i];
        memory[offset + 2 * i + 1] = attribute;
      }
    }
  }
  w.writeOffset = uint16_t(offset + 2 * count);
  w.cursorColumn = uint8_t(w.cursorColumn + count);
  return count;
}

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

// Prints text[from, to) at the cursor: the control characters, the ANSI
// writer or the plain writer, and the end-of-line rule.
inline void PrintPart(LocalWindow& w, const std::string& text, size_t from, size_t to) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = from;
  while (i < to) {
    i += WriteOrdinaryRun(w, bytes + i, to - i);
    if (i >= to) break;
    PrintCharacter(w, bytes[i]);
    i++;
  }
}

void FinishPrint(LocalWindow& w) {
  PlaceHardwareCursor(w);
  ComputeWriteOffset(w);
  VideoChanged();
}

// The write offset at the start of a print: memory may have been settled
// since the last one (video.h), which moves the cells of held rows.
void StartPrint(LocalWindow& w) {
  if (!WindowInsideScreen(w)) VideoSettleScrolls();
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

void WinPrint(int window, const std::string& text, int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w || text.empty()) return;
  if (w->top == UndefinedTop) {
    error = -11;
    return;
  }
  HeldChanges held;
  StartPrint(*w);
  PrintPart(*w, text, 0, text.size());
  FinishPrint(*w);
}

void WinPrintColoured(int window, const std::string& text, const WinColourChange* changes, size_t count,
                      int16_t& error) {
  LocalWindow* w = WindowRecord(window, error);
  if (!w) return;
  if (w->top == UndefinedTop || text.empty()) {
    // Nothing is printed; the colours change all the same.
    if (!text.empty()) error = -11;
    for (size_t c = 0; c < count; c++) w->attribute = changes[c].attribute;
    return;
  }
  HeldChanges held;
  StartPrint(*w);
  // Each part as WinPrint would print it, the attribute set between them.
  // After a part the write offset is the cursor's already (PrintPart keeps
  // it so), as after a print of the part alone.
  size_t from = 0;
  for (size_t c = 0; c < count; c++) {
    size_t to = changes[c].at;
    if (to > from) {
      PrintPart(*w, text, from, to);
      from = to;
    }
    w->attribute = changes[c].attribute;
  }
  if (text.size() > from) PrintPart(*w, text, from, text.size());
  FinishPrint(*w);
}
