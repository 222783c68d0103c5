/*
 * Feeds telnet byte streams to TelnetFromCaller and compares the data bytes let through, the
 * replies for the caller and the window size left in the filter. One table of cases runs three
 * ways: whole, cut in two at each position, and a byte at a time, with the same result expected
 * each way. Begin readies the filter, Feed passes one piece through it and ExpectCase compares.
 * The filter carries its state from piece to piece, so each run starts with a new one.
 */
#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {
// Command and option bytes, spelt out so that the cases read as telnet.
#define IAC "\xff"
#define DONT "\xfe"
#define DO "\xfd"
#define WONT "\xfc"
#define WILL "\xfb"
#define SB "\xfa"
#define GA "\xf9"
#define EL "\xf8"
#define AYT "\xf6"
#define IP "\xf4"
#define DM "\xf2"
#define NOP "\xf1"
#define SE "\xf0"
// This one is a zero byte, so a case needs the s suffix: it takes the length from the joined
// literals, where a plain C string would stop here. A closing ""s gives the suffix to the whole
// run of macros.
#define BINARY "\x00"
#define ECHO "\x01"
#define SGA "\x03"
#define TTYPE "\x18"
#define NAWS "\x1f"
#define LINEMODE "\x22"

// The answer to Are You There.
#define AYT_ANSWER "\r\n[Yes]\r\n"s

// What the door asks for when it starts.
const std::string opening = IAC WILL BINARY IAC DO BINARY IAC WILL ECHO IAC WILL SGA IAC DO NAWS ""s;

struct FilterCase {
  const char* name;
  bool started;          // TelnetStart first (its requests are not in replies)
  std::string in;
  std::string out;       // the data bytes
  std::string replies;   // what the door answers
  int width = 0, height = 0;
  bool windowKnown = false;
};

// Width and height are two bytes each, high byte first: 00 50 00 18 is 80 by 24. A 255 among them
// is doubled like data, so 00 FF FF 01 00 is 255 by 256, while F6 with no IAC before it is a plain
// 246, not AYT. The two directions of an option are separate: WILL ECHO gets DONT, though the door
// itself asked to echo.
const FilterCase filterCases[] = {
    {"plain text", true, "abc"s, "abc"s, ""s},
    {"bytes 0 and 255 as data", true, "\0" IAC IAC "\0"s, "\0\xff\0"s, ""s},
    {"doubled IAC twice", true, IAC IAC IAC IAC ""s, "\xff\xff"s, ""s},
    {"NOP between letters", true, "a" IAC NOP "b"s, "ab"s, ""s},
    {"GA DM IP EL", true, IAC GA "x" IAC DM IAC IP IAC EL ""s, "x"s, ""s},
    // Are You There: out of the input, answered with a line to see.
    {"AYT answered", true, "a" IAC AYT "b"s, "ab"s, AYT_ANSWER},
    {"AYT among other commands", true, IAC GA IAC AYT "x" IAC DM IAC IP IAC EL ""s, "x"s, AYT_ANSWER},
    {"AYTs while the answer waits", true, IAC AYT "y" IAC AYT IAC AYT ""s, "y"s, AYT_ANSWER},
    {"AYT beside a refusal", true, IAC AYT IAC DO TTYPE IAC AYT ""s, ""s, AYT_ANSWER IAC WONT TTYPE ""s},
    {"CR, AYT, then LF", true, "\r" IAC AYT "\n"s, "\r"s, AYT_ANSWER},
    {"AYT cutting a sub-negotiation", true, IAC SB TTYPE "xy" IAC AYT "k"s, "k"s, AYT_ANSWER},
    {"AYT inside a sub-negotiation's data", true, IAC SB NAWS "\0" AYT "\0\x18" IAC SE "m"s, "m"s, ""s,
     246, 24, true},
    {"IAC IAC then AYT byte is data", true, IAC IAC AYT ""s, "\xff\xf6"s, ""s},
    {"unknown command byte", true, IAC "\x10" "y"s, "y"s, ""s},
    {"stray SE", true, IAC SE "z"s, "z"s, ""s},
    {"CR NUL is one CR", true, "a\r\0b"s, "a\rb"s, ""s},
    {"CR LF is one CR", true, "a\r\nb"s, "a\rb"s, ""s},
    {"lone CR", true, "\rb"s, "\rb"s, ""s},
    {"two Enters", true, "\r\n\r\0"s, "\r\r"s, ""s},
    {"CR CR LF", true, "\r\r\n"s, "\r\r"s, ""s},
    {"LF and NUL not after CR stay", true, "\n\0"s, "\n\0"s, ""s},
    {"CR, a command, then LF", true, "\r" IAC NOP "\n"s, "\r"s, ""s},
    {"CR then IAC IAC", true, "\r" IAC IAC ""s, "\r\xff"s, ""s},
    // Answers to the door's own requests are not answered.
    {"client agrees to everything", true,
     IAC DO BINARY IAC WILL BINARY IAC DO ECHO IAC DO SGA IAC WILL NAWS ""s, ""s, ""s},
    {"client refuses everything", true,
     IAC DONT BINARY IAC WONT BINARY IAC DONT ECHO IAC DONT SGA IAC WONT NAWS ""s, ""s, ""s},
    {"a request in force is not answered again", true, IAC DO ECHO IAC DO ECHO "k"s, "k"s, ""s},
    {"refused, then asked by the client", true, IAC DONT ECHO IAC DO ECHO ""s, ""s, IAC WILL ECHO ""s},
    {"withdrawn after agreeing", true, IAC DO ECHO IAC DONT ECHO ""s, ""s, IAC WONT ECHO ""s},
    {"withdrawn twice", true, IAC WILL NAWS IAC WONT NAWS IAC WONT NAWS ""s, ""s, IAC DONT NAWS ""s},
    // What the door does not support is refused, once per request.
    {"DO TTYPE refused", true, IAC DO TTYPE ""s, ""s, IAC WONT TTYPE ""s},
    {"WILL TTYPE refused", true, IAC WILL TTYPE ""s, ""s, IAC DONT TTYPE ""s},
    {"client echo refused", true, IAC WILL ECHO ""s, ""s, IAC DONT ECHO ""s},
    {"DO NAWS refused", true, IAC DO NAWS ""s, ""s, IAC WONT NAWS ""s},
    {"WILL LINEMODE refused", true, IAC WILL LINEMODE "q"s, "q"s, IAC DONT LINEMODE ""s},
    {"refusals are not answered", true, IAC WONT TTYPE IAC DONT TTYPE ""s, ""s, ""s},
    {"client offers SGA", true, IAC WILL SGA IAC WILL SGA ""s, ""s, IAC DO SGA ""s},
    {"fresh filter answers requests", false, IAC DO BINARY IAC WILL ECHO ""s, ""s,
     IAC WILL BINARY IAC DONT ECHO ""s},
    // Sub-negotiations.
    {"window size", true, IAC WILL NAWS IAC SB NAWS "\0\x50\0\x18" IAC SE "x"s, "x"s, ""s, 80, 24, true},
    {"window width 255 doubled", true, IAC SB NAWS "\0" IAC IAC "\x01\x00"s + IAC SE ""s, ""s, ""s, 255,
     256, true},
    {"window size sent twice", true,
     IAC SB NAWS "\0\x50\0\x18" IAC SE IAC SB NAWS "\0\x84\0\x2b" IAC SE ""s, ""s, ""s, 132, 43, true},
    {"window size too short", true, IAC SB NAWS "\0\x50\0" IAC SE "a"s, "a"s, ""s},
    {"window size too long", true, IAC SB NAWS "\0\x50\0\x18\0" IAC SE "a"s, "a"s, ""s},
    {"terminal type text removed", true, IAC SB TTYPE "\0XTERM" IAC SE "ok"s, "ok"s, ""s},
    {"sub-negotiation cut by a command", true, IAC SB TTYPE "xy" IAC WILL TTYPE "k"s, "k"s,
     IAC DONT TTYPE ""s},
    {"sub-negotiation that does not end", true, "a" IAC SB TTYPE "never ending\r\n"s, "a"s, ""s},
};

std::string Feed(TelnetFilter& filter, const std::string& in, std::string& replies) {
  std::vector<uint8_t> out(in.size() + 1);
  size_t put = TelnetFromCaller(filter, reinterpret_cast<const uint8_t*>(in.data()), in.size(), out.data(),
                                replies);
  // No piece may give more than its own length. A byte at a time, this rules out holding back a CR
  // until the next byte is known: for CR b the second call would then give two bytes for one.
  EXPECT_LE(put, in.size());
  return std::string(out.begin(), out.begin() + static_cast<long>(put));
}

void Begin(TelnetFilter& filter, bool started) {
  std::string requests;
  if (started) {
    TelnetStart(filter, requests);
    // The cases lean on these exact requests: DO ECHO gets no answer because it agrees to WILL
    // ECHO, while DO TTYPE, which was not offered, is refused.
    EXPECT_EQ(requests, opening);
  } else {
    // With no request waiting, DO BINARY counts as the client's own and is answered WILL BINARY;
    // after TelnetStart it is an agreement and gets no answer.
    filter = TelnetFilter{};
  }
}

void ExpectCase(const FilterCase& c, TelnetFilter& filter, const std::string& out,
                const std::string& replies, const std::string& how) {
  EXPECT_EQ(out, c.out) << c.name << how;
  EXPECT_EQ(replies, c.replies) << c.name << how;
  EXPECT_EQ(filter.windowKnown, c.windowKnown) << c.name << how;
  if (c.windowKnown) {
    EXPECT_EQ(filter.width, c.width) << c.name << how;
    EXPECT_EQ(filter.height, c.height) << c.name << how;
  }
}
}  // namespace

TEST(TelnetFilter, WholeInput) {
  for (const FilterCase& c : filterCases) {
    TelnetFilter filter;
    Begin(filter, c.started);
    std::string replies;
    std::string out = Feed(filter, c.in, replies);
    ExpectCase(c, filter, out, replies, "");
  }
}

// A command split across two reads at any point gives what it gives whole.
TEST(TelnetFilter, EverySplitPoint) {
  for (const FilterCase& c : filterCases) {
    // Both ends are included, so one of the pieces is empty there and must change nothing. With a
    // CR LF b cut after the CR, the filter must still know of the CR to drop the LF.
    for (size_t split = 0; split <= c.in.size(); split++) {
      TelnetFilter filter;
      Begin(filter, c.started);
      std::string replies;
      std::string out = Feed(filter, c.in.substr(0, split), replies);
      // The replies run on in the same string; emptied in between, they would lack the first
      // piece's answers when compared.
      out += Feed(filter, c.in.substr(split), replies);
      ExpectCase(c, filter, out, replies, " split at " + std::to_string(split));
    }
  }
}

// A window size of nine bytes, from IAC SB to IAC SE, arrives here in nine calls, so a half-read
// command and the bytes collected so far must both live in the filter.
TEST(TelnetFilter, ByteAtATime) {
  for (const FilterCase& c : filterCases) {
    TelnetFilter filter;
    Begin(filter, c.started);
    std::string replies, out;
    for (char byte : c.in) out += Feed(filter, std::string(1, byte), replies);
    ExpectCase(c, filter, out, replies, " byte at a time");
  }
}

TEST(TelnetFilter, FloodOfRequestsHasBoundedAnswers) {
  TelnetFilter filter;
  Begin(filter, true);
  std::string flood;
  // Three bytes each, so a refusal for every one would make 30000 bytes of replies.
  for (int i = 0; i < 10000; i++) flood += IAC WILL TTYPE ""s;
  std::string replies;
  EXPECT_EQ(Feed(filter, flood + "k", replies), "k");
  EXPECT_LE(replies.size(), TelnetMaxReplies);
  EXPECT_EQ(replies.substr(0, 3), IAC DONT TTYPE ""s);
}

// A sub-negotiation of a megabyte keeps no more than its first bytes, lets
// nothing through, and the filter is itself again once it ends.
TEST(TelnetFilter, EndlessSubNegotiationIsSwallowedWithoutGrowing) {
  TelnetFilter filter;
  Begin(filter, true);
  std::string replies;
  std::string chunk(4096, 'x');
  // 256 chunks of 4096 bytes make the megabyte. Only the first has the opening bytes, so later
  // calls must know from the filter that they are inside a sub-negotiation. IAC SB NAWS has no
  // zero byte, so it can be joined on without the s suffix.
  for (int i = 0; i < 256; i++) EXPECT_EQ(Feed(filter, i == 0 ? IAC SB NAWS + chunk : chunk, replies), "");
  EXPECT_LE(filter.subLength, TelnetSubKept + 1);
  EXPECT_EQ(Feed(filter, IAC SE "after"s, replies), "after");
  // The first four bytes alone would read as a window of 30840 by 30840 (0x7878 each); a
  // sub-negotiation of the wrong length must set none.
  EXPECT_FALSE(filter.windowKnown);
  EXPECT_EQ(replies, "");
}

TEST(TelnetFilter, OutputDoublesOnly255) {
  for (int byte = 0; byte < 256; byte++) {
    uint8_t out[2] = {0, 0};
    int count = TelnetToCaller(static_cast<uint8_t>(byte), out);
    // A single 255 would reach the caller as IAC, the start of a command. CR gets no such care: 13
    // goes out alone, with no NUL after it.
    EXPECT_EQ(count, byte == 255 ? 2 : 1) << byte;
    EXPECT_EQ(out[0], byte);
    if (count == 2) {
      EXPECT_EQ(out[1], 255);
    }
  }
}
