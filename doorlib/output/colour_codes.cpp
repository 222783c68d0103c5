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

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/macros.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/status_lines.h"
#include "support/screen/local_output.h"
#include "support/serial/com_driver.h"
#include "support/serial/remote_io.h"

namespace {
constexpr int16_t TransmitRingFull = -8;  // ComSend: no room in the ring
constexpr int RoomWaitMs = 1000;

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
struct Piece {
  PieceKind kind;
  size_t length;
  int background = 0;
  int foreground = 0;
  std::string token;  // a macro's token, both @ included
};

Piece MakePiece(PieceKind kind, size_t length, int background = 0, int foreground = 0) {
  Piece piece{kind, length, background, foreground, ""};
  return piece;
}

struct SpecialCode {
  const char* code;
  PieceKind kind;
};
const SpecialCode SpecialCodes[] = {
    {"@Xb", PieceKind::Blink},
    {"@Xi", PieceKind::Inverse},
    {"@Xn", PieceKind::Normal},
};

bool StartsAt(const std::string& text, size_t i, const char* code) {
  return text.compare(i, std::char_traits<char>::length(code), code) == 0;
}

Piece NextPiece(const std::string& text, size_t i) {
  if (text[i] != '@') return MakePiece(PieceKind::Plain, 1);
  if (StartsAt(text, i, "@X")) {
    for (const SpecialCode& special : SpecialCodes) {
      if (StartsAt(text, i, special.code)) return MakePiece(special.kind, 3);
    }
    return MakePiece(PieceKind::Colour, 4, HexDigit(text, i + 2), HexDigit(text, i + 3));
  }
  if (StartsAt(text, i, "@@")) return MakePiece(PieceKind::Nothing, 2);
  size_t close = text.find('@', i + 1);
  if (close == std::string::npos) return MakePiece(PieceKind::Nothing, 2);
  Piece macro = MakePiece(PieceKind::Macro, close - i + 1);
  macro.token = text.substr(i, close - i + 1);
  return macro;
}

int CallerPort() { return int(std::lround(Caller.CommPort)); }
bool LocalMode() { return Caller.BaudRate == 1; }

// Plain characters go straight into the transmit ring, one at a time. A
// character the full ring refuses is sent again once there is room, so the
// caller gets the whole line; only a dropped carrier (or a port that is not
// open) ends the retrying, and the carrier test at the end of the line
// then ends the call.
void SendPlainCharacter(char c) {
  const std::string one(1, c);
  int16_t error = 0;
  ComSend(CallerPort(), one, error);
  while (error == TransmitRingFull) {
    if (CarrierPresent() == 0) return;
    ComWaitForRoom(CallerPort(), 1, RoomWaitMs);
    ComSend(CallerPort(), one, error);
  }
}

// @Xb, @Xi and @Xn change the local window only. The caller is sent
// nothing for them but the empty send, which tests the carrier: ANSI has
// blink and inverse, but an SGR sent here would not be undone by the next
// @X code's sequence (that one resets only bold), so the caller's colours
// would drift from the sysop's.
void LocalSpecial(PieceKind kind) {
  int foreground = int(Output.CurrentForeground);
  int background = int(Output.CurrentBackground);
  SendToCaller("");
  switch (kind) {
    case PieceKind::Blink:   LocalColour(foreground + 16, background); break;
    case PieceKind::Inverse: LocalColour(background, foreground); break;
    default:                 LocalColour(foreground, background); break;
  }
}
}  // namespace

std::string AnsiColour(int foreground, int background) {
  int bold = 0;
  if (foreground > 7) {
    foreground -= 8;
    bold = 1;
  }
  return "\x1b[" + std::to_string(bold) + ";" + std::to_string(MapColour(foreground)) + ";" +
         std::to_string(MapColour(background) + 10) + "m";
}

std::string ColourCode(int foreground, int background) {
  if (foreground == KeepColour) return "";
  std::string sequence = AnsiColour(foreground, background);
  // The sysop always sees the colours, whatever the caller's terminal.
  LocalColour(foreground, background);
  if (Caller.GraphicsMode == 0) sequence.clear();
  Output.CurrentForeground = float(foreground);
  Output.CurrentBackground = float(background);
  return sequence;
}

void RenderLine(const std::string& text) {
  UpdateStatusLines();
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    Piece piece = NextPiece(text, i);
    switch (piece.kind) {
      case PieceKind::Plain:
        if (!LocalMode()) SendPlainCharacter(text[i]);
        LocalPrint(std::string(1, text[i]), 0);
        break;
      case PieceKind::Blink:
      case PieceKind::Inverse:
      case PieceKind::Normal:
        LocalSpecial(piece.kind);
        break;
      case PieceKind::Colour:
        SendToCaller(ColourCode(piece.foreground, piece.background));
        break;
      case PieceKind::Nothing:
        break;
      case PieceKind::Macro: {
        // The value goes out as it is: codes inside it are not read again.
        std::string value = ExpandMacro(piece.token);
        SendToCaller(value);
        LocalPrint(value, 0);
        break;
      }
    }
    i += piece.length;
  }
  if (!LocalMode() && CarrierPresent() == 0) CarrierLost();
}

std::string VisibleText(const std::string& text) {
  std::string visible;
  const size_t length = text.size();
  size_t i = 0;
  while (i < length) {
    Piece piece = NextPiece(text, i);
    if (piece.kind == PieceKind::Plain) visible += text[i];
    // Expanding the macro also performs an action macro's action.
    if (piece.kind == PieceKind::Macro) visible += ExpandMacro(piece.token);
    i += piece.length;
  }
  return visible;
}
