// The watchers' protocol: each message through its encoder and back, the
// reader on streams cut at every length, and a table of broken streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/watch_protocol.h"

namespace {
// Each cast keeps the low eight bits of the shifted length: 300 (0x012C) gives 00 00 01 2C. The
// braces make a list of characters, so zero bytes stay in the string.
std::string Header(uint8_t type, uint32_t length) {
  return std::string{char(type), char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
}

// The four bytes of pid differ, so a wrong byte order shows, and minutesLeft is negative to check
// that the sign survives. The lengths of the two texts, 10 and 15 bytes, are counted in the header
// test below: change them together.
WatchWelcomeMessage SampleWelcome() {
  WatchWelcomeMessage w;
  w.node = 3;
  w.pid = 0x01020304;
  w.startedAt = 1798000000;
  w.minutesLeft = -2;
  w.callerName = "JOHN SMITH";
  w.program = "Cadger Bell 1.o";
  return w;
}

WatchScreenMessage SampleScreen() {
  WatchScreenMessage s;
  // Neighbouring bytes differ and the pattern repeats only after 256, so cells that arrive shifted
  // do not compare equal.
  for (int i = 0; i < WatchScreenCellBytes; i++) s.cells[i] = uint8_t(i * 7);
  s.cursorRow = 24;
  s.cursorColumn = 79;
  s.cursorShown = true;
  return s;
}

// Every message of the stream, fed in pieces of `piece` bytes.
std::vector<std::pair<uint8_t, std::string>> ReadAll(WatchSide side, const std::string& stream, size_t piece,
                                                     WatchRead& last) {
  WatchReader reader;
  reader.side = side;
  std::vector<std::pair<uint8_t, std::string>> messages;
  last = WatchRead::NeedMore;
  // `last` is the reader's final answer: NeedMore when the stream ran out between or inside
  // messages, Bad when it broke, which also stops the feeding. An empty stream never enters the
  // loop and leaves NeedMore.
  for (size_t at = 0; at < stream.size() && last != WatchRead::Bad; at += piece) {
    WatchReaderFeed(reader, std::string_view(stream).substr(at, piece));
    uint8_t type = 0;
    std::string payload;
    while ((last = WatchReaderNext(reader, type, payload)) == WatchRead::Message) messages.push_back({type, payload});
  }
  return messages;
}
}  // namespace

TEST(WatchProtocol, HeaderIsTypeThenBigEndianLength) {
  // The key is given as a character list because a string literal would end at its leading NUL.
  EXPECT_EQ(WatchEncodeKey(std::string({'\0', 68})), Header(WatchKey, 2) + std::string({'\0', 68}));
  EXPECT_EQ(WatchEncodeHello(WatchHelloMessage{1, WatchPurposeWatch}), Header(WatchHello, 3) + std::string({0, 1, 2}));
  std::string welcome = WatchEncodeWelcome(SampleWelcome());
  // 20 fixed bytes, then each text behind a length byte of its own: 47 in all.
  EXPECT_EQ(welcome.substr(0, 5), Header(WatchWelcome, 20 + 1 + 10 + 1 + 15));
  // Past the 5 header bytes, the node follows two bytes holding 0 and 1; it takes two bytes itself
  // and pid four, high byte first.
  EXPECT_EQ(welcome.substr(5, 8), (std::string{0, 1, 0, 3, 1, 2, 3, 4}));
  EXPECT_EQ(WatchEncodeScreen(SampleScreen()).size(), 5 + WatchScreenBytes);
}

TEST(WatchProtocol, EveryMessageComesBackWhateverThePiecesItArrivesIn) {
  std::string toDoor = WatchEncodeHello({WatchVersion, WatchPurposeWatch}) + WatchEncodeKey("a") +
                       WatchEncodeKey(std::string{'\0', 45});
  std::string toWatcher = WatchEncodeWelcome(SampleWelcome()) + WatchEncodeScreen(SampleScreen());
  // Pieces of 1 and 2 split the header, 5 is exactly its length, 7 falls across message borders,
  // and 4096 brings several messages in one feed, which the reader must hand out one by one.
  for (size_t piece : {size_t(1), size_t(2), size_t(5), size_t(7), size_t(4096)}) {
    SCOPED_TRACE(piece);
    WatchRead last;
    auto door = ReadAll(WatchSide::Door, toDoor, piece, last);
    EXPECT_EQ(last, WatchRead::NeedMore);
    ASSERT_EQ(door.size(), 3u);
    WatchHelloMessage hello;
    ASSERT_TRUE(WatchDecodeHello(door[0].second, hello));
    EXPECT_EQ(hello.version, WatchVersion);
    EXPECT_EQ(hello.purpose, WatchPurposeWatch);
    std::string key;
    EXPECT_TRUE(WatchDecodeKey(door[1].second, key));
    EXPECT_EQ(key, "a");
    EXPECT_TRUE(WatchDecodeKey(door[2].second, key));
    EXPECT_EQ(key, std::string({'\0', 45}));

    auto watcher = ReadAll(WatchSide::Watcher, toWatcher, piece, last);
    ASSERT_EQ(watcher.size(), 2u);
    WatchWelcomeMessage w;
    ASSERT_TRUE(WatchDecodeWelcome(watcher[0].second, w));
    EXPECT_EQ(w.node, 3);
    EXPECT_EQ(w.pid, 0x01020304u);
    EXPECT_EQ(w.startedAt, 1798000000);
    EXPECT_EQ(w.minutesLeft, -2);
    EXPECT_EQ(w.callerName, "JOHN SMITH");
    EXPECT_EQ(w.program, "Cadger Bell 1.o");
    WatchScreenMessage s;
    ASSERT_TRUE(WatchDecodeScreen(watcher[1].second, s));
    EXPECT_EQ(s.cursorRow, 24);
    EXPECT_EQ(s.cursorColumn, 79);
    EXPECT_TRUE(s.cursorShown);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.cells), 4000),
              std::string(reinterpret_cast<const char*>(SampleScreen().cells), 4000));
  }
}

TEST(WatchProtocol, AStreamCutShortIsNeverAMessage) {
  std::string message = WatchEncodeScreen(SampleScreen());
  // The full length is left out, since it would be a message. Every shorter cut, 0 included, must
  // leave the reader waiting and not condemn a stream that may still go on.
  for (size_t cut = 0; cut < message.size(); cut++) {
    WatchRead last;
    auto messages = ReadAll(WatchSide::Watcher, message.substr(0, cut), 4096, last);
    ASSERT_TRUE(messages.empty()) << cut;
    ASSERT_NE(last, WatchRead::Bad) << cut;
  }
}

TEST(WatchProtocol, WelcomeTextsAreCutTo255Bytes) {
  WatchWelcomeMessage w = SampleWelcome();
  // One byte holds a text's length, so 255 is the most it can tell. The encoder must cut the text
  // along with the length, or the decoder would take the rest of the name for the next text.
  w.callerName = std::string(400, 'x');
  WatchRead last;
  auto messages = ReadAll(WatchSide::Watcher, WatchEncodeWelcome(w), 4096, last);
  ASSERT_EQ(messages.size(), 1u);
  WatchWelcomeMessage back;
  ASSERT_TRUE(WatchDecodeWelcome(messages[0].second, back));
  EXPECT_EQ(back.callerName, std::string(255, 'x'));
}

struct BadStream {
  const char* what;
  WatchSide side;
  std::string bytes;
  size_t decidedAt = 5;  // the bytes after which the stream is known bad
};

TEST(WatchProtocol, BrokenStreamsAreBadAsSoonAsTheirHeaderIsIn) {
  // The welcome limits follow from its layout: 20 fixed bytes and two length bytes make at least
  // 22, and two texts of 255 bring it to 532, so 21 and 533 are refused. In the last case a good
  // key of 6 bytes comes first, so the verdict falls at byte 11.
  const BadStream cases[] = {
      {"unknown type", WatchSide::Door, Header(0x7F, 1) + "x"},
      {"type zero", WatchSide::Door, Header(0, 0)},
      {"the door's own message sent to it", WatchSide::Door, Header(WatchScreen, WatchScreenBytes)},
      {"a watcher's message sent to a watcher", WatchSide::Watcher, Header(WatchKey, 1) + "a"},
      {"length 2^32-1", WatchSide::Door, Header(WatchKey, 0xFFFFFFFFu)},
      {"length 2^32-1 screen", WatchSide::Watcher, Header(WatchScreen, 0xFFFFFFFFu)},
      {"empty key", WatchSide::Door, Header(WatchKey, 0)},
      {"key of three bytes", WatchSide::Door, Header(WatchKey, 3) + "abc"},
      {"short hello", WatchSide::Door, Header(WatchHello, 2) + "ab"},
      {"screen one byte short", WatchSide::Watcher, Header(WatchScreen, WatchScreenBytes - 1)},
      {"screen one byte long", WatchSide::Watcher, Header(WatchScreen, WatchScreenBytes + 1)},
      {"welcome too long", WatchSide::Watcher, Header(WatchWelcome, 20 + 2 + 2 * 255 + 1)},
      {"welcome too short", WatchSide::Watcher, Header(WatchWelcome, 21)},
      {"garbage", WatchSide::Door, "GET / HTTP/1.0\r\n\r\n"},
      {"good key, then garbage", WatchSide::Door, WatchEncodeKey("a") + "\xff\xff\xff\xff\xff", 6 + 5},
  };
  for (const BadStream& c : cases) {
    SCOPED_TRACE(c.what);
    WatchRead last;
    ReadAll(c.side, c.bytes, 4096, last);
    EXPECT_EQ(last, WatchRead::Bad);
    // Only the header was needed: the same with the payload left out.
    ReadAll(c.side, c.bytes.substr(0, c.decidedAt), 4096, last);
    EXPECT_EQ(last, WatchRead::Bad);
    // One byte less must not be Bad, even where the type in the first byte is already wrong: the
    // reader judges a header only when all 5 bytes are in.
    ReadAll(c.side, c.bytes.substr(0, c.decidedAt - 1), 4096, last);
    EXPECT_NE(last, WatchRead::Bad);
  }
}

TEST(WatchProtocol, ABadStreamStaysBadAndKeepsNothing) {
  WatchReader reader;
  // The reader's side is left at its default; this header is bad for either side.
  WatchReaderFeed(reader, Header(WatchKey, 0xFFFFFFFFu));
  uint8_t type;
  std::string payload;
  EXPECT_EQ(WatchReaderNext(reader, type, payload), WatchRead::Bad);
  EXPECT_FALSE(reader.problem.empty());
  // A well-formed message after the break must not revive the reader, as the place where messages
  // begin is lost. The buffer stays empty, so further feeding cannot make it grow.
  WatchReaderFeed(reader, WatchEncodeKey("a"));
  EXPECT_EQ(WatchReaderNext(reader, type, payload), WatchRead::Bad);
  EXPECT_TRUE(reader.buffer.empty());
}

struct PayloadCase {
  const char* what;
  std::string payload;
  bool good;
};

TEST(WatchProtocol, PayloadsAreCheckedFieldByField) {
  // A key is one byte other than NUL, or NUL and a second byte. "ab" is as long as F10 but lacks
  // the leading NUL.
  const PayloadCase keys[] = {
      {"a letter", "a", true},           {"a code page 437 line", "\xc4", true},
      {"F10", std::string{'\0', 68}, true}, {"a lone NUL", std::string(1, '\0'), false},
      {"two letters", "ab", false},
  };
  for (const PayloadCase& c : keys) {
    std::string key;
    EXPECT_EQ(WatchDecodeKey(c.payload, key), c.good) << c.what;
  }
  const PayloadCase hellos[] = {
      {"describe", std::string{0, 1, 1}, true},
      {"watch", std::string{0, 1, 2}, true},
      {"purpose 0", std::string{0, 1, 0}, false},
      {"purpose 3", std::string{0, 1, 3}, false},
  };
  for (const PayloadCase& c : hellos) {
    WatchHelloMessage hello;
    EXPECT_EQ(WatchDecodeHello(c.payload, hello), c.good) << c.what;
  }
  // Skips the 5 header bytes and keeps the 20 before the texts, so that each case below differs
  // only in its texts.
  std::string fixed = WatchEncodeWelcome(SampleWelcome()).substr(5, 20);
  // The texts must fill the payload exactly: a length of 5 with two bytes left, no length byte for
  // the program, and a byte left over are each refused.
  const PayloadCase welcomes[] = {
      {"two empty texts", fixed + std::string{0, 0}, true},
      {"name longer than what is left", fixed + std::string{5, 'a', 'b'}, false},
      {"program missing", fixed + std::string{1, 'a'}, false},
      {"a byte after the texts", fixed + std::string{0, 0, 'x'}, false},
  };
  for (const PayloadCase& c : welcomes) {
    WatchWelcomeMessage w;
    EXPECT_EQ(WatchDecodeWelcome(c.payload, w), c.good) << c.what;
  }
  std::string cells(4000, ' ');
  // Row, column and the cursor flag come before the cells. 24 and 79 are the last good values, so
  // 25 and 80 test the first bad ones; the flag may be only 0 or 1.
  const PayloadCase screens[] = {
      {"last cell", std::string{24, 79, 1} + cells, true},
      {"row 25", std::string{25, 0, 1} + cells, false},
      {"column 80", std::string{0, 80, 0} + cells, false},
      {"unknown flag", std::string{0, 0, 2} + cells, false},
  };
  for (const PayloadCase& c : screens) {
    WatchScreenMessage s;
    EXPECT_EQ(WatchDecodeScreen(c.payload, s), c.good) << c.what;
  }
}
