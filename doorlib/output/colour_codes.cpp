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

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/macros.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/status_lines.h"
#include "support/screen/local_output.h"
#include "doorlib/core/held_output.h"
#include "doorlib/core/remote_io.h"

namespace {
// PC colours 0 to 7 to ANSI foreground numbers; other values pass unchanged.
const int AnsiNumber[8] = {30, 34, 32, 36, 31, 35, 33, 37};

int MapColour(int pc) { return pc >= 0 && pc <= 7 ? AnsiNumber[pc] : pc; }

int HexDigit(const std::string& text, size_t i) {
  if (i >= text.size()) return 0;
  char c = text[i];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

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
const SpecialCode SpecialCodes[] = {
    {'b', PieceKind::Blink},
    {'i', PieceKind::Inverse},
    {'n', PieceKind::Normal},
};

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

// What one line has gathered for both screens and not yet handed on: runs
// of plain text (and, for the caller, the colour sequences between them)
// go out as one piece each. The local text, with the local colour changes
// at their places in it, is printed in one print before anything else
// touches the window; the caller's bytes go before any other send, so that
// the order on the line is the order of the text.
struct PendingOutput {
  std::string caller;
  std::string local;
  std::vector<WinColourChange> colours;  // the local colour changes inside local
};

// The pending output of the lines being rendered, kept from line to line
// so that a line allocates nothing: each line takes the record of its
// depth, an action macro's own lines (a line inside a line) the next one.
// The depth is given back however the line ends (an end of the call that
// unwinds through it in the tests too).
class PendingLease {
 public:
  PendingLease() {
    static std::vector<std::unique_ptr<PendingOutput>> records;
    if (records.size() <= depth) records.push_back(std::make_unique<PendingOutput>());
    record = records[depth].get();
    record->caller.clear();
    record->local.clear();
    record->colours.clear();
    depth++;
  }
  ~PendingLease() { depth--; }
  PendingLease(const PendingLease&) = delete;
  PendingLease& operator=(const PendingLease&) = delete;
  PendingOutput& Record() { return *record; }

 private:
  static inline size_t depth = 0;
  PendingOutput* record;
};

void FlushLocal(PendingOutput& pending) {
  if (pending.local.empty() && pending.colours.empty()) return;
  if (pending.colours.empty()) {
    LocalPrint(pending.local, 0);
  } else {
    LocalPrintColoured(pending.local, pending.colours.data(), pending.colours.size());
    pending.colours.clear();
  }
  pending.local.clear();
}

// A change of the local colour (LocalColour's) at this point of the text,
// made when the text is printed.
void LocalColourAt(PendingOutput& pending, int foreground, int background) {
  pending.colours.push_back(WinColourChange{pending.local.size(), MakeAttribute(foreground, background)});
}

// The caller's part joins the output held for the caller (held_output.h),
// which a full ring's worth, a wait or any other send sends on.
void FlushCaller(PendingOutput& pending) {
  if (pending.caller.empty()) return;
  if (!LocalMode()) HoldForCaller(pending.caller);
  pending.caller.clear();
}

// The carrier test after a macro: on a loss, what went before still goes
// out first, as it would have, and the call ends. An action macro may
// wait (@WAIT@, @MORE@), so the caller may be gone once it returns. Between
// two codes nothing waits: the line is rendered in a few microseconds, and
// a carrier lost (or a board's hang-up signal) during them is one lost
// just after; the tests at the start and at the end of the line find it.
void TestCarrier(PendingOutput& pending) {
  if (LocalMode() || CarrierPresent() != 0) return;
  FlushLocal(pending);
  FlushCaller(pending);
  CarrierLost();
}

// @Xb, @Xi and @Xn change the local window only. The caller is sent
// nothing for them: ANSI has
// blink and inverse, but an SGR sent here would not be undone by the next
// @X code's sequence (that one resets only bold), so the caller's colours
// would drift from the sysop's.
void LocalSpecial(PieceKind kind, PendingOutput& pending) {
  int foreground = int(Output.CurrentForeground);
  int background = int(Output.CurrentBackground);
  switch (kind) {
    case PieceKind::Blink:   LocalColourAt(pending, foreground + 16, background); break;
    case PieceKind::Inverse: LocalColourAt(pending, background, foreground); break;
    default:                 LocalColourAt(pending, foreground, background); break;
  }
}

// Every sequence of the 16 foreground and 16 background colours, made
// once; others (a PrintLine colour out of range, say) are built per call.
constexpr int TableColours = 16;
struct SequenceTable {
  std::string sequence[TableColours][TableColours];
};

std::string BuildSequence(int foreground, int background) {
  int bold = 0;
  if (foreground > 7) {
    foreground -= 8;
    bold = 1;
  }
  return "\x1b[" + std::to_string(bold) + ";" + std::to_string(MapColour(foreground)) + ";" +
         std::to_string(MapColour(background) + 10) + "m";
}

const SequenceTable& Sequences() {
  static const SequenceTable* table = [] {
    auto* made = new SequenceTable;
    for (int f = 0; f < TableColours; f++)
      for (int b = 0; b < TableColours; b++) made->sequence[f][b] = BuildSequence(f, b);
    return made;
  }();
  return *table;
}

bool InTable(int colour) { return colour >= 0 && colour < TableColours; }

// The sequence of a colour pair; valid until the next call.
const std::string& AnsiColourRef(int foreground, int background) {
  static std::string built;
  if (InTable(foreground) && InTable(background)) return Sequences().sequence[foreground][background];
  built = BuildSequence(foreground, background);
  return built;
}
}  // namespace

std::string AnsiColour(int foreground, int background) { return AnsiColourRef(foreground, background); }

std::string ColourCode(int foreground, int background) {
  if (foreground == KeepColour) return "";
  // The sysop always sees the colours, whatever the caller's terminal.
  LocalColour(foreground, background);
  Output.CurrentForeground = float(foreground);
  Output.CurrentBackground = float(background);
  if (Caller.GraphicsMode == 0) return "";
  return AnsiColourRef(foreground, background);
}

void RenderLineHeld(const std::string& text) {
  UpdateStatusLines();
  PendingLease lease;
  PendingOutput& pending = lease.Record();
  const SequenceTable& sequences = Sequences();
  const bool remote = !LocalMode();
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    if (text[i] != '@') {
      // A run of plain text, up to the next @ or the end of the line.
      size_t end = text.find('@', i);
      if (end == std::string::npos) end = length;
      if (remote) pending.caller.append(text, i, end - i);
      pending.local.append(text, i, end - i);
      i = end;
      continue;
    }
    Piece piece = NextPiece(text, i);
    switch (piece.kind) {
      case PieceKind::Plain:
        break;
      case PieceKind::Blink:
      case PieceKind::Inverse:
      case PieceKind::Normal:
        LocalSpecial(piece.kind, pending);
        break;
      case PieceKind::Colour: {
        int foreground = piece.foreground, background = piece.background;
        LocalColourAt(pending, foreground, background);
        Output.CurrentForeground = float(foreground);
        Output.CurrentBackground = float(background);
        // An @X code's two digits are always colours of the table.
        if (remote && Caller.GraphicsMode != 0) pending.caller += sequences.sequence[foreground][background];
        break;
      }
      case PieceKind::Nothing:
        break;
      case PieceKind::Macro: {
        // An action macro may print and send itself: what went before goes
        // first. The value goes out as it is: codes inside it are not read
        // again.
        FlushLocal(pending);
        FlushCaller(pending);
        std::string value = ExpandMacro(MacroToken(text, i, piece));
        TestCarrier(pending);
        if (remote && !LocalMode()) pending.caller += value;
        pending.local += value;
        break;
      }
    }
    i += piece.length;
  }
  FlushLocal(pending);
  FlushCaller(pending);
  if (!LocalMode() && CarrierPresent() == 0) CarrierLost();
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
