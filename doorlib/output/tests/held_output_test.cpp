// The output held for the caller: a printed line's bytes gather and go out
// in one send, before the door waits, looks at the caller's keys or sends
// anything else, and once they fill a ring's worth; in the order printed.
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "doorlib/core/held_output.h"
#include "doorlib/core/remote_io.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/print_line.h"
#include "output_fixture.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {
class HeldOutputTest : public OutputTest {
 protected:
  // What the line carries now, read straight off the caller's end (the
  // fixture's Receive sends the held bytes first; these tests must not).
  std::string OnTheLine(size_t atLeast = 1) {
    std::string got;
    char buffer[4096];
    struct pollfd fd = {caller.master, POLLIN, 0};
    while (poll(&fd, 1, got.size() < atLeast ? 2000 : 100) > 0 && (fd.revents & POLLIN)) {
      ssize_t n = read(caller.master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }
};

const std::string Line = LIGHT_GREEN_ON_BLACK + "Hello\r\n";

// Each of these sends what the printed lines held, before anything of its
// own: the caller has the lines once it has run.
struct Sender {
  const char* what;
  void (*run)();
  std::string own;  // what it sends itself
};
const Sender Senders[] = {
    {"a wait", [] { WaitForEvent(0); }, ""},
    {"a look at the caller's keys", [] { CallerKeysWaiting(); }, ""},
    {"taking a caller's key", [] {
       std::string key;
       GetCallerKey(key);
     }, ""},
    {"an empty send (a door's way to send them before working a while)", [] { SendToCaller(""); }, ""},
    {"a send of its own", [] { SendToCaller("?"); }, "?"},
    {"a long send of its own", [] { SendToCaller(std::string(20000, 'x')); }, std::string(20000, 'x')},
};

TEST_F(HeldOutputTest, APrintedLineWaitsForTheNextSendAndGoesOutBeforeIt) {
  for (const Sender& sender : Senders) {
    ConnectCaller();
    PrintLine("Hello", 0, 1, 10);
    PrintLine("Hello", 0, 1, 10);
    EXPECT_EQ(HeldOutputBytes(), 2 * Line.size()) << sender.what;
    EXPECT_EQ(OnTheLine(0), "") << sender.what;
    sender.run();
    EXPECT_EQ(HeldOutputBytes(), 0u) << sender.what;
    std::string expected = Line + Line + sender.own;
    EXPECT_TRUE(OnTheLine(expected.size()) == expected) << sender.what;
    TearDown();
  }
}

TEST_F(HeldOutputTest, ARingsWorthGoesOutWithoutAWait) {
  ConnectCaller();
  std::string text(70, 'a');
  std::string sent;
  while (sent.size() < 8192) {
    PrintLine(text, 0, 1, 10);
    sent += LIGHT_GREEN_ON_BLACK + text + "\r\n";
  }
  EXPECT_LT(HeldOutputBytes(), size_t(LIGHT_GREEN_ON_BLACK.size() + text.size() + 2));
  std::string got = OnTheLine(sent.size() - HeldOutputBytes());
  EXPECT_EQ(got.size(), sent.size() - HeldOutputBytes());
  EXPECT_TRUE(sent.compare(0, got.size(), got) == 0);
}

// A door printing slowly sends line by line: a line ends by sending what
// has been held for 2 ms or more, itself included.
TEST_F(HeldOutputTest, ALineHeldTwoMillisecondsGoesOutWithTheNextLine) {
  ConnectCaller();
  PrintLine("Hello", 0, 1, 10);
  ClockAdvanceFakeMs(1);
  PrintLine("Hello", 0, 1, 10);
  EXPECT_EQ(HeldOutputBytes(), 2 * Line.size());
  ClockAdvanceFakeMs(1);
  PrintLine("Hello", 0, 1, 10);
  EXPECT_EQ(HeldOutputBytes(), 0u);
  EXPECT_TRUE(OnTheLine(3 * Line.size()) == Line + Line + Line);
}

// The hold counts on the clock of the day, the one a printed line reads:
// a hold begun before midnight, or before the clock was set back, is due
// once the reading is below where it began, not a day later.
TEST_F(HeldOutputTest, AHoldIsDueWhenTheClockGoesBelowItsStart) {
  struct Case {
    const char* what;
    long heldAtSecond;
    long heldAtMs;     // the part below a second
    long laterSecond;  // -1: the fake clock moves on by laterMs instead
    long laterMs;
    bool due;
  };
  const Case cases[] = {
      {"a millisecond later", 3600, 0, -1, 1, false},
      {"two milliseconds later", 3600, 0, -1, 2, true},
      {"two milliseconds later, over midnight", 86399, 999, -1, 2, true},
      {"the clock set back a minute", 3600, 0, 3540, 0, true},
  };
  ConnectCaller();
  for (const Case& c : cases) {
    for (bool lineReading : {false, true}) {
      ClockSetFake(2026, 12, 26, c.heldAtSecond);
      ClockAdvanceFakeMs(c.heldAtMs);
      HoldForCaller("abc", 3);
      if (c.laterSecond >= 0) {
        ClockSetFake(2026, 12, 26, c.laterSecond);
      } else {
        ClockAdvanceFakeMs(c.laterMs);
      }
      if (lineReading) {
        SendHeldOutputWhenDue(ClockRead().msOfDay);
      } else {
        SendHeldOutputWhenDue();
      }
      EXPECT_EQ(HeldOutputBytes(), c.due ? 0u : 3u) << c.what << (lineReading ? ", the line's reading" : "");
      SendHeldOutput();
      EXPECT_EQ(OnTheLine(3), "abc") << c.what;
    }
  }
}

// A line's reading made before a wait inside the line (one that sent what
// was held, and the line's later bytes began a new hold) is older than the
// hold: the hold counts from its own start, so that those bytes wait for
// the next ones as long as a hold may, and no longer.
TEST_F(HeldOutputTest, AHoldBegunAfterTheLinesReadingCountsFromItsStart) {
  struct Case {
    const char* what;
    long waitMs;     // from the line's reading to the hold's start
    long laterMs;    // from the hold's start to the line's end
    bool due;
  };
  const Case cases[] = {
      {"begun a millisecond after the reading, ended at once", 1, 0, false},
      {"begun a second after the reading, ended at once", 1000, 0, false},
      {"begun a second after the reading, ended a millisecond later", 1000, 1, false},
      {"begun a second after the reading, ended two milliseconds later", 1000, 2, true},
      {"begun a millisecond after the reading, ended three milliseconds later", 1, 3, true},
  };
  ConnectCaller();
  for (const Case& c : cases) {
    ClockSetFake(2026, 12, 26, 3600);
    const long lineReading = ClockRead().msOfDay;
    ClockAdvanceFakeMs(c.waitMs);
    HoldForCaller("\r\n", 2);
    ClockAdvanceFakeMs(c.laterMs);
    SendHeldOutputWhenDue(lineReading);
    EXPECT_EQ(HeldOutputBytes(), c.due ? 0u : 2u) << c.what;
    SendHeldOutput();
    EXPECT_EQ(OnTheLine(2), "\r\n") << c.what;
  }
}

// Held pieces of every length reach the caller whole and in order, each
// behind what was held before it.
TEST_F(HeldOutputTest, PiecesOfEveryLengthAreHeldWhole) {
  const size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 40};
  ConnectCaller();
  for (size_t length : lengths) {
    std::string expected;
    for (int piece = 0; piece < 3; piece++) {
      std::string bytes;
      for (size_t i = 0; i < length; i++) bytes += char('A' + (piece * 7 + i) % 26);
      HoldForCaller(bytes.data(), bytes.size());
      expected += bytes;
    }
    EXPECT_EQ(HeldOutputBytes(), expected.size()) << length << " bytes";
    SendHeldOutput();
    EXPECT_EQ(OnTheLine(expected.size()), expected) << length << " bytes";
  }
}

TEST_F(HeldOutputTest, RenderLineSendsItsBytesBeforeItReturns) {
  ConnectCaller();
  PrintLine("a", 0, 0, 10);
  RenderLine("b@X0Ec");
  std::string expected = LIGHT_GREEN_ON_BLACK + "a" + "b" + YELLOW_ON_BLACK + "c";
  EXPECT_TRUE(OnTheLine(expected.size()) == expected);
  EXPECT_EQ(HeldOutputBytes(), 0u);
}

// The line renderer writes the caller's bytes straight into room at the
// end of the held output: what it keeps is held as any other bytes (the
// first of them start the hold), the rest of the room is given back, and a
// ring's worth, alone or with bytes held before, goes out at once.
TEST_F(HeldOutputTest, BytesWrittenInPlaceAreHeldAsOthersAre) {
  ConnectCaller();
  char* room = HoldRoom(100);
  memcpy(room, "abc", 3);
  HoldRoomUsed(room + 3);
  EXPECT_EQ(HeldOutputBytes(), 3u);
  room = HoldRoom(10);
  HoldRoomUsed(room);  // nothing written: nothing more held
  EXPECT_EQ(HeldOutputBytes(), 3u);
  SendHeldOutputWhenDue();
  EXPECT_EQ(OnTheLine(0), "");
  ClockAdvanceFakeMs(2);
  SendHeldOutputWhenDue();
  EXPECT_EQ(HeldOutputBytes(), 0u);
  EXPECT_EQ(OnTheLine(3), "abc");

  room = HoldRoom(9000);
  memset(room, 'x', 8192);
  HoldRoomUsed(room + 8192);
  EXPECT_EQ(HeldOutputBytes(), 0u);
  EXPECT_TRUE(OnTheLine(8192) == std::string(8192, 'x'));

  // Behind bytes held already: kept with them, and sent once all of them
  // make a ring's worth.
  room = HoldRoom(10);
  memcpy(room, "de", 2);
  HoldRoomUsed(room + 2);
  room = HoldRoom(200);
  memset(room, 'y', 100);
  HoldRoomUsed(room + 100);
  EXPECT_EQ(HeldOutputBytes(), 102u);
  EXPECT_EQ(OnTheLine(0), "");
  room = HoldRoom(9000);
  memset(room, 'z', 8090);
  HoldRoomUsed(room + 8090);
  EXPECT_EQ(HeldOutputBytes(), 0u);
  EXPECT_TRUE(OnTheLine(8192) == "de" + std::string(100, 'y') + std::string(8090, 'z'));
}

// A line end put in place is held as any other two bytes: behind what is
// held, the first held byte starting the hold, a ring's worth going out at
// once.
TEST_F(HeldOutputTest, ALineEndIsHeldAsOtherBytesAre) {
  struct Case {
    const char* what;
    size_t heldBefore;
    bool sentAtOnce;
  };
  const Case cases[] = {
      {"nothing held before it", 0, false},
      {"behind a line", 100, false},
      {"two bytes short of a ring's worth", 8190, true},
      {"one byte short of a ring's worth", 8191, true},
  };
  ConnectCaller();
  for (const Case& c : cases) {
    const std::string before(c.heldBefore, 'h');
    HoldForCaller(before);
    HoldLineEnd();
    EXPECT_EQ(HeldOutputBytes(), c.sentAtOnce ? 0u : c.heldBefore + 2) << c.what;
    if (!c.sentAtOnce) {
      ClockAdvanceFakeMs(1);
      SendHeldOutputWhenDue();
      EXPECT_EQ(HeldOutputBytes(), c.heldBefore + 2) << c.what << ": a millisecond later";
      ClockAdvanceFakeMs(1);
      SendHeldOutputWhenDue();
      EXPECT_EQ(HeldOutputBytes(), 0u) << c.what << ": two milliseconds later";
    }
    EXPECT_TRUE(OnTheLine(c.heldBefore + 2) == before + "\r\n") << c.what;
  }
  Caller.BaudRate = 1;  // a local caller: nothing is held
  HoldLineEnd();
  EXPECT_EQ(HeldOutputBytes(), 0u);
}

TEST_F(HeldOutputTest, ALocalCallerHoldsNothing) {
  PrintLine("Hello", 1, 2, 10);
  EXPECT_EQ(HeldOutputBytes(), 0u);
  EXPECT_EQ(ScreenText(1, 1, 5), "Hello");
}
}  // namespace
