// @X colour codes. A printed line may hold:
//   @Xbf  colour: b the background, f the foreground, one hexadecimal digit
//         each; a digit that is not one, or is missing at the end of the
//         line, counts as 0
//   @Xb @Xi @Xn  blink, inverse, normal (lower case only, matched first)
//   @@    nothing
//   @name@  a macro, replaced by its value
// A lone @ with no further @ in the line is dropped with the character
// after it. The caller gets ANSI colour sequences (none when GraphicsMode
// is 0), the local window gets attributes.
#include "doorlib/output/colour_codes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/macros.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/status_lines.h"
#include "support/screen/in_place_print.h"
#include "support/screen/local_output.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/held_output.h"
#include "doorlib/core/remote_io.h"
#include "doorlib/core/short_copy.h"

namespace {
// PC colours 0 to 7 to ANSI foreground numbers; other values pass unchanged.
constexpr int AnsiNumber[8] = {30, 34, 32, 36, 31, 35, 33, 37};

constexpr int MapColour(int pc) { return pc >= 0 && pc <= 7 ? AnsiNumber[pc] : pc; }

// A hexadecimal digit's value; 0 for a character that is not one.
struct HexTable {
  uint8_t value[256] = {};
  constexpr HexTable() {
    for (int c = '0'; c <= '9'; c++) value[c] = uint8_t(c - '0');
    for (int c = 'A'; c <= 'F'; c++) value[c] = uint8_t(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; c++) value[c] = uint8_t(c - 'a' + 10);
  }
};
constexpr HexTable Hex;

int HexValue(char c) { return Hex.value[uint8_t(c)]; }

int HexDigit(const std::string& text, size_t i) { return i < text.size() ? HexValue(text[i]) : 0; }

// One element of a line: what starts at position i and how long it is.
enum class PieceKind { Plain, Blink, Inverse, Normal, Colour, Nothing, Macro };
// A macro's token is the piece itself, both @ included.
struct Piece {
  PieceKind kind;
  size_t length;
  int background = 0;
  int foreground = 0;
};

Piece MakePiece(PieceKind kind, size_t length, int background = 0, int foreground = 0) {
  return Piece{kind, length, background, foreground};
}

std::string MacroToken(const std::string& text, size_t i, const Piece& piece) { return text.substr(i, piece.length); }

// The codes after "@X" that are not colours, matched by their third
// character before a colour is read.
struct SpecialCode {
  char code;
  PieceKind kind;
};
constexpr SpecialCode SpecialCodes[] = {
    {'b', PieceKind::Blink},
    {'i', PieceKind::Inverse},
    {'n', PieceKind::Normal},
};

// The third character of an @X code, in one load: a background digit's
// value (0 for a character that is not a digit), or NotAColour for the
// codes that are not colours.
constexpr uint8_t NotAColour = 0xFF;
struct BackgroundTable {
  uint8_t value[256] = {};
  constexpr BackgroundTable() {
    for (int c = 0; c < 256; c++) value[c] = Hex.value[c];
    for (const SpecialCode& special : SpecialCodes) value[uint8_t(special.code)] = NotAColour;
  }
};
constexpr BackgroundTable Background;

bool CharacterAt(const std::string& text, size_t i, char c) { return i < text.size() && text[i] == c; }

Piece NextPiece(const std::string& text, size_t i) {
  if (text[i] != '@') return MakePiece(PieceKind::Plain, 1);
  if (CharacterAt(text, i + 1, 'X')) {
    for (const SpecialCode& special : SpecialCodes) {
      if (CharacterAt(text, i + 2, special.code)) return MakePiece(special.kind, 3);
    }
    return MakePiece(PieceKind::Colour, 4, HexDigit(text, i + 2), HexDigit(text, i + 3));
  }
  if (CharacterAt(text, i + 1, '@')) return MakePiece(PieceKind::Nothing, 2);
  size_t close = text.find('@', i + 1);
  if (close == std::string::npos) return MakePiece(PieceKind::Nothing, 2);
  return MakePiece(PieceKind::Macro, close - i + 1);
}

bool LocalMode() { return Caller.BaudRate == 1; }

// What one line has gathered for the local window and not yet printed:
// its text, with the local colour changes at their places in it, printed
// in one print before anything else touches the window. The text and its
// changes are written in place, into the held prints' own buffers
// (in_place_print.h), so that a line that is held is not copied again.
// The caller's bytes go straight into the output held for the caller
// (held_output.h), which goes out before any other send, so that the
// order on the line is the order of the text.
struct PendingOutput {
  InPlacePrint print;
  bool started = false;  // the print is begun
  // The local text: localSize bytes from print.text + print.textStart on,
  // written in place behind what is there.
  size_t localSize = 0;
  // The local colour changes inside the text: colourCount of them from
  // print.changes + print.changesStart on.
  size_t colourCount = 0;
};

// Room in the local text for more bytes behind those it has, and in its
// changes for more changes; the room is not filled, the renderer writes
// it. The usual case, room there already, costs no call. Every caller asks
// for two bytes at least beyond its text, so that a begun print always
// has room for its line end (EndLocal).
inline void LocalRooms(PendingOutput& pending, size_t text, size_t changes) {
  InPlacePrint& print = pending.print;
  if (!pending.started) {
    BeginInPlacePrint(Door.CurrentWindow, text, changes, print);
    pending.started = true;
    return;
  }
  if (print.textStart + pending.localSize + text > print.textRoom) InPlaceTextRoom(print, pending.localSize, text);
  if (print.changesStart + pending.colourCount + changes > print.changesRoom)
    InPlaceChangesRoom(print, pending.colourCount, changes);
}

// Where the local text and its changes go on.
inline char* LocalEnd(PendingOutput& pending) {
  return pending.print.text + pending.print.textStart + pending.localSize;
}
inline HeldChange* ColoursEnd(PendingOutput& pending) {
  return pending.print.changes + pending.print.changesStart + pending.colourCount;
}

void AddLocal(PendingOutput& pending, const char* bytes, size_t count) {
  LocalRooms(pending, count + 2, 0);
  std::copy_n(bytes, count, LocalEnd(pending));
  pending.localSize += count;
}

// The pending output of the lines being rendered, kept from line to line
// so that a line allocates nothing: each line takes the record of its
// depth, an action macro's own lines (a line inside a line) the next one.
// The printed line's own record (depth 0) is found without a lookup. The
// depth is given back however the line ends (an end of the call that
// unwinds through it in the tests too).
class PendingLease {
 public:
  PendingLease() : record(depth == 0 ? &top : Inner()) {
    record->started = false;
    record->localSize = 0;
    record->colourCount = 0;
    depth++;
  }
  ~PendingLease() { depth--; }
  PendingLease(const PendingLease&) = delete;
  PendingLease& operator=(const PendingLease&) = delete;
  PendingOutput& Record() { return *record; }

 private:
  // The record of a line inside a line, made on its depth's first use.
  [[gnu::noinline]] static PendingOutput* Inner() {
    if (inner.size() < depth) inner.push_back(std::make_unique<PendingOutput>());
    return inner[depth - 1].get();
  }
  static inline PendingOutput top;
  static inline std::vector<std::unique_ptr<PendingOutput>> inner;  // depth 1 on, at depth - 1
  static inline size_t depth = 0;
  PendingOutput* record;
};

void FlushLocal(PendingOutput& pending) {
  if (!pending.started) return;
  pending.started = false;
  EndInPlacePrint(pending.print, pending.localSize, pending.colourCount);
  pending.colourCount = 0;
  pending.localSize = 0;
}

// The line's end: the local line end behind its text when lineEnd, and
// what is pending printed (FlushLocal), the record left as it is, as the
// next lease of it starts it afresh. A begun print has room for the line
// end (LocalRooms); with no local text pending it goes through AddLocal.
inline void EndLocal(PendingOutput& pending, bool lineEnd) {
  size_t size = pending.localSize;
  if (pending.started) {
    if (lineEnd) {
      memcpy(LocalEnd(pending), "\r\n", 2);
      size += 2;
    }
  } else {
    if (!lineEnd) return;
    AddLocal(pending, "\r\n", 2);
    size = pending.localSize;
  }
  EndInPlacePrint(pending.print, size, pending.colourCount);
}

// The carrier test after a macro: on a loss, what went before still goes
// out first, as it would have (the caller's part is already held), and the
// call ends. An action macro may wait (@WAIT@, @MORE@), so the caller may
// be gone once it returns. Between two codes nothing waits: the line is
// rendered in a few microseconds, and a carrier lost (or a board's hang-up
// signal) during them is one lost just after; the tests at the start and
// at the end of the line find it.
[[gnu::noinline]] void EndOnCarrierLost(PendingOutput& pending) {
  FlushLocal(pending);
  CarrierLost();
}

inline void TestCarrier(PendingOutput& pending) {
  if (LocalMode() || CarrierUp()) return;
  EndOnCarrierLost(pending);
}

// @Xb, @Xi and @Xn change the local window only: a change of the local
// colour (LocalColour's) at this place of the local text, from the current
// colours, made when the text is printed. The caller is sent
// nothing for them: ANSI has
// blink and inverse, but an SGR sent here would not be undone by the next
// @X code's sequence (that one resets only bold), so the caller's colours
// would drift from the sysop's.
HeldChange LocalSpecial(PieceKind kind, uint32_t at, int foreground, int background) {
  switch (kind) {
    case PieceKind::Blink:   return HeldChange{at, MakeAttribute(foreground + 16, background)};
    case PieceKind::Inverse: return HeldChange{at, MakeAttribute(background, foreground)};
    default:                 return HeldChange{at, MakeAttribute(foreground, background)};
  }
}

// Every sequence of the 16 foreground and 16 background colours, made
// once; others (a PrintLine colour out of range, say) are built per call.
constexpr int TableColours = 16;
// A colour pair's place in ColourTable::line.
constexpr int PairIndex(int foreground, int background) { return foreground * TableColours + background; }
struct SequenceTable {
  std::string sequence[TableColours][TableColours];
};

// A table colour as the renderer of a line takes it: its sequence, which
// it copies as its 16 bytes whole (the room it writes into has space), and
// takes its length, with the local attribute; its colours as Output keeps
// them, for the last code of a stretch.
struct LineColour {
  char bytes[16];
  size_t length;
  float foreground, background;
  uint8_t attribute;
};

// Writes a number's decimal digits at bytes + length on.
constexpr void AppendNumber(char* bytes, size_t& length, int number) {
  if (number >= 10) AppendNumber(bytes, length, number / 10);
  bytes[length++] = char('0' + number % 10);
}

// The same bytes as BuildSequence's, and the rest, made with the program.
constexpr LineColour MakeLineColour(int foreground, int background) {
  LineColour colour{};
  const int bold = foreground > 7 ? 1 : 0;
  colour.bytes[colour.length++] = '\x1b';
  colour.bytes[colour.length++] = '[';
  AppendNumber(colour.bytes, colour.length, bold);
  colour.bytes[colour.length++] = ';';
  AppendNumber(colour.bytes, colour.length, MapColour(foreground - 8 * bold));
  colour.bytes[colour.length++] = ';';
  AppendNumber(colour.bytes, colour.length, MapColour(background) + 10);
  colour.bytes[colour.length++] = 'm';
  colour.attribute = MakeAttribute(foreground, background);
  colour.foreground = float(foreground);
  colour.background = float(background);
  return colour;
}

// The colours of the table for the renderer, and the two characters after
// "@X", read as one key in the machine's byte order (DigitPairAt), to what
// the code is: where its colours lie in line, in bytes from the table's
// start (PairIndex's place, a character that is not a digit counting as 0;
// ColourAt finds them), or NotAColourPair for @Xb, @Xi and @Xn, which the
// third character decides alone. One table, so that one address serves
// the walk for both.
constexpr uint16_t NotAColourPair = 0xFFFF;
static_assert(TableColours * TableColours * sizeof(LineColour) <= NotAColourPair);
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
struct ColourTable {
  LineColour line[TableColours * TableColours] = {};  // at PairIndex; first, at the table's start
  uint16_t pair[1 << 16] = {};
  constexpr ColourTable() {
    for (int f = 0; f < TableColours; f++) {
      for (int b = 0; b < TableColours; b++) line[PairIndex(f, b)] = MakeLineColour(f, b);
    }
    for (int third = 0; third < 256; third++) {
      for (int fourth = 0; fourth < 256; fourth++) {
        const int key = std::endian::native == std::endian::little ? third | fourth << 8 : third << 8 | fourth;
        const uint8_t background = Background.value[third];
        pair[key] = background == NotAColour
                        ? NotAColourPair
                        : uint16_t(PairIndex(Hex.value[fourth], background) * sizeof(LineColour));
      }
    }
  }
};
constexpr ColourTable Colours;

// Every sequence of the table is ten bytes long: ESC [, the bold digit, ;,
// two digits of the foreground, ;, two of the background (from 40, or for
// a background from 8 on from 18, as BuildSequence writes them), m. The
// walk moves the caller's bytes on by that known length, in one step with
// the run behind the code.
constexpr size_t TableSequenceLength = 10;
constexpr bool EverySequenceIs(size_t length) {
  for (const LineColour& colour : Colours.line) {
    if (colour.length != length) return false;
  }
  return true;
}
static_assert(EverySequenceIs(TableSequenceLength));

// What the @X code at code is; its four characters lie inside the line.
inline uint16_t DigitPairAt(const char* code) {
  uint16_t key;
  memcpy(&key, code + 2, sizeof key);
  return Colours.pair[key];
}

// The colours of a code that DigitPairAt gives as pair: a byte offset, so
// that finding them takes no multiplication.
inline const LineColour& ColourAt(uint16_t pair) {
  return *reinterpret_cast<const LineColour*>(reinterpret_cast<const char*>(&Colours) + pair);
}

std::string BuildSequence(int foreground, int background) {
  int bold = 0;
  if (foreground > 7) {
    foreground -= 8;
    bold = 1;
  }
  return "\x1b[" + std::to_string(bold) + ";" + std::to_string(MapColour(foreground)) + ";" +
         std::to_string(MapColour(background) + 10) + "m";
}

// Made on the first use (Sequences).
const SequenceTable* sequenceTable = nullptr;

[[gnu::noinline]] const SequenceTable& MakeSequences() {
  auto* made = new SequenceTable;
  for (int f = 0; f < TableColours; f++) {
    for (int b = 0; b < TableColours; b++) made->sequence[f][b] = BuildSequence(f, b);
  }
  sequenceTable = made;
  return *made;
}

inline const SequenceTable& Sequences() { return sequenceTable != nullptr ? *sequenceTable : MakeSequences(); }

bool InTable(int colour) { return colour >= 0 && colour < TableColours; }

// The sequence of a pair outside the table, built for the last call.
std::string builtSequence;

[[gnu::noinline]] const std::string& BuiltSequence(int foreground, int background) {
  builtSequence = BuildSequence(foreground, background);
  return builtSequence;
}

// The sequence of a colour pair; valid until the next call.
inline const std::string& AnsiColourRef(int foreground, int background) {
  if (InTable(foreground) && InTable(background)) return Sequences().sequence[foreground][background];
  return BuiltSequence(foreground, background);
}

const std::string NoSequence;
}  // namespace

std::string AnsiColour(int foreground, int background) { return AnsiColourRef(foreground, background); }

std::string ColourCode(int foreground, int background) { return ColourCodeRef(foreground, background); }

bool UseColours(int foreground, int background) {
  if (foreground == KeepColour) return false;
  // The sysop always sees the colours, whatever the caller's terminal.
  LocalColour(foreground, background);
  Output.CurrentForeground = float(foreground);
  Output.CurrentBackground = float(background);
  return true;
}

const std::string& ColourCodeRef(int foreground, int background) {
  if (!UseColours(foreground, background) || Caller.GraphicsMode == 0) return NoSequence;
  return AnsiColourRef(foreground, background);
}

namespace {
// ColourCodeRefBeforeOwn's sequence when the table may not be made yet or
// the colours lie outside it: apart, so that the usual one, from the made
// table, needs no frame.
[[gnu::noinline]] const std::string* SequenceBeforeOwn(int foreground, int background) {
  return &AnsiColourRef(foreground, background);
}
}  // namespace

const std::string* ColourCodeRefBeforeOwn(const std::string& text, int foreground, int background) {
  if (text.size() < 4 || text[0] != '@' || text[1] != 'X' || DigitPairAt(text.data()) == NotAColourPair)
    return nullptr;
  Output.CurrentForeground = float(foreground);
  Output.CurrentBackground = float(background);
  if (Caller.GraphicsMode == 0) return &NoSequence;
  if (sequenceTable == nullptr || !InTable(foreground) || !InTable(background))
    return SequenceBeforeOwn(foreground, background);
  return &sequenceTable->sequence[foreground][background];
}

namespace {

// The sixteen bytes from at, which the line has: copied whole to the
// caller's bytes (when ToCaller) and to the local text (the rooms written
// into always have them), read once.
// Gives where the @ among them are, a bit for each (bit 0 for at's); 0
// when the sixteen are all plain.
template <bool ToCaller>
inline unsigned CopySixteen(const char* at, char* caller, char* local) {
#if defined(__SSE2__)
  const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  if (ToCaller) _mm_storeu_si128(reinterpret_cast<__m128i*>(caller), sixteen);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(local), sixteen);
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('@'))));
#else
  if (ToCaller) memcpy(caller, at, 16);
  memcpy(local, at, 16);
  const void* sign = memchr(at, '@', 16);
  return sign != nullptr ? 1u << (static_cast<const char*>(sign) - at) : 0;
#endif
}

// The plain run from skip bytes after at up to its @, sixteen bytes at a
// time (CopySixteen) while they are all plain and the run's place is
// before runStop, with the line going on for sixteen bytes at least from
// every place before runStop and from the run's first place; its bytes
// for the caller go callerSkip bytes after caller (behind a code's
// sequence). Moves at, caller and local on past the run, or as far as it
// went. The usual run, shorter than sixteen, is taken in one step, apart
// from the loop of the longer ones.
template <bool ToCaller>
[[gnu::always_inline]] inline void CopyRun(const char*& at, size_t skip, const char* runStop, char*& caller,
                                           size_t callerSkip, size_t& local, char* localText) {
  unsigned signs = CopySixteen<ToCaller>(at + skip, caller + callerSkip, localText + local);
  if (signs == 0) [[unlikely]] {  // sixteen plain: the run goes on
    at += skip;
    if (ToCaller) caller += callerSkip;
    do {
      if (ToCaller) caller += 16;
      local += 16;
      at += 16;
      if (at >= runStop) return;
      signs = CopySixteen<ToCaller>(at, caller, localText + local);
    } while (signs == 0);
    const size_t count = size_t(std::countr_zero(signs));
    if (ToCaller) caller += count;
    local += count;
    at += count;
    return;
  }
  const unsigned count = unsigned(std::countr_zero(signs));  // up to the first @
  if (ToCaller) caller += callerSkip + count;
  local += count;
  at += skip + count;
}

// Where the walk of a stretch has come: the next character, where the
// caller's bytes go on, the local text's next place (counted from the
// start of its buffer, as a change's place is), where the local changes go
// on, and the last colour code's colours (nullptr: none yet).
struct StretchWalk {
  const char* at;
  char* caller;
  size_t local;
  HeldChange* change;
  const LineColour* last;
};

// An @X colour code's change of the local colour and (when Coloured) its
// sequence, copied at caller as its 16 bytes whole; the caller's bytes go
// on TableSequenceLength bytes after caller then, which is left to the
// caller of this, to be joined with the move of what follows.
template <bool Coloured>
inline void SetColour(const LineColour& colour, char* caller, size_t local, HeldChange*& change,
                      const LineColour*& last) {
  *change++ = HeldChange{uint32_t(local), colour.attribute};
  if (Coloured) memcpy(caller, colour.bytes, sizeof colour.bytes);
  last = &colour;
}

// Whether the piece at at (an @, with three bytes behind it to read) is an
// @X colour code with both digits, of four bytes: then its colours are set
// (SetColour, which leaves the caller's bytes' move to the caller).
// False, and nothing done, for any other piece at an @.
template <bool Coloured>
[[gnu::always_inline]] inline bool TakeColourCode(const char* at, char* caller, size_t local, HeldChange*& change,
                                                  const LineColour*& last) {
  if (at[1] != 'X') return false;
  const uint16_t pair = DigitPairAt(at);
  if (pair == NotAColourPair) return false;
  SetColour<Coloured>(ColourAt(pair), caller, local, change, last);
  return true;
}

// The walk on from at, which is before codeStop, read without a test of
// the end, where the line goes on for sixteen bytes at least from every
// place before runStop and for twenty from every place before codeStop
// (which is not after runStop): plain runs (CopyRun), and @X colour codes
// with both digits (TakeColourCode), each with the run behind it, whose
// sixteen bytes those twenty hold. It stops at any other piece, or once
// past codeStop, and gives where. Each turn takes a code and the run
// behind it (none when an @ follows at once), so that the one test of the
// end a turn makes is codeStop's.
template <bool ToCaller, bool Coloured>
[[gnu::always_inline]] inline const char* WalkWhileSixteen(const char* at, const char* codeStop,
                                                           const char* runStop, char*& caller, size_t& local,
                                                           HeldChange*& change, const LineColour*& last,
                                                           char* localText) {
  if (*at != '@') {
    CopyRun<ToCaller>(at, 0, runStop, caller, 0, local, localText);
    if (at >= codeStop) return at;
  }
  while (TakeColourCode<Coloured>(at, caller, local, change, last)) {
    CopyRun<ToCaller>(at, 4, runStop, caller, Coloured ? TableSequenceLength : 0, local, localText);
    if (at >= codeStop) break;
  }
  return at;
}

// The walk on over the line as far as WalkWhileSixteen takes it: up to
// the last nineteen bytes in the line itself, those in a copy of the
// line's last 32 bytes with 32 @ behind, where every place before the
// line's end has twenty bytes, a plain run ends at the end at the latest,
// and an @X code cut by the end reads its missing digits as @, which
// counts as 0. The walk comes back to the line's own characters (beyond
// its end after a cut code, as the code's length takes it). No call inside
// (the other pieces are taken apart: TakeOtherPiece), so that all it has
// in hand stays in registers.
template <bool ToCaller, bool Coloured>
[[gnu::always_inline]] inline void WalkPlainAndColours(StretchWalk& walk, const char* line, size_t size,
                                                       char* localText) {
  const char* const end = line + size;
  const char* at = walk.at;
  char* caller = walk.caller;
  size_t local = walk.local;
  HeldChange* change = walk.change;
  const LineColour* last = walk.last;
  const char* const codeStop = end - std::min<size_t>(size, 19);  // before it: twenty left
  const char* const runStop = end - std::min<size_t>(size, 15);   // before it: sixteen left
  if (at < codeStop)
    at = WalkWhileSixteen<ToCaller, Coloured>(at, codeStop, runStop, caller, local, change, last, localText);
  if (at >= codeStop && at < end) {
    char tail[64];  // the walk reads from the line's first byte there on only
    memset(tail + 32, '@', 32);
    if (size >= 32) {
      memcpy(tail, end - 32, 32);
    } else if (size >= 16) {
      CopyOverlapping<16>(tail + 32 - size, line, size);
    } else {
      CopyShort(tail + 32 - size, line, size);
    }
    const char* const tailEnd = tail + 32;  // the line's end there
    const char* const stop = WalkWhileSixteen<ToCaller, Coloured>(tailEnd + (at - end), tailEnd, tailEnd, caller,
                                                                  local, change, last, localText);
    at = end + (stop - tailEnd);
  }
  walk = StretchWalk{at, caller, local, change, last};
}

// An @ that is not an @X colour code with its digits (the walk takes
// every plain run and every such code), from walk.at: taken, and the walk
// moved on past it. False, and nothing done, for a macro, which ends the
// stretch. Apart from the walk, which it would slow.
template <bool Coloured>
[[gnu::noinline]] bool TakeOtherPiece(const std::string& text, StretchWalk& walk) {
  const Piece piece = NextPiece(text, size_t(walk.at - text.data()));
  if (piece.kind == PieceKind::Macro) return false;
  if (piece.kind == PieceKind::Colour) {
    // An @X code's two digits are always colours of the table.
    SetColour<Coloured>(Colours.line[PairIndex(piece.foreground, piece.background)], walk.caller, walk.local,
                        walk.change, walk.last);
    if (Coloured) walk.caller += TableSequenceLength;
  } else if (piece.kind != PieceKind::Nothing) {
    const int foreground = int(walk.last ? walk.last->foreground : Output.CurrentForeground);
    const int background = int(walk.last ? walk.last->background : Output.CurrentBackground);
    *walk.change++ = LocalSpecial(piece.kind, uint32_t(walk.local), foreground, background);
  }
  walk.at += piece.length;
  return true;
}

// One stretch of a line, from i up to its next macro or its end, written
// in place: the caller's bytes (ToCaller; with their colour sequences when
// Coloured) straight into room at the end of the held output, the local
// text into the pending text with its colour changes. The local part stays
// pending, to be printed with the rest of the line in one print, unless
// keeping the caller's part sends a full ring's worth (which may wait for
// room): then it is printed first. Gives where the stretch ends: the
// macro's @, or the end of the line. The last colour set stands for the
// current colours until the stretch ends.
template <bool ToCaller, bool Coloured>
size_t RenderStretchAs(const std::string& text, size_t i, PendingOutput& pending) {
  const char* const line = text.data();
  const char* const end = line + text.size();
  // Room enough for the rest of the line: a plain character is one byte
  // for each side, an @X code of four characters at most ten for the
  // caller (a cut one at the line's end ten as well), and 16 more for the
  // whole-copy of the last piece; a local colour change for every three
  // characters (@Xb, @Xi, @Xn), and one more for a cut code at the end.
  const size_t rest = text.size() - i;
  char* const callerFrom = ToCaller ? HoldRoom(3 * rest + 32) : nullptr;
  LocalRooms(pending, rest + 16, rest / 3 + 1);
  char* const localText = pending.print.text;
  StretchWalk walk{line + i, callerFrom, pending.print.textStart + pending.localSize, ColoursEnd(pending), nullptr};
  // The pieces WalkPlainAndColours leaves, one at a time here, each on a
  // copy of the walk, so that the walk itself is never seen from out of
  // line and stays in registers.
  for (;;) {
    WalkPlainAndColours<ToCaller, Coloured>(walk, line, text.size(), localText);
    if (walk.at >= end) break;
    StretchWalk other = walk;
    const bool taken = TakeOtherPiece<Coloured>(text, other);
    walk = other;
    if (!taken) break;
  }
  pending.colourCount = size_t(walk.change - pending.print.changes) - pending.print.changesStart;
  if (walk.last != nullptr) {
    Output.CurrentForeground = walk.last->foreground;
    Output.CurrentBackground = walk.last->background;
  }
  pending.localSize = walk.local - pending.print.textStart;
  if (ToCaller && !HoldRoomUsedBehind(walk.caller)) {
    if (HoldRoomUsedSends(walk.caller)) FlushLocal(pending);
    HoldRoomUsed(walk.caller);
  }
  return size_t(walk.at - line);
}

size_t RenderStretch(const std::string& text, size_t i, PendingOutput& pending, bool toCaller) {
  if (!toCaller) return RenderStretchAs<false, false>(text, i, pending);
  if (Caller.GraphicsMode == 0) return RenderStretchAs<true, false>(text, i, pending);
  return RenderStretchAs<true, true>(text, i, pending);
}
}  // namespace

namespace {
// Renders the line, the status lines brought up to date first: from the
// reading now, or from one of their own (nullptr). localLineEnd (when
// given) is asked at the end whether the local window's line end goes
// with the line's own print. Gives whether it did. The status lines are
// updated here rather than by the callers, so that PrintLine's line makes
// one call for both.
bool RenderLineBody(const std::string& text, const ClockReading* now, bool (*localLineEnd)()) {
  if (now != nullptr) {
    UpdateStatusLines(*now);
  } else {
    UpdateStatusLines();
  }
  PendingLease lease;
  PendingOutput& pending = lease.Record();
  const bool remote = !LocalMode();
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    i = RenderStretch(text, i, pending, remote && !LocalMode());
    if (i >= length) break;
    // A macro. An action macro may print and send itself: what went
    // before goes first. The value goes out as it is: codes inside it are
    // not read again.
    FlushLocal(pending);
    Piece piece = NextPiece(text, i);
    std::string value = ExpandMacro(MacroToken(text, i, piece));
    TestCarrier(pending);
    if (remote && !LocalMode()) HoldForCaller(value);
    AddLocal(pending, value.data(), value.size());
    i += piece.length;
  }
  TestCarrier(pending);
  const bool lineEnded = localLineEnd != nullptr && localLineEnd();
  EndLocal(pending, lineEnded);
  return lineEnded;
}
}  // namespace

void RenderLineHeld(const std::string& text) { RenderLineBody(text, nullptr, nullptr); }

bool RenderLineHeld(const std::string& text, const ClockReading& now, bool (*localLineEnd)()) {
  return RenderLineBody(text, &now, localLineEnd);
}

void RenderLine(const std::string& text) {
  RenderLineHeld(text);
  SendHeldOutput();
}

std::string VisibleText(const std::string& text) {
  std::string visible;
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    Piece piece = NextPiece(text, i);
    if (piece.kind == PieceKind::Plain) visible += text[i];
    // Expanding the macro also performs an action macro's action.
    if (piece.kind == PieceKind::Macro) visible += ExpandMacro(MacroToken(text, i, piece));
    i += piece.length;
  }
  return visible;
}
