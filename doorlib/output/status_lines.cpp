// The two status lines on the bottom rows of the local screen (window 2,
// screen rows 24 and 25). The caller never sees them. Both rows are drawn
// in full from the current values whenever what they show has changed:
// every call (one per printed line) compares the values the rows are made
// of, and the rows' cells in video memory with what was drawn last, and
// redraws at once when either differs; otherwise it only puts the main
// window's cursor back as a redraw would, and not even that when the
// cursor is where it would be put (the usual printed line).
//
// Each row is a table of items. An item with a column of its own starts
// there: blanks are written from where the previous item ended, and an
// item that the previous one has already reached or passed follows it
// directly. Column 80 is never written, so the status window never wraps
// or scrolls; an item that would reach it (a long caller name, say) is cut
// at column 79.
#include "doorlib/output/status_lines.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/number_text.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "support/screen/held_prints.h"
#include "support/screen/local_output.h"
#include "support/screen/windows.h"

namespace {
constexpr int StatusTop = 24;
constexpr int LastColumn = 79;

struct StatusItem {
  int padTo;  // the fixed column the item starts at, or 0: right after the previous one
  int foreground;
  int background;
  std::string (*text)();
};

bool On(float value) { return value == SwitchOn; }

std::string NodeField() {
  std::string node = NumberText(Caller.Node).substr(1);
  return node.size() == 1 ? node + " " : node;
}

// The node field is yellow on red on a network; otherwise two blanks.
std::string NodeItem() { return Door.NetworkFlag == 1 ? NodeField() : ""; }
std::string NoNodeItem() { return Door.NetworkFlag == 1 ? "" : "  "; }

std::string CallerItem() {
  std::string rate = Caller.BaudRate == 1 ? "Local" : std::to_string(Caller.BaudRate);
  return " (" + rate + ") " + Caller.UserName;
}

std::string SwitchesItem() {
  std::string text = "(";
  if (On(Caller.PrinterOn)) text += "P";
  if (On(Caller.PageBell)) text += "B";
  if (On(Caller.CallerAlarm)) text += "A";
  return text + ")";
}

std::string TerminalItem() {
  if (Caller.GraphicsMode == 2) return "(AVT)";
  if (Caller.GraphicsMode == 1) return "(GR)";
  return "(NGR)";
}

std::string TimeLeftItem() { return "Timeleft : " + NumberText(Caller.MinutesLeft); }

std::string ProductItem() { return Door.StatusBrand; }

std::string ProgramItem() {
  std::string name = Door.ProgramName + " " + Door.ProgramVersion;
  int blanks = int(std::floor((48 - double(name.size())) / 2));
  return std::string(size_t(blanks > 0 ? blanks : 0), ' ') + name;
}

std::string StartTimeItem() { return Caller.DoorStartTime.substr(0, 5); }

// The sysop's pending requests blink; a blank stands for none.
std::string RequestsItem() {
  std::string text;
  if (On(Caller.ExitToDos)) text += "X";
  if (On(Caller.SysopNext)) text += "N";
  return text;
}
std::string NoRequestsItem() { return RequestsItem().empty() ? " " : ""; }

std::string ClockItem() { return ClockTimeText().substr(0, 5); }

// The columns in the comments are where the items fall on a normal call.
const StatusItem Row24[] = {
    {0, 14, 4, NodeItem},       // 1
    {0, 0, 7, NoNodeItem},      // 1
    {0, 0, 7, CallerItem},      // 3
    {40, 0, 7, SwitchesItem},
    {46, 0, 7, TerminalItem},
    {62, 0, 7, TimeLeftItem},
};

const StatusItem Row25[] = {
    {0, 1, 7, ProductItem},     // 1
    {0, 0, 7, ProgramItem},     // 18
    {68, 0, 7, StartTimeItem},
    {0, 23, 0, RequestsItem},   // 73
    {0, 0, 7, NoRequestsItem},  // 73
    {0, 0, 7, ClockItem},       // 73 or 74
};

template <size_t N>
void DrawRow(int row, const StatusItem (&items)[N]) {
  LocalLocate(row, 1);
  int column = 1;  // where the next character goes
  for (const StatusItem& item : items) {
    if (column < item.padTo) {
      LocalColour(0, 7);
      LocalPadTo(item.padTo);
      column = item.padTo;
    }
    std::string text = item.text();
    int room = LastColumn + 1 - column;
    if (int(text.size()) > room) text.resize(size_t(room > 0 ? room : 0));
    LocalColour(item.foreground, item.background);
    LocalPrint(text, 0);
    column += int(text.size());
  }
  LocalColour(0, 7);
  LocalPadTo(LastColumn + 1);
}

// The texts the rows show, in the records.
const std::string* const ShownTexts[] = {&Caller.UserName, &Door.StatusBrand, &Door.ProgramName,
                                         &Door.ProgramVersion, &Caller.DoorStartTime};
constexpr int TextCount = int(std::size(ShownTexts));
constexpr size_t ObjectSize = sizeof(std::string);

// Everything the two rows are made of, as last drawn. ValuesNow fills
// every field and ValuesAsShown compares every one. Besides its
// characters, each text keeps the bytes of its string object itself (its
// size, where its characters lie, and a short text's characters when they
// lie inside it): a string whose object holds the same bytes as then, at
// the same place, has the same size, and the same characters where they
// lie inside it.
struct ShownValues {
  float network = 0, node = 0;
  int32_t baudRate = 0;
  float printerOn = 0, pageBell = 0, callerAlarm = 0, graphicsMode = 0, minutesLeft = 0;
  float exitToDos = 0, sysopNext = 0;
  long minuteFromMs = -60000;  // where the minute shown began, as a millisecond of the day
  std::string texts[TextCount];
  alignas(16) unsigned char objects[TextCount][ObjectSize] = {};
  // The texts whose characters lie outside their objects: where they lie
  // then, and where the copy's lie (set once the values are kept: Keep).
  int outsideCount = 0;
  struct Outside {
    const char* characters;
    const char* copy;
    size_t size;
    int text;
  } outside[TextCount] = {};
  bool outsideInPieces = true;  // each of them sixteen to thirty-two bytes long
};

const unsigned char* ObjectBytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(&text); }

bool CharactersOutside(const std::string& text) {
  const uintptr_t object = reinterpret_cast<uintptr_t>(&text);
  const uintptr_t characters = reinterpret_cast<uintptr_t>(text.data());
  return characters < object || characters + text.size() > object + sizeof text;
}

// Fills now from the records; the texts go into now's own strings, so that
// a record kept from call to call takes them without allocating.
void ValuesNow(ShownValues& now, long msOfDay) {
  now.network = float(Door.NetworkFlag);
  now.node = Caller.Node;
  now.baudRate = int32_t(Caller.BaudRate);
  now.printerOn = Caller.PrinterOn;
  now.pageBell = Caller.PageBell;
  now.callerAlarm = Caller.CallerAlarm;
  now.graphicsMode = Caller.GraphicsMode;
  now.minutesLeft = Caller.MinutesLeft;
  now.exitToDos = Caller.ExitToDos;
  now.sysopNext = Caller.SysopNext;
  now.minuteFromMs = msOfDay / 60000 * 60000;  // the clock item shows hh:mm
  now.outsideCount = 0;
  for (int t = 0; t < TextCount; t++) {
    const std::string& text = *ShownTexts[t];
    now.texts[t] = text;
    memcpy(now.objects[t], ObjectBytes(text), ObjectSize);
    if (CharactersOutside(text)) now.outside[now.outsideCount++] = {text.data(), nullptr, text.size(), t};
  }
}

// Columns 1 to 79 of both rows (column 80 is never written): the cells as
// drawn last, so that rows overwritten by anything else are drawn again.
constexpr int DrawnBytes = LastColumn * 2;
struct ShownRows {
  bool drawn = false;
  ShownValues values;
  uint8_t cells[2][DrawnBytes];
};
ShownRows shown;

// A screen row's cells as shown (VideoRowCells): the check of every
// printed line reads the status rows without putting the main window's
// held scrolls back in order.
const uint8_t* RowCells(int row) { return VideoRowCells(0, row - 1); }

// Whether count bytes at a and b are the same: up to thirty-two as two
// pieces of sixteen, eight or four that overlap where count is not their
// sum, so that nothing outside either text is read; longer ones by the
// library.
template <typename Piece>
[[gnu::always_inline]] inline bool SamePieces(const char* a, const char* b, size_t count) {
  Piece a1, a2, b1, b2;
  memcpy(&a1, a, sizeof a1);
  memcpy(&b1, b, sizeof b1);
  memcpy(&a2, a + count - sizeof a2, sizeof a2);
  memcpy(&b2, b + count - sizeof b2, sizeof b2);
  return ((a1 ^ b1) | (a2 ^ b2)) == 0;
}

[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t count) {
  if (count > 16) return count <= 32 ? SamePieces<unsigned __int128>(a, b, count) : memcmp(a, b, count) == 0;
  if (count >= 8) return SamePieces<uint64_t>(a, b, count);
  if (count >= 4) return SamePieces<uint32_t>(a, b, count);
  if (count == 0) return true;
  // One to three bytes: the first, the middle and the last.
  return a[0] == b[0] && a[count / 2] == b[count / 2] && a[count - 1] == b[count - 1];
}

// SameBytes of sixteen to thirty-two bytes (the characters of a text too
// long to lie inside its string object, most often) as two pieces of
// sixteen compared at once.
[[gnu::always_inline]] inline bool SameSixteenToThirtyTwo(const char* a, const char* b, size_t count) {
#if defined(__SSE2__)
  auto piece = [](const char* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); };
  const __m128i first = _mm_cmpeq_epi8(piece(a), piece(b));
  const __m128i last = _mm_cmpeq_epi8(piece(a + count - 16), piece(b + count - 16));
  return _mm_movemask_epi8(_mm_and_si128(first, last)) == 0xFFFF;
#else
  return SamePieces<unsigned __int128>(a, b, count);
#endif
}

// Two texts with the same bytes; the lengths first, in place, so that the
// usual case (all equal, all of them short) calls nothing.
[[gnu::always_inline]] inline bool Same(const std::string& a, const std::string& b) {
  const size_t size = a.size();
  return size == b.size() && SameBytes(a.data(), b.data(), size);
}

// The bits in which two numbers differ. A number counts as changed when its
// bits do, so that all of them are compared in one expression, without a
// branch for each.
[[gnu::always_inline]] inline uint32_t BitsDiffer(float a, float b) {
  return std::bit_cast<uint32_t>(a) ^ std::bit_cast<uint32_t>(b);
}

// Whether the texts' string objects hold the bytes they held when drawn:
// all of them compared at once, sixteen bytes at a time where the objects
// are made of such pieces.
[[gnu::always_inline]] inline bool ObjectsAsShown() {
  const ShownValues& v = shown.values;
#if defined(__SSE2__)
  if constexpr (ObjectSize % 16 == 0) {
    __m128i same = _mm_set1_epi8(-1);
    for (int t = 0; t < TextCount; t++) {
      const unsigned char* const live = ObjectBytes(*ShownTexts[t]);
      for (size_t at = 0; at < ObjectSize; at += 16) {
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(live + at));
        const __m128i then = _mm_load_si128(reinterpret_cast<const __m128i*>(v.objects[t] + at));
        same = _mm_and_si128(same, _mm_cmpeq_epi8(now, then));
      }
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
  }
#endif
  for (int t = 0; t < TextCount; t++) {
    if (memcmp(ObjectBytes(*ShownTexts[t]), v.objects[t], ObjectSize) != 0) return false;
  }
  return true;
}

// Every text compared with its copy, whatever its object holds.
[[gnu::noinline]] bool EveryTextAsShown() {
  for (int t = 0; t < TextCount; t++) {
    if (!Same(shown.values.texts[t], *ShownTexts[t])) return false;
  }
  return true;
}

// Whether the texts are as drawn. With their objects as drawn, only the
// characters that lie outside them are read (a long text may have changed
// in place), with the sizes known to be the same; otherwise (a text given
// anew, perhaps with the same characters, or moved) every text is
// compared.
//
// The characters outside their objects, compared with their copies; when
// all of them are two pieces of sixteen long, in line without a call.
[[gnu::noinline]] bool OutsideAsShown() {
  const ShownValues& v = shown.values;
  for (int i = 0; i < v.outsideCount; i++) {
    const ShownValues::Outside& text = v.outside[i];
    if (!SameBytes(text.copy, text.characters, text.size)) return false;
  }
  return true;
}

[[gnu::always_inline]] inline bool OutsideInPiecesAsShown() {
  const ShownValues& v = shown.values;
  for (int i = 0; i < v.outsideCount; i++) {
    const ShownValues::Outside& text = v.outside[i];
    if (!SameSixteenToThirtyTwo(text.copy, text.characters, text.size)) return false;
  }
  return true;
}

[[gnu::always_inline]] inline bool TextsAsShown() {
  if (!ObjectsAsShown()) return EveryTextAsShown();
  return shown.values.outsideInPieces ? OutsideInPiecesAsShown() : OutsideAsShown();
}

// Whether the records still hold what was drawn last: ValuesNow's fields,
// compared where they are, without a copy; the numbers (and the minute)
// first, the texts only when all of them are as drawn. In line in the
// check, as its parts are, so that the usual line's check makes no call.
[[gnu::always_inline]] inline bool NumbersAsShown(long msOfDay) {
  const ShownValues& v = shown.values;
  const uint32_t numbersDiffer =
      BitsDiffer(v.network, float(Door.NetworkFlag)) | BitsDiffer(v.node, Caller.Node) |
      BitsDiffer(v.printerOn, Caller.PrinterOn) | BitsDiffer(v.pageBell, Caller.PageBell) |
      BitsDiffer(v.callerAlarm, Caller.CallerAlarm) | BitsDiffer(v.graphicsMode, Caller.GraphicsMode) |
      BitsDiffer(v.minutesLeft, Caller.MinutesLeft) | BitsDiffer(v.exitToDos, Caller.ExitToDos) |
      BitsDiffer(v.sysopNext, Caller.SysopNext) | uint32_t(v.baudRate ^ int32_t(Caller.BaudRate));
  return numbersDiffer == 0 && uint64_t(msOfDay - v.minuteFromMs) < 60000;
}
[[gnu::always_inline]] inline bool ValuesAsShown(long msOfDay) { return NumbersAsShown(msOfDay) && TextsAsShown(); }

// The two rows as bits of video.h's rows written.
constexpr uint32_t StatusRows = 3u << (StatusTop - 1);

// Compared only when something may have written them since they were
// drawn or last compared (video.h): nothing else writes them on a usual
// printed line.
bool RowsAsDrawn() {
  if (VideoTakeRowsWritten(0, StatusRows) == 0) return true;
  return memcmp(shown.cells[0], RowCells(StatusTop), DrawnBytes) == 0 &&
         memcmp(shown.cells[1], RowCells(StatusTop + 1), DrawnBytes) == 0;
}

// Whether the rows are drawn and show what they would be drawn with now.
[[gnu::always_inline]] inline bool AsShown(long msOfDay) { return shown.drawn && ValuesAsShown(msOfDay) && RowsAsDrawn(); }

// Whether putting the cursor back would change nothing: the main window is
// the current one, the cursor is shown, and it stands at the main window's
// own cursor, inside it. While the main window's prints are held, their
// cursor is the window's own (WinCursorInPlace), as on the usual line:
// that is looked at first, in line.
bool CursorAsPutBack() {
  return Door.CurrentWindow == 1 && VideoCursorVisible() && (PrintsHeldFor(1) || WinCursorInPlace(1));
}

// The values drawn become the ones shown.
void Keep(const ShownValues& now) {
  shown.values = now;
  shown.values.outsideInPieces = true;
  for (int i = 0; i < shown.values.outsideCount; i++) {
    ShownValues::Outside& text = shown.values.outside[i];
    text.copy = shown.values.texts[text.text].data();
    if (text.size < 16 || text.size > 32) shown.values.outsideInPieces = false;
  }
}

// The rows drawn again (draw) or not, and the main window's cursor put
// back; apart from the check, so that the usual line's check sets up no
// frame for the drawing.
[[gnu::noinline]] void DrawAndPutBack(bool draw, long msOfDay) {
  // The current window's cursor becomes the main window's.
  int row = 0, column = 0;
  LocalGetCursor(row, column);
  if (draw) {
    ShownValues now;
    ValuesNow(now, msOfDay);
    VideoShowCursor(false);
    Door.CurrentWindow = 2;
    DrawRow(StatusTop, Row24);
    DrawRow(StatusTop + 1, Row25);
    shown.drawn = true;
    Keep(now);
    memcpy(shown.cells[0], RowCells(StatusTop), DrawnBytes);
    memcpy(shown.cells[1], RowCells(StatusTop + 1), DrawnBytes);
    VideoTakeRowsWritten(0, StatusRows);  // the drawing's own writes
  }
  VideoShowCursor(true);
  Door.CurrentWindow = 1;
  LocalLocate(row, column);
}
}  // namespace

void UpdateStatusLines() { UpdateStatusLines(ClockRead()); }

namespace {
// The check in full, and what it finds to do.
[[gnu::noinline]] void UpdateStatusLinesInFull(long msOfDay) {
  if (!AsShown(msOfDay)) {
    DrawAndPutBack(true, msOfDay);
    return;
  }
  if (!CursorAsPutBack()) DrawAndPutBack(false, 0);
}

// The usual printed line's case, with no call: the rows drawn, their
// values as shown (the long texts' characters in two pieces of sixteen
// each), nothing written on the rows since, and the main window's prints
// held. Anything else goes through the check in full, which looks again.
[[gnu::always_inline]] inline bool UsualLineAsShown(long msOfDay) {
  return shown.drawn && NumbersAsShown(msOfDay) && ObjectsAsShown() && shown.values.outsideInPieces &&
         OutsideInPiecesAsShown() && (VideoRowsWritten[0] & StatusRows) == 0 && Door.CurrentWindow == 1 &&
         VideoCursorVisible() && PrintsHeldFor(1);
}
}  // namespace

void UpdateStatusLines(const ClockReading& reading) {
  if (UsualLineAsShown(reading.msOfDay)) return;
  UpdateStatusLinesInFull(reading.msOfDay);
}
