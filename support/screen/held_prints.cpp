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
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/screen/cell_runs.h"

namespace {
// More than this many bytes (a very long line with no line end) are done
// rather than held.
constexpr size_t MaxHeldBytes = 64 * 1024;

// A held colour change: half the size of a WinColourChange, so that what
// is held takes little of the processor's cache.
struct HeldChange {
  uint32_t at;
  uint8_t attribute;
};

// The held text is text[textFrom, end) of a buffer kept from print to
// print; the changes and line ends are those of the lists from their
// `from` on, at places in the buffer. A dropped front only moves the
// `from`s; the buffers are moved up to the front once what lies before
// them is longer than what is held, so each byte is moved at most once.

struct HeldPrints {
  int window = 0;  // 1 or 2 while prints are held
  std::string text;
  size_t textFrom = 0;
  std::vector<HeldChange> changes;  // in the order of the text
  size_t changesFrom = 0;
  std::vector<size_t> lineEnds;  // the places just after each CR LF
  size_t lineEndsFrom = 0;
  // The front was dropped: the text starts at the left column of the
  // bottom row, in this attribute.
  bool cut = false;
  uint8_t cutAttribute = 0;
};
HeldPrints held;

// Whether text[0, size) is ordinary characters and CR LF pairs only; the
// places after its CR LFs, from base on, go into lineEnds as they are
// found (and are taken out again when it is not).
bool PlainText(const uint8_t* bytes, size_t size, size_t base, std::vector<size_t>& lineEnds) {
  const size_t found = lineEnds.size();
  size_t i = 0;
  for (;;) {
    i += OrdinaryRunLength(bytes + i, size - i);
    if (i == size) return true;
    if (bytes[i] != '\r' || i + 1 == size || bytes[i + 1] != '\n') break;
    i += 2;
    lineEnds.push_back(base + i);
  }
  lineEnds.resize(found);
  return false;
}

size_t HeldLineEnds() { return held.lineEnds.size() - held.lineEndsFrom; }

// Moves the held text, changes and line ends to the front of their buffers.
void MoveToFront() {
  const size_t shift = held.textFrom;
  held.text.erase(0, shift);
  held.textFrom = 0;
  held.changes.erase(held.changes.begin(), held.changes.begin() + long(held.changesFrom));
  held.changesFrom = 0;
  for (HeldChange& change : held.changes) change.at -= uint32_t(shift);
  held.lineEnds.erase(held.lineEnds.begin(), held.lineEnds.begin() + long(held.lineEndsFrom));
  held.lineEndsFrom = 0;
  for (size_t& end : held.lineEnds) end -= shift;
}

// Drops the front of the held text up to the place after the CR LF that
// has 2 x rows - 1 more behind it, once there are four times as many.
void DropFront(const LocalWindow& w) {
  const size_t kept = 2 * size_t(w.bottom - w.top + 1) - 1;
  if (HeldLineEnds() < 4 * (kept + 1)) return;
  const size_t place = held.lineEnds[held.lineEnds.size() - kept - 1];
  uint8_t attribute = held.cut ? held.cutAttribute : w.attribute;
  // The first change at or after the place.
  const auto firstKept =
      std::partition_point(held.changes.begin() + long(held.changesFrom), held.changes.end(),
                           [place](const HeldChange& change) { return change.at < place; });
  const size_t change = size_t(firstKept - held.changes.begin());
  if (change > held.changesFrom) attribute = held.changes[change - 1].attribute;
  held.changesFrom = change;
  held.lineEndsFrom = held.lineEnds.size() - kept;
  held.textFrom = place;
  held.cut = true;
  held.cutAttribute = attribute;
  if (held.textFrom > held.text.size() - held.textFrom) MoveToFront();
}

void Forget() {
  held.window = 0;
  held.text.clear();
  held.textFrom = 0;
  held.changes.clear();
  held.changesFrom = 0;
  held.lineEnds.clear();
  held.lineEndsFrom = 0;
  held.cut = false;
  VideoHeldPrintsSettler = nullptr;
}
}  // namespace

bool HoldPrint(int window, const LocalWindow& w, std::string_view text, const WinColourChange* changes,
               size_t count) {
  const bool holdable = (held.window == 0 || held.window == window) && w.top != UndefinedTop && w.insideScreen &&
                        w.printRows != 0 && !(w.mode == WindowMode::Ansi && w.escapeState != 0) &&
                        held.text.size() - held.textFrom + text.size() <= MaxHeldBytes;
  const size_t base = held.text.size();
  if (!holdable || !PlainText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), base, held.lineEnds)) {
    SettleHeldPrints();
    return false;
  }
  held.window = window;
  VideoHeldPrintsSettler = SettleHeldPrints;
  held.text.append(text);
  // A change past the end of the text applies after it: at its end.
  for (size_t c = 0; c < count; c++)
    held.changes.push_back(HeldChange{uint32_t(base + std::min(changes[c].at, text.size())), changes[c].attribute});
  DropFront(w);
  // Told now, as the print would have: the rows it may write, and the
  // notice (whoever acts on it looks, and so has the print done).
  VideoRowsWritten[w.page] |= w.printRows;
  VideoChanged();
  return true;
}

bool PrintsHeldFor(int window) { return held.window == window; }

bool HoldColour(int window, uint8_t attribute) {
  if (held.window != window) return false;
  held.changes.push_back(HeldChange{uint32_t(held.text.size()), attribute});
  return true;
}

void SettleHeldPrints() {
  if (held.window == 0) return;
  LocalWindow& w = Windows[held.window - 1];
  if (held.cut) {
    w.cursorRow = w.bottom;
    w.cursorColumn = w.left;
    w.attribute = held.cutAttribute;
  }
  MoveToFront();
  // The held prints are taken out first (their buffers kept from one time
  // to the next), so that nothing the print calls finds them held.
  static std::string text;
  static std::vector<WinColourChange> changes;
  text.swap(held.text);
  changes.clear();
  for (const HeldChange& change : held.changes) changes.push_back(WinColourChange{change.at, change.attribute});
  Forget();
  const bool noticeGathered = VideoChangesHeld.changed;
  VideoHoldChanges();
  PrintHeldText(w, text, changes.data(), changes.size());
  VideoChangesHeld.changed = noticeGathered;
  VideoReleaseChanges();
  text.clear();
  changes.clear();
}

size_t HeldPrintBytes() { return held.text.size() - held.textFrom; }

void DropHeldPrints() { Forget(); }
