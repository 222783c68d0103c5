/*
 * Checks the conversion between the caller's UTF-8 and the door's code-page-437 bytes in both
 * directions. A table of inputs is decoded whole, cut in two at each position and a byte at a
 * time, with the same result expected each way; a second table covers encoding, and last all 256
 * bytes go out and back. The decoder holds an unfinished sequence between calls, so each run needs
 * a new one.
 */
#include "platform/utf8_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
struct DecodeCase {
  const char* name;
  std::string in;   // UTF-8 from the caller
  std::string out;  // code-page-437 keys
};

// A well-formed character with no key gives one ? whatever its length, but a forbidden form gives
// one for each byte: E0 80 80 gives three. A sequence cut short gives one for all its bytes so
// far, and the byte that cut it is read afresh: C3 C3 A9 gives ? and then 0x82. Literals are split
// where a letter such as b would be read as part of the hex escape.
const DecodeCase decodeCases[] = {
    {"ASCII", "abc"s, "abc"s},
    {"control codes and an ANSI sequence", "\r\n\0\x1b[A\x7f"s, "\r\n\0\x1b[A\x7f"s},
    {"e acute", "\xc3\xa9"s, "\x82"s},
    {"u umlaut between letters", "a\xc3\xbc" "b"s, "a\x81" "b"s},
    {"box line", "\xe2\x94\x80"s, "\xc4"s},
    {"full block", "\xe2\x96\x88"s, "\xdb"s},
    {"no-break space is 255", "\xc2\xa0"s, "\xff"s},
    {"y diaeresis", "\xc3\xbf"s, "\x98"s},
    {"Greek beta typed for sharp s", "\xce\xb2"s, "\xe1"s},
    {"euro sign: not in the code page", "\xe2\x82\xac"s, "?"s},
    {"smiling face is not Ctrl-A", "\xe2\x98\xba"s, "?"s},
    {"note glyph is not Enter, arrow glyph not Esc", "\xe2\x99\xaa\xe2\x86\x90"s, "??"s},
    {"four-byte character", "\xf0\x9f\x98\x80" "x"s, "?x"s},
    {"stray continuation", "\x80"s, "?"s},
    {"two stray continuations", "\xbf\xbf"s, "??"s},
    {"overlong NUL", "\xc0\x80"s, "??"s},
    {"overlong three-byte", "\xe0\x80\x80"s, "???"s},
    {"surrogate", "\xed\xa0\x80"s, "???"s},
    {"past U+10FFFF", "\xf4\x90\x80\x80"s, "????"s},
    {"F5 FE FF", "\xf5\xfe\xff"s, "???"s},
    {"two-byte cut short by a letter", "\xc3" "A"s, "?A"s},
    {"three-byte cut short by a letter", "\xe2\x94" "x"s, "?x"s},
    {"cut short by a new sequence", "\xc3\xc3\xa9"s, "?\x82"s},
    {"cut short by CR", "\xe2\r"s, "?\r"s},
    {"half a sequence waits", "ab\xe2\x94"s, "ab"s},
};

std::string Feed(Utf8Decoder& decoder, const std::string& in) {
  std::vector<uint8_t> out(in.size() + 1);
  size_t put = Utf8ToCp437(decoder, reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data());
  // One more than came in, because a waiting half sequence can come out as ? on top of this piece:
  // after C3, the single byte A gives ?A.
  EXPECT_LE(put, in.size() + 1);
  return std::string(out.begin(), out.begin() + static_cast<long>(put));
}

std::string Encode(uint8_t byte) {
  uint8_t out[3];
  int count = Cp437ToUtf8(byte, out);
  return std::string(out, out + count);
}
}  // namespace

TEST(Utf8Filter, Decodes) {
  for (const DecodeCase& c : decodeCases) {
    Utf8Decoder decoder;
    EXPECT_EQ(Feed(decoder, c.in), c.out) << c.name;
  }
}

TEST(Utf8Filter, EverySplitPoint) {
  for (const DecodeCase& c : decodeCases) {
    for (size_t split = 0; split <= c.in.size(); split++) {
      Utf8Decoder decoder;
      std::string out = Feed(decoder, c.in.substr(0, split));
      out += Feed(decoder, c.in.substr(split));
      EXPECT_EQ(out, c.out) << c.name << " split at " << split;
    }
    Utf8Decoder decoder;
    std::string out;
    for (char byte : c.in) out += Feed(decoder, std::string(1, byte));
    EXPECT_EQ(out, c.out) << c.name << " byte at a time";
  }
}

// The half sequence left at the end of one read is finished by the next.
TEST(Utf8Filter, HalfSequenceFinishedLater) {
  Utf8Decoder decoder;
  EXPECT_EQ(Feed(decoder, "\xe2"s), "");
  EXPECT_EQ(Feed(decoder, "\x94"s), "");
  EXPECT_EQ(Feed(decoder, "\x80z"s), "\xc4z");
}

TEST(Utf8Filter, Encodes) {
  // Control codes go out as themselves, not as the code page's glyphs, so CR and escape sequences
  // reach the terminal unchanged.
  struct {
    uint8_t byte;
    std::string utf8;
  } const cases[] = {
      {'A', "A"s},           {0x1B, "\x1b"s},         {0x0D, "\r"s},           {0x00, "\0"s},
      {0x7F, "\x7f"s},       {0x82, "\xc3\xa9"s},     {0xC4, "\xe2\x94\x80"s}, {0xDB, "\xe2\x96\x88"s},
      {0xFF, "\xc2\xa0"s},   {0x98, "\xc3\xbf"s},     {0x9E, "\xe2\x82\xa7"s},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.byte), c.utf8) << int(c.byte);
}

// Every byte the door sends comes back as itself when the caller's
// terminal types what it was shown.
TEST(Utf8Filter, EveryByteRoundTrips) {
  // This needs a different character for each byte: were two sent alike, one would come back as
  // the other.
  for (int byte = 0; byte < 256; byte++) {
    Utf8Decoder decoder;
    EXPECT_EQ(Feed(decoder, Encode(static_cast<uint8_t>(byte))), std::string(1, static_cast<char>(byte)))
        << byte;
  }
}
