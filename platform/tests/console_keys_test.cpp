// The terminal's key sequences decoded to DOS keys, without a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_keys.h"

namespace {
// A DOS extended key is two bytes, a NUL and then the scan code. The braces build the string from
// single characters, so the leading NUL counts; a plain C string would end there.
std::string Extended(int scanCode) { return std::string{'\0', char(scanCode)}; }

// All the keys in the bytes, as a terminal that sent nothing more.
std::vector<std::string> Keys(std::string bytes) {
  std::vector<std::string> keys;
  while (!bytes.empty()) {
    std::string key;
    size_t used = DecodeTerminalKey(bytes, true, key);
    EXPECT_GT(used, 0u);
    // EXPECT_GT records the failure but goes on, and a count of zero would erase nothing, so
    // without this break the loop would never end.
    if (used == 0) break;
    // Bytes used with an empty key are input swallowed without a keystroke. They add nothing to
    // the list, which is how the tests below can expect {}.
    if (!key.empty()) keys.push_back(key);
    bytes.erase(0, used);
  }
  return keys;
}

struct KeyCase {
  std::string bytes;
  std::string key;
};

TEST(TerminalKeys, SequencesBecomeDosKeys) {
  // "\x1b" "a" is split in two because a hex escape takes every hex digit after it: "\x1ba" would
  // be read as one escape. Letters such as x or q need no split.
  const KeyCase cases[] = {
      {"\x1bOP", Extended(59)},   {"\x1b[11~", Extended(59)}, {"\x1b[[A", Extended(59)},
      {"\x1bOQ", Extended(60)},   {"\x1bOR", Extended(61)},   {"\x1bOS", Extended(62)},
      {"\x1b[15~", Extended(63)}, {"\x1b[17~", Extended(64)}, {"\x1b[18~", Extended(65)},
      {"\x1b[19~", Extended(66)}, {"\x1b[20~", Extended(67)}, {"\x1b[21~", Extended(68)},
      {"\x1bx", Extended(45)},    {"\x1bX", Extended(45)},    {"\x1bn", Extended(49)},
      {"\x1bq", Extended(16)},    {"\x1bp", Extended(25)},    {"\x1b" "a", Extended(30)},
      {"\x1bl", Extended(38)},    {"\x1bz", Extended(44)},    {"\x1bm", Extended(50)},
      {"\x1b" "1", Extended(120)}, {"\x1b" "0", Extended(129)},
      {"\x1b[A", Extended(72)},   {"\x1bOB", Extended(80)},   {"\x1b[D", Extended(75)},
      {"\x1b[C", Extended(77)},   {"\x1b[H", Extended(71)},   {"\x1b[4~", Extended(79)},
      {"\x1b[5~", Extended(73)},  {"\x1b[6~", Extended(81)},  {"\x1b[2~", Extended(82)},
      {"\x1b[3~", Extended(83)},
      {"\r", "\r"},  {"\n", "\r"},  {"\x1bOM", "\r"},  {"\x7f", "\b"},  {"\b", "\b"},
      {"\t", "\t"},  {"\x1b", "\x1b"},  {"a", "a"},  {"\x03", "\x03"},
      {"\xc3\xa9", "\x82"},       // e acute
      {"\xe2\x94\x80", "\xc4"},   // box drawing horizontal
      {"\xe2\x96\x88", "\xdb"},   // full block
  };
  for (const KeyCase& c : cases) {
    // Leaves out the first byte, mostly an unprintable Esc. For a one-byte case substr(1) is an
    // empty string; an empty case would throw.
    SCOPED_TRACE(c.bytes.substr(1));
    std::vector<std::string> keys = Keys(c.bytes);
    // ASSERT rather than EXPECT, since keys[0] below must exist.
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0], c.key);
  }
}

TEST(TerminalKeys, EveryAltLetterHasItsScanCode) {
  const std::string rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  // Scan codes run on by one along a keyboard row, so the first of each row is enough: e is at
  // index 2 of the top row, giving 16 + 2 = 18.
  const int firstCodes[] = {16, 30, 44};
  for (int r = 0; r < 3; r++) {
    for (size_t i = 0; i < rows[r].size(); i++) {
      for (char letter : {rows[r][i], char(rows[r][i] - 'a' + 'A')}) {
        SCOPED_TRACE(letter);
        EXPECT_EQ(Keys(std::string("\x1b") + letter), std::vector<std::string>{Extended(firstCodes[r] + int(i))});
      }
    }
  }
}

TEST(TerminalKeys, UnfinishedSequencesWaitForMore) {
  const std::string prefixes[] = {"\x1b", "\x1bO", "\x1b[", "\x1b[1", "\x1b[11", "\x1b[[", "\xe2\x94",
                                  "\xc3", "\x1b[1;5"};
  for (const std::string& bytes : prefixes) {
    SCOPED_TRACE(bytes.substr(1));
    std::string key = "unchanged";
    // With false, more bytes may still come, so zero are used. "\x1bO" must wait here, yet gives
    // Alt-O through Keys, which passes true.
    EXPECT_EQ(DecodeTerminalKey(bytes, false, key), 0u);
  }
}

struct ManyCase {
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(TerminalKeys, LoneEscapeAndWhatFollowsIt) {
  const ManyCase cases[] = {
      {"\x1b", {"\x1b"}},
      {"\x1b\x1b", {"\x1b", "\x1b"}},
      {"\x1b\x1bOP", {"\x1b", Extended(59)}},
      {"\x1b[", {"\x1b", "["}},           // nothing more came: Esc, then [
      {"\x1bO", {Extended(24)}},         // Alt-O once nothing more comes
      {"\x1b?", {"\x1b", "?"}},
      {"ab\r", {"a", "b", "\r"}},
      {"\x1bOPx\x1b[21~", {Extended(59), "x", Extended(68)}},
  };
  for (const ManyCase& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    EXPECT_EQ(Keys(c.bytes), c.keys);
  }
}

TEST(TerminalKeys, UnknownSequencesAndBytesGiveNoKey) {
  // The NUL case needs the count constructor: "\0" as a literal would make an empty string, and
  // Keys would decode nothing.
  const ManyCase cases[] = {
      {"\x1b[1;5A", {}},          // Ctrl-Up: not a key here, and no letters
      {"\x1b[200~x", {"x"}},      // bracketed paste start
      {"\x1bOx", {}},
      {std::string(1, '\0'), {}},
      {"\x80", {}},               // a stray continuation byte
      {"\xf0\x9f\x98\x80", {}},   // an emoji: no code page 437 character
      {"\xe2\x82\xac", {}},       // the euro sign: none either
      {"\xc0\x81", {}},           // an over-long form
      {"\xc3(", {"("}},           // a broken sequence drops its start only
  };
  for (const ManyCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Keys(c.bytes), c.keys);
  }
}

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
  // An int counter, because a uint8_t would wrap from 255 to 0 and never reach 256.
  for (int c = 0; c < 256; c++) {
    SCOPED_TRACE(c);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(uint8_t(c))), c);
  }
}

TEST(Cp437, KnownCharacters) {
  // The way back is not one to one: U+263A and U+0001 both give 0x01, as sharp s and beta both
  // give 0xE1.
  EXPECT_EQ(Cp437ToUnicode(0xC4), U'\u2500');
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);  // beta looks like sharp s
  EXPECT_EQ(UnicodeToCp437(U'\x01'), 0x01);     // Ctrl-A stays itself
  // Zero stands for no such character, though it is also the code of NUL itself.
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), 0);
}
}  // namespace
