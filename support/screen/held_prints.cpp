// Prints held back until someone looks (held_prints.h).
//
// Why the front may go: the held text is made of ordinary characters and
// CR LF pairs, so the cursor only ever moves right and down, and a row
// that the window scrolls in is new (blanks in the attribute of the
// moment). Take a place just after a CR LF with at least 2 x rows - 1 more
// CR LFs behind it. From there, the cursor is at the left column; at most
// rows - 1 of those line feeds bring it to the bottom row, and the rest,
// at least as many as the window has rows, each scroll. Every row shown at
// the end is then one that the text behind the place scrolled in and
// wrote: what it shows depends only on that text and on the attribute at
// the place (word wrap reads back only cells of the current row, which
// the same line wrote since its CR). Printing just that text from the
// left column of the bottom row, in that attribute, shows the same cells
// and leaves the same cursor and attribute.
#include "support/screen/held_prints.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/video.h"
#include "support/screen/cell_runs.h"

int HeldPrintsWindow = 0;

namespace {
// More than this many bytes of text (a very long line with no line end)
// or colour changes (a line of nothing but codes) are done rather than
// held.
constexpr size_t MaxHeldBytes = 64 * 1024;
constexpr size_t MaxHeldChanges = 16 * 1024;

// The held colour changes are HeldChanges (in_place_print.h): half the
// size of a WinColourChange, so that what is held takes little of the
// processor's cache.

// A list kept from print to print, of which items[from, count) are held.
// A dropped front only moves `from`; the held items are moved up to the
// front once what lies before them is longer than they are, so that all
// the moving costs no more than the adding did.
template <typename Item>
struct HeldList {
  std::unique_ptr<Item[]> items;
  size_t from = 0, count = 0, room = 0;

  size_t Held() const { return count - from; }
  // Room for more items behind the held ones, not filled.
  Item* Room(size_t more) {
    Reserve(count, more);
    return items.get() + count;
  }
  // Room for more items behind the first `used` (the held ones and those
  // of a print written in place behind them), which a move keeps.
  void Reserve(size_t used, size_t more) {
    if (used + more > room) Grow(used, more);
  }
  // Out of line, so that the usual case, room there already, takes no
  // registers of its caller's.
  [[gnu::noinline]] void Grow(size_t used, size_t more) {
    room = std::max<size_t>(2 * (used + more), 256);
    auto grown = std::make_unique_for_overwrite<Item[]>(room);
    std::copy_n(items.get(), used, grown.get());
    items = std::move(grown);
  }
  void MoveToFront() {
    std::copy(items.get() + from, items.get() + count, items.get());
    count -= from;
    from = 0;
  }
  void Clear() { from = count = 0; }
};

// The held text, its colour changes (at places in the text's list, in
// order) and the places just after each of its CR LFs.
struct HeldPrints {
  HeldList<char> text;
  HeldList<HeldChange> changes;
  HeldList<uint32_t> lineEnds;
  // The front was dropped: the text starts at the left column of the
  // bottom row, in this attribute.
  bool cut = false;
  uint8_t cutAttribute = 0;
  // The front is dropped once this many line ends are held (DropFront),
  // worked out when the first print is held: the window stays as it is
  // while its prints are held (Holdable).
  size_t dropAt = 0;
  // The window's rows as bits of video.h's rows written, and its page's
  // bits there, set with dropAt for the same reason.
  uint32_t printRows = 0;
  uint32_t* pageRowsWritten = nullptr;
};
HeldPrints held;

// PlainText's walk from control character to control character.
[[gnu::noinline]] bool PlainTextWalk(const uint8_t* bytes, size_t size, size_t base) {
  uint32_t* const ends = held.lineEnds.Room(size / 2 + 1);
  size_t found = 0;
  size_t i = 0;
  for (;;) {
    i += OrdinaryRunLength(bytes + i, size - i);
    if (i == size) break;
    if (bytes[i] != '\r' || i + 1 == size || bytes[i + 1] != '\n') return false;
    i += 2;
    ends[found++] = uint32_t(base + i);
  }
  held.lineEnds.count += found;
  return true;
}

// Whether text[0, size) is the usual print, a line: ordinary characters,
// with one CR LF at its end (lineEnd) or none. The `readableBefore` bytes
// before the text may be read.
[[gnu::always_inline]] inline bool UsualText(const uint8_t* bytes, size_t size, size_t readableBefore,
                                             bool& lineEnd) {
  lineEnd = size >= 2 && bytes[size - 2] == '\r' && bytes[size - 1] == '\n';
  return !AnyBelowBlank(bytes, lineEnd ? size - 2 : size, readableBefore);
}

inline void AddLineEnd(uint32_t place) {
  *held.lineEnds.Room(1) = place;
  held.lineEnds.count++;
}

// Whether text[0, size) is ordinary characters and CR LF pairs only; the
// places after its CR LFs, from base on, are added to the line ends when
// it is. The usual print takes one look for a control character.
[[gnu::always_inline]] inline bool PlainText(const uint8_t* bytes, size_t size, size_t base,
                                             size_t readableBefore = 0) {
  bool lineEnd = false;
  if (UsualText(bytes, size, readableBefore, lineEnd)) {
    if (lineEnd) AddLineEnd(uint32_t(base + size));
    return true;
  }
  return PlainTextWalk(bytes, size, base);
}

// Moves the held changes to the front of their list, their places lowered
// by shift, in one pass. Each goes to a place no later than its own, and
// is read before anything is written there, so the held ones and their
// new places may overlap. With SSE2 eight changes at a time: each is its
// place and its attribute (with the bytes that pad it) in two 32-bit
// halves, and only the place is lowered.
void MoveChangesToFront(uint32_t shift) {
  HeldChange* const to = held.changes.items.get();
  const HeldChange* const from = to + held.changes.from;
  const size_t count = held.changes.Held();
  size_t c = 0;
#if defined(__SSE2__)
  static_assert(sizeof(HeldChange) == 8 && offsetof(HeldChange, at) == 0);
  const __m128i by = _mm_set_epi32(0, int(shift), 0, int(shift));
  auto moveTwo = [&](size_t at) {
    const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_sub_epi32(two, by));
  };
  for (; c + 8 <= count; c += 8) {
    moveTwo(c);
    moveTwo(c + 2);
    moveTwo(c + 4);
    moveTwo(c + 6);
  }
  for (; c + 2 <= count; c += 2) moveTwo(c);
#endif
  for (; c < count; c++) to[c] = HeldChange{from[c].at - shift, from[c].attribute};
  held.changes.from = 0;
  held.changes.count = count;
}

// Moves what is held to the front of its lists.
void MoveToFront() {
  const uint32_t shift = uint32_t(held.text.from);
  held.text.MoveToFront();
  MoveChangesToFront(shift);
  held.lineEnds.MoveToFront();
  for (size_t e = 0; e < held.lineEnds.count; e++) held.lineEnds.items[e] -= shift;
}

// The line ends kept when the front is dropped: 2 x rows - 1.
size_t KeptLineEnds(const LocalWindow& w) { return 2 * size_t(w.bottom - w.top + 1) - 1; }

// Drops the front of the held text up to the place after the CR LF that
// has 2 x rows - 1 more behind it (more than that many are held), leaving
// the lists where they are.
void CutFront(const LocalWindow& w) {
  const size_t kept = KeptLineEnds(w);
  const uint32_t place = held.lineEnds.items[held.lineEnds.count - kept - 1];
  uint8_t attribute = held.cut ? held.cutAttribute : w.attribute;
  // The first change at or after the place.
  HeldChange* const changes = held.changes.items.get();
  HeldChange* const firstKept =
      std::partition_point(changes + held.changes.from, changes + held.changes.count,
                           [place](const HeldChange& change) { return change.at < place; });
  const size_t change = size_t(firstKept - changes);
  if (change > held.changes.from) attribute = changes[change - 1].attribute;
  held.changes.from = change;
  held.lineEnds.from = held.lineEnds.count - kept;
  held.text.from = place;
  held.cut = true;
  held.cutAttribute = attribute;
}

// DropFront's work: the front dropped, and what is kept moved up once it
// is shorter than what went.
[[gnu::noinline]] void DropFrontNow(const LocalWindow& w) {
  CutFront(w);
  if (held.text.from > held.text.Held()) MoveToFront();
}

// Drops the front once the held text has four times as many line ends as
// are kept.
size_t DropAt(const LocalWindow& w) { return 4 * (KeptLineEnds(w) + 1); }
inline void DropFront() {
  if (held.lineEnds.Held() >= held.dropAt) DropFrontNow(Windows[HeldPrintsWindow - 1]);
}

void Forget() {
  HeldPrintsWindow = 0;
  held.text.Clear();
  held.changes.Clear();
  held.lineEnds.Clear();
  held.cut = false;
  VideoHeldPrintsSettler = nullptr;
}

// Whether a print of size bytes and count changes fits in what is held.
bool Fits(size_t size, size_t count) {
  return held.text.Held() + size <= MaxHeldBytes && held.changes.Held() + count <= MaxHeldChanges;
}

// Whether a print of size bytes and count changes into the window can be
// held, its text aside. While a window's prints are held, it stays as it
// was when the first was held: any other call on it does them first, and
// the held text, having no ESC, ends outside an escape sequence as it
// began.
bool Holdable(int window, const LocalWindow& w, size_t size, size_t count) {
  const bool fits = Fits(size, count);
  if (HeldPrintsWindow == window) return fits;
  return HeldPrintsWindow == 0 && w.top != UndefinedTop && w.insideScreen && w.printRows != 0 &&
         !(w.mode == WindowMode::Ansi && w.escapeState != 0) && fits;
}

// Holds the print of size bytes and count changes that lies behind what
// is held, in the lists' room (its line ends counted already).
[[gnu::always_inline]] inline void Keep(int window, const LocalWindow& w, size_t size, size_t count) {
  if (HeldPrintsWindow != window) {
    HeldPrintsWindow = window;
    held.dropAt = DropAt(w);
    held.printRows = w.printRows;
    held.pageRowsWritten = &VideoRowsWritten[w.page];
    VideoHeldPrintsSettler = SettleHeldPrints;
  }
  held.text.count += size;
  held.changes.count += count;
  // Told now, as the print would have: the rows it may write, and the
  // notice (whoever acts on it looks, and so has the print done).
  VideoRowsWritten[w.page] |= w.printRows;
  DropFront();
  VideoChanged();
}
}  // namespace

bool HoldPrint(int window, const LocalWindow& w, std::string_view text, const WinColourChange* changes,
               size_t count) {
  const size_t base = held.text.count;
  if (!Holdable(window, w, text.size(), count) ||
      !PlainText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), base)) {
    SettleHeldPrints();
    return false;
  }
  std::copy_n(text.data(), text.size(), held.text.Room(text.size()));
  // A change past the end of the text applies after it: at its end. The
  // changes come in order, so only the last can lie past it.
  HeldChange* to = held.changes.Room(count);
  const uint32_t start = uint32_t(base);
  const size_t end = text.size();
  if (count > 0 && changes[count - 1].at > end) {
    for (size_t c = 0; c < count; c++)
      *to++ = HeldChange{start + uint32_t(std::min(changes[c].at, end)), changes[c].attribute};
  } else {
    for (size_t c = 0; c < count; c++) *to++ = HeldChange{start + uint32_t(changes[c].at), changes[c].attribute};
  }
  Keep(window, w, text.size(), count);
  return true;
}

namespace {
void StartInPlace(int window, InPlacePrint& print) {
  print.window = window;
  print.textStart = held.text.count;
  print.changesStart = held.changes.count;
  print.text = held.text.items.get();
  print.textRoom = held.text.room;
  print.changes = held.changes.items.get();
  print.changesRoom = held.changes.room;
}

// BeginInPlacePrint when a list is short of room.
[[gnu::noinline]] void BeginInPlaceGrowing(int window, size_t textMore, size_t changesMore, InPlacePrint& print) {
  held.text.Reserve(held.text.count, textMore);
  held.changes.Reserve(held.changes.count, changesMore);
  StartInPlace(window, print);
}
}  // namespace

// The usual case, room in both lists already, without a call that needs
// registers of its own.
void BeginInPlacePrint(int window, size_t textMore, size_t changesMore, InPlacePrint& print) {
  if (held.text.count + textMore > held.text.room || held.changes.count + changesMore > held.changes.room) {
    BeginInPlaceGrowing(window, textMore, changesMore, print);
    return;
  }
  StartInPlace(window, print);
}

void InPlaceTextRoom(InPlacePrint& print, size_t written, size_t more) {
  held.text.Reserve(print.textStart + written, more);
  print.text = held.text.items.get();
  print.textRoom = held.text.room;
}

void InPlaceChangesRoom(InPlacePrint& print, size_t written, size_t more) {
  held.changes.Reserve(print.changesStart + written, more);
  print.changes = held.changes.items.get();
  print.changesRoom = held.changes.room;
}

namespace {
// A print written in place that is not held: printed from copies, as
// WinPrintColoured prints (or holds) any, since what it holds may be
// written where this print lies.
[[gnu::noinline]] void PrintCopies(const InPlacePrint& print, size_t textSize, size_t changeCount) {
  static std::string text;
  static std::vector<WinColourChange> changes;
  text.assign(print.text + print.textStart, textSize);
  changes.clear();
  for (size_t c = 0; c < changeCount; c++) {
    const HeldChange& change = print.changes[print.changesStart + c];
    changes.push_back(WinColourChange{size_t(change.at) - print.textStart, change.attribute});
  }
  int16_t error = 0;
  WinPrintColoured(print.window, text, changes.data(), changes.size(), error);
}

// EndInPlacePrint's rules in full.
[[gnu::noinline]] void EndInPlaceInFull(const InPlacePrint& print, size_t textSize, size_t changeCount) {
  if (textSize == 0 && changeCount == 0) return;
  const int window = print.window;
  // Held where it lies, when it still lies just behind what is held (a
  // look meanwhile may have done that).
  if ((window == 1 || window == 2) && textSize != 0 && held.text.count == print.textStart &&
      held.changes.count == print.changesStart) {
    const LocalWindow& w = Windows[window - 1];
    if (Holdable(window, w, textSize, changeCount) &&
        PlainText(reinterpret_cast<const uint8_t*>(print.text + print.textStart), textSize, print.textStart,
                  print.textStart)) {
      // A change past the end of the text applies after it: at its end.
      HeldChange* const changes = print.changes + print.changesStart;
      const uint32_t end = uint32_t(print.textStart + textSize);
      if (changeCount > 0 && changes[changeCount - 1].at > end) {
        for (size_t c = 0; c < changeCount; c++) changes[c].at = std::min(changes[c].at, end);
      }
      Keep(window, w, textSize, changeCount);
      return;
    }
  }
  PrintCopies(print, textSize, changeCount);
}
}  // namespace

namespace {
// The end of the usual print once it is kept: the front dropped, and the
// notice.
[[gnu::noinline]] void DropFrontAndTell() {
  DropFrontNow(Windows[HeldPrintsWindow - 1]);
  VideoChanged();
}
}  // namespace

void EndInPlacePrint(const InPlacePrint& print, size_t textSize, size_t changeCount) {
  // The usual print goes the short way: a line into the window whose
  // prints are held, just behind them, that fits, with no change past its
  // end, and room for its line end. It is then kept as Keep keeps it, with
  // every call at the end, so that it needs no registers of its own. With
  // the print just behind what is held, what Fits counts is where the
  // print ends, less the lists' fronts: the ends are worked out once.
  const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(print.text + print.textStart);
  const size_t end = print.textStart + textSize, changesEnd = print.changesStart + changeCount;
  bool lineEnd = false;
  const int window = print.window;
  if (HeldPrintsWindow != 0 && HeldPrintsWindow == window && held.text.count == print.textStart &&
      held.changes.count == print.changesStart && textSize != 0 && end - held.text.from <= MaxHeldBytes &&
      changesEnd - held.changes.from <= MaxHeldChanges &&
      (changeCount == 0 || print.changes[changesEnd - 1].at <= end) &&
      UsualText(bytes, textSize, print.textStart, lineEnd) &&
      (!lineEnd || held.lineEnds.count < held.lineEnds.room)) {
    if (lineEnd) held.lineEnds.items[held.lineEnds.count++] = uint32_t(end);
    held.text.count = end;
    held.changes.count = changesEnd;
    *held.pageRowsWritten |= held.printRows;
    if (held.lineEnds.Held() >= held.dropAt) {
      DropFrontAndTell();
      return;
    }
    VideoChanged();
    return;
  }
  EndInPlaceInFull(print, textSize, changeCount);
}

bool HoldColour(int window, uint8_t attribute) {
  if (HeldPrintsWindow != window) return false;
  // A colour set where the last change lies replaces it: nothing was
  // written in the one before. A door that sets colours in a loop without
  // printing holds no more for it.
  const uint32_t at = uint32_t(held.text.count);
  if (held.changes.Held() > 0 && held.changes.items[held.changes.count - 1].at == at) {
    held.changes.items[held.changes.count - 1].attribute = attribute;
    return true;
  }
  *held.changes.Room(1) = HeldChange{at, attribute};
  held.changes.count++;
  return true;
}

void SettleHeldPrints() {
  if (HeldPrintsWindow == 0) return;
  LocalWindow& w = Windows[HeldPrintsWindow - 1];
  // Only what the window shows at the end is printed: a front that
  // DropFront would drop goes first, however few line ends are held.
  if (held.lineEnds.Held() > KeptLineEnds(w)) CutFront(w);
  if (held.cut) {
    w.cursorRow = w.bottom;
    w.cursorColumn = w.left;
    w.attribute = held.cutAttribute;
  }
  // The held prints are taken out first (into buffers kept from one time
  // to the next), so that nothing the print calls finds them held.
  static std::string text;
  static std::vector<WinColourChange> changes;
  text.assign(held.text.items.get() + held.text.from, held.text.Held());
  changes.clear();
  for (size_t c = held.changes.from; c < held.changes.count; c++)
    changes.push_back(WinColourChange{held.changes.items[c].at - held.text.from, held.changes.items[c].attribute});
  Forget();
  const bool noticeGathered = VideoChangesHeld.changed;
  VideoHoldChanges();
  PrintTextNow(w, text, changes.data(), changes.size());
  VideoChangesHeld.changed = noticeGathered;
  VideoReleaseChanges();
}

size_t HeldPrintBytes() { return held.text.Held() + held.changes.Held() * sizeof(HeldChange); }

void DropHeldPrints() { Forget(); }
