// Terminal key sequences to DOS keys. DOS gives a typed character as one
// byte, and a function or Alt key as NUL followed by the key's PC scan
// code. The table covers what xterm-like terminals, the Linux console and
// VT100 keypads send; Alt with a key arrives as ESC before the key.
#include "platform/console_keys.h"

#include "platform/console.h"

namespace {
constexpr int Scan(int code) { return 256 + code; }  // NUL, then the code
constexpr char Esc = 0x1B;

struct TerminalKey {
  const char* sequence;
  int dosKey;  // below 256 one character, otherwise NUL and a scan code
};

const TerminalKey terminalKeys[] = {
    {"\r", 13},  {"\n", 13},  {"\x1bOM", 13},  // Enter, keypad Enter
    {"\x7f", 8}, {"\b", 8},                    // Backspace (DEL or ^H)
    {"\t", 9},
    // F1 to F10: scan codes 59 to 68.
    {"\x1bOP", Scan(59)}, {"\x1b[11~", Scan(59)}, {"\x1b[[A", Scan(59)},
    {"\x1bOQ", Scan(60)}, {"\x1b[12~", Scan(60)}, {"\x1b[[B", Scan(60)},
    {"\x1bOR", Scan(61)}, {"\x1b[13~", Scan(61)}, {"\x1b[[C", Scan(61)},
    {"\x1bOS", Scan(62)}, {"\x1b[14~", Scan(62)}, {"\x1b[[D", Scan(62)},
    {"\x1b[15~", Scan(63)}, {"\x1b[[E", Scan(63)},
    {"\x1b[17~", Scan(64)}, {"\x1b[18~", Scan(65)}, {"\x1b[19~", Scan(66)},
    {"\x1b[20~", Scan(67)}, {"\x1b[21~", Scan(68)},
    // The cursor block.
    {"\x1b[A", Scan(72)}, {"\x1bOA", Scan(72)},  // Up
    {"\x1b[B", Scan(80)}, {"\x1bOB", Scan(80)},  // Down
    {"\x1b[D", Scan(75)}, {"\x1bOD", Scan(75)},  // Left
    {"\x1b[C", Scan(77)}, {"\x1bOC", Scan(77)},  // Right
    {"\x1b[H", Scan(71)}, {"\x1bOH", Scan(71)}, {"\x1b[1~", Scan(71)}, {"\x1b[7~", Scan(71)},  // Home
    {"\x1b[F", Scan(79)}, {"\x1bOF", Scan(79)}, {"\x1b[4~", Scan(79)}, {"\x1b[8~", Scan(79)},  // End
    {"\x1b[5~", Scan(73)}, {"\x1b[6~", Scan(81)},  // PgUp, PgDn
    {"\x1b[2~", Scan(82)}, {"\x1b[3~", Scan(83)},  // Ins, Del
    // Alt with a letter: the letter's scan code, shifted or not.
    {"\x1bq", Scan(16)}, {"\x1bQ", Scan(16)}, {"\x1bw", Scan(17)}, {"\x1bW", Scan(17)},
    {"\x1b" "e", Scan(18)}, {"\x1b" "E", Scan(18)}, {"\x1br", Scan(19)}, {"\x1bR", Scan(19)},
    {"\x1bt", Scan(20)}, {"\x1bT", Scan(20)}, {"\x1by", Scan(21)}, {"\x1bY", Scan(21)},
    {"\x1bu", Scan(22)}, {"\x1bU", Scan(22)}, {"\x1bi", Scan(23)}, {"\x1bI", Scan(23)},
    {"\x1bo", Scan(24)}, {"\x1bO", Scan(24)}, {"\x1bp", Scan(25)}, {"\x1bP", Scan(25)},
    {"\x1b" "a", Scan(30)}, {"\x1b" "A", Scan(30)}, {"\x1bs", Scan(31)}, {"\x1bS", Scan(31)},
    {"\x1b" "d", Scan(32)}, {"\x1b" "D", Scan(32)}, {"\x1b" "f", Scan(33)}, {"\x1b" "F", Scan(33)},
    {"\x1bg", Scan(34)}, {"\x1bG", Scan(34)}, {"\x1bh", Scan(35)}, {"\x1bH", Scan(35)},
    {"\x1bj", Scan(36)}, {"\x1bJ", Scan(36)}, {"\x1bk", Scan(37)}, {"\x1bK", Scan(37)},
    {"\x1bl", Scan(38)}, {"\x1bL", Scan(38)}, {"\x1bz", Scan(44)}, {"\x1bZ", Scan(44)},
    {"\x1bx", Scan(45)}, {"\x1bX", Scan(45)}, {"\x1b" "c", Scan(46)}, {"\x1b" "C", Scan(46)},
    {"\x1bv", Scan(47)}, {"\x1bV", Scan(47)}, {"\x1b" "b", Scan(48)}, {"\x1b" "B", Scan(48)},
    {"\x1bn", Scan(49)}, {"\x1bN", Scan(49)}, {"\x1bm", Scan(50)}, {"\x1bM", Scan(50)},
    // Alt with a digit: 1 to 9 are 120 to 128, 0 is 129.
    {"\x1b" "1", Scan(120)}, {"\x1b" "2", Scan(121)}, {"\x1b" "3", Scan(122)}, {"\x1b" "4", Scan(123)},
    {"\x1b" "5", Scan(124)}, {"\x1b" "6", Scan(125)}, {"\x1b" "7", Scan(126)}, {"\x1b" "8", Scan(127)},
    {"\x1b" "9", Scan(128)}, {"\x1b" "0", Scan(129)},
};

std::string DosKey(int dosKey) {
  if (dosKey < 256) return std::string(1, char(dosKey));
  return std::string{'\0', char(dosKey - 256)};
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// An ESC [ or ESC O sequence that the table does not know: parameters and
// intermediates, then a final byte from 40h to 7Eh. It is swallowed whole,
// so that it does not arrive as typed letters. Gives its length, 0 while
// unfinished, or -1 when the bytes are no such sequence.
int UnknownSequenceLength(std::string_view bytes) {
  for (size_t i = 2; i < bytes.size(); i++) {
    unsigned char c = bytes[i];
    if (c >= 0x40 && c <= 0x7E) return int(i + 1);
    if (bytes[1] == 'O' || c < 0x20 || c > 0x3F) return -1;
  }
  return 0;
}

// A UTF-8 character; Unicode becomes its code page 437 byte or nothing.
size_t DecodeUtf8(std::string_view bytes, bool noMore, std::string& key) {
  unsigned char lead = bytes[0];
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  key.clear();
  if (length == 0) return 1;  // not a lead byte: dropped
  char32_t u = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; i++) {
    if (i >= bytes.size()) return noMore ? i : 0;
    unsigned char c = bytes[i];
    if ((c & 0xC0) != 0x80) return i;  // broken: drop what came so far
    u = (u << 6) | (c & 0x3F);
  }
  int code = u < 0x80 ? 0 : UnicodeToCp437(u);  // an over-long ASCII is no character
  if (code > 0) key = std::string(1, char(code));
  return length;
}
}  // namespace

size_t DecodeTerminalKey(std::string_view bytes, bool noMore, std::string& key) {
  key.clear();
  // The longest sequence of the table that the bytes begin with; wait for
  // more while the bytes could still become a longer one.
  const TerminalKey* match = nullptr;
  size_t matchLength = 0;
  bool longerPossible = false;
  for (const TerminalKey& entry : terminalKeys) {
    std::string_view sequence = entry.sequence;
    if (StartsWith(bytes, sequence)) {
      if (sequence.size() > matchLength) {
        match = &entry;
        matchLength = sequence.size();
      }
    } else if (sequence.size() > bytes.size() && StartsWith(sequence, bytes)) {
      longerPossible = true;
    }
  }
  if (longerPossible && !noMore) return 0;

  unsigned char first = bytes[0];
  if (first == Esc && bytes.size() >= 2 && (bytes[1] == '[' || bytes[1] == 'O') &&
      (!match || matchLength == 2)) {
    int length = UnknownSequenceLength(bytes);
    if (length == 0 && !noMore && !match) return 0;
    if (length > 0) return size_t(length);
  }
  if (match) {
    key = DosKey(match->dosKey);
    return matchLength;
  }
  if (first == Esc) {
    if (bytes.size() == 1 && !noMore) return 0;
    key = "\x1b";  // a lone Esc, or Esc before a key that is not Alt-able
    return 1;
  }
  if (first >= 0x80) return DecodeUtf8(bytes, noMore, key);
  if (first == 0) return 1;  // a NUL alone would look like the start of a scan code
  key = std::string(1, char(first));
  return 1;
}
