// The staged line kind around a line of the test's own: one end of a
// socket pair, whose other end plays the caller, with a limit the test sets
// on how much one write takes.
#include "platform/line_stages.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

using namespace std::string_literals;

namespace {
#define IAC "\xff"
#define DONT "\xfe"
#define DO "\xfd"
#define WILL "\xfb"
#define SB "\xfa"
#define SE "\xf0"
#define AYT "\xf6"
#define ECHO "\x01"
#define TTYPE "\x18"
#define NAWS "\x1f"
const std::string opening = IAC WILL "\0" IAC DO "\0" IAC WILL ECHO IAC WILL "\x03" IAC DO NAWS ""s;

struct PairLine {
  int doorEnd = -1, callerEnd = -1;
  long writeLimit = 0;  // 0: no limit
  int restores = 0;
  int outputFlushes = 0;
} pair;

bool PairOpen(SerialDevice& device, const std::string& path) {
  device.path = path;
  device.fd = pair.doorEnd;
  device.outFd = pair.doorEnd;
  device.changeFd = 77;  // not polled here: only seen to be passed on
  device.modemPollMs = 55;
  return true;
}
bool PairConfigure(SerialDevice&, long, int, int, int) { return true; }
void PairSetCtsFlow(SerialDevice&, bool) {}
long PairRead(SerialDevice& device, uint8_t* bytes, long count) {
  ssize_t got = recv(device.fd, bytes, static_cast<size_t>(count), MSG_DONTWAIT);
  if (got > 0) return got;
  if (got == 0) return -1;
  return errno == EAGAIN ? 0 : -1;
}
long PairWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t*, long secondCount) {
  EXPECT_EQ(secondCount, 0);  // the stages hand the line one piece
  long count = pair.writeLimit > 0 && firstCount > pair.writeLimit ? pair.writeLimit : firstCount;
  ssize_t put = send(device.fd, first, static_cast<size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (put >= 0) return put;
  return errno == EAGAIN ? 0 : -1;
}
ModemRead PairModemStatus(SerialDevice&, uint8_t&) { return ModemRead::NoModemLines; }
void PairSetModemLine(SerialDevice&, uint8_t, bool) {}
bool PairLineErrors(SerialDevice&, SerialLineErrors&) { return false; }
void PairHoldOutput(SerialDevice&, bool) {}
void PairFlushInput(SerialDevice& device) {
  uint8_t bytes[256];
  while (PairRead(device, bytes, sizeof bytes) > 0) {
  }
}
long PairOutputQueued(SerialDevice&) { return 0; }
bool PairHasFifo(SerialDevice&) { return false; }
void PairRestore(SerialDevice& device) {
  pair.restores++;
  device.fd = -1;
}
void PairFlushOutput(SerialDevice&) { pair.outputFlushes++; }
const SerialDeviceKind pairKind = {
    PairOpen,         PairConfigure,    PairSetCtsFlow, PairRead,       PairWrite,
    PairModemStatus,  PairSetModemLine, PairLineErrors, PairHoldOutput, PairFlushInput,
    PairOutputQueued, PairHasFifo,      PairRestore,    PairFlushOutput,
    true,
};

class LineStages : public ::testing::Test {
 protected:
  SerialDevice device;

  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    pair = PairLine{};
    pair.doorEnd = fds[0];
    pair.callerEnd = fds[1];
  }
  void TearDown() override {
    if (device.kind && device.state) device.kind->restore(device);
    LineStagesUse(false, false);
    close(pair.doorEnd);
    if (pair.callerEnd >= 0) close(pair.callerEnd);
  }

  void Open(bool telnet, bool utf8) {
    LineStagesUse(telnet, utf8);
    device.kind = LineStagesWrap(&pairKind);
    ASSERT_NE(device.kind, &pairKind);
    ASSERT_TRUE(device.kind->open(device, "pair"));
    // The pump polls the inner line's descriptors.
    EXPECT_EQ(device.fd, pair.doorEnd);
    EXPECT_EQ(device.outFd, pair.doorEnd);
    EXPECT_EQ(device.changeFd, 77);
    EXPECT_EQ(device.modemPollMs, 55);
    EXPECT_EQ(device.path, "pair");
  }

  // What the caller's end has received so far.
  std::string CallerReceives() {
    std::string got;
    char bytes[4096];
    for (;;) {
      ssize_t count = recv(pair.callerEnd, bytes, sizeof bytes, MSG_DONTWAIT);
      if (count <= 0) return got;
      got.append(bytes, static_cast<size_t>(count));
    }
  }
  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(send(pair.callerEnd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
  // What the door reads now, as the pump would: with count bytes of room.
  std::string DoorReads(long count = 4096) {
    std::string buffer(static_cast<size_t>(count), '\0');
    long got = device.kind->read(device, reinterpret_cast<uint8_t*>(buffer.data()), count);
    EXPECT_GE(got, 0);
    return buffer.substr(0, static_cast<size_t>(got < 0 ? 0 : got));
  }
  // Hands text to the line as the pump hands a ring over, again and again
  // until every byte is taken; gives the number of writes.
  int DoorSends(const std::string& text) {
    size_t at = 0;
    int writes = 0;
    while (at < text.size() && writes < 1000) {
      long put = device.kind->write(device, reinterpret_cast<const uint8_t*>(text.data()) + at,
                                    static_cast<long>(text.size() - at), nullptr, 0);
      EXPECT_GE(put, 0);
      if (put < 0) break;
      at += static_cast<size_t>(put);
      writes++;
    }
    EXPECT_EQ(at, text.size());
    return writes;
  }
};
}  // namespace

TEST_F(LineStages, NoStageLeavesTheKindAlone) {
  LineStagesUse(false, false);
  EXPECT_EQ(LineStagesWrap(&pairKind), &pairKind);
}

TEST_F(LineStages, TelnetOpensWithItsRequests) {
  Open(true, false);
  EXPECT_EQ(CallerReceives(), opening);
}

TEST_F(LineStages, OutputForms) {
  struct {
    bool telnet, utf8;
    std::string door, wire;
  } const cases[] = {
      {true, false, "a\xff" "b\xff\xff"s, "a\xff\xff" "b\xff\xff\xff\xff"s},
      {false, true, "\xc4\xff" "A\r\n"s, "\xe2\x94\x80\xc2\xa0" "A\r\n"s},
      {true, true, "\xff\x82"s, "\xc2\xa0\xc3\xa9"s},
  };
  for (const auto& c : cases) {
    Open(c.telnet, c.utf8);
    CallerReceives();
    DoorSends(c.door);
    EXPECT_EQ(CallerReceives(), c.wire);
    device.kind->restore(device);
  }
}

// A line that takes a byte or two at a time cuts forms in half; the rest of
// each goes at the next write, before anything after it. The opening
// requests that did not go at the open go before the first byte.
TEST_F(LineStages, HalfSentFormIsFinishedFirst) {
  for (long limit = 1; limit <= 4; limit++) {
    pair.writeLimit = limit;
    Open(true, true);
    int writes = DoorSends("\xc4\xdb" "x\xc4"s);
    EXPECT_GE(writes, 10 / limit) << limit;
    EXPECT_EQ(CallerReceives(), opening + "\xe2\x94\x80\xe2\x96\x88x\xe2\x94\x80"s) << limit;
    device.kind->restore(device);
    Open(true, false);
    DoorSends("\xff\xff" "a"s);
    EXPECT_EQ(CallerReceives(), opening + "\xff\xff\xff\xff" "a"s) << limit;
    device.kind->restore(device);
  }
}

TEST_F(LineStages, InputLosesCommandsAndAnswersRequests) {
  Open(true, false);
  CallerReceives();
  CallerSends(IAC DO ECHO "ab" IAC WILL TTYPE "\r\0"s);
  EXPECT_EQ(DoorReads(), "ab\r");
  EXPECT_EQ(CallerReceives(), IAC DONT TTYPE ""s);
  // A command split across reads.
  CallerSends(IAC ""s);
  EXPECT_EQ(DoorReads(), "");
  CallerSends(SB NAWS "\0\x50"s);
  EXPECT_EQ(DoorReads(), "");
  int width = 0, height = 0;
  EXPECT_FALSE(LineStagesWindowSize(width, height));
  CallerSends("\0\x19" IAC SE "c"s);
  EXPECT_EQ(DoorReads(), "c");
  ASSERT_TRUE(LineStagesWindowSize(width, height));
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 25);
}

TEST_F(LineStages, Utf8InputJoinsAndKeepsWhatDoesNotFit) {
  Open(false, true);
  CallerSends("\xe2\x94"s);
  EXPECT_EQ(DoorReads(), "");
  CallerSends("\x80\xc3"s);
  EXPECT_EQ(DoorReads(), "\xc4"s);
  CallerSends("A"s);  // cuts the open sequence short: '?' and 'A', one at a time
  EXPECT_EQ(DoorReads(1), "?");
  EXPECT_EQ(DoorReads(1), "A");
  EXPECT_EQ(DoorReads(1), "");
}

// Input from before the open is dropped, but its telnet commands are still
// taken: an answer to the opening requests stays an answer.
TEST_F(LineStages, FlushKeepsTheNegotiation) {
  Open(true, false);
  CallerReceives();
  CallerSends(IAC WILL NAWS IAC SB NAWS "\0\x84\0\x2b" IAC SE "junk" IAC DO ECHO ""s);
  device.kind->flushInput(device);
  EXPECT_EQ(DoorReads(), "");
  EXPECT_EQ(CallerReceives(), "");  // all of it answers the door's requests
  int width = 0, height = 0;
  ASSERT_TRUE(LineStagesWindowSize(width, height));
  EXPECT_EQ(width, 132);
  EXPECT_EQ(height, 43);
}

// A close that gives up on the last bytes drops the answers that wait and
// the rest of a half-sent form, and the line's own output.
TEST_F(LineStages, FlushOutputDropsWhatWaits) {
  pair.writeLimit = 4;
  Open(true, true);  // the opening requests go in part
  EXPECT_GT(device.kind->outputQueued(device), 0);
  device.kind->flushOutput(device);
  EXPECT_EQ(device.kind->outputQueued(device), 0);
  EXPECT_EQ(pair.outputFlushes, 1);
  pair.writeLimit = 0;
  DoorSends("A"s);
  EXPECT_EQ(CallerReceives(), opening.substr(0, 4) + "A");
}

// Are You There reaches the caller as its answer, as it is (UTF-8 on or
// not: the answer is plain ASCII), and never the door's input; split
// across reads it is answered once.
TEST_F(LineStages, AreYouThereIsAnsweredOnTheLine) {
  for (bool utf8 : {false, true}) {
    Open(true, utf8);
    CallerReceives();
    CallerSends("a" IAC AYT "b"s);
    EXPECT_EQ(DoorReads(), "ab") << utf8;
    EXPECT_EQ(CallerReceives(), "\r\n[Yes]\r\n") << utf8;
    CallerSends(IAC ""s);
    EXPECT_EQ(DoorReads(), "") << utf8;
    CallerSends(AYT "c"s);
    EXPECT_EQ(DoorReads(), "c") << utf8;
    DoorSends("\xc4"s);
    EXPECT_EQ(CallerReceives(), "\r\n[Yes]\r\n"s + (utf8 ? "\xe2\x94\x80" : "\xc4")) << utf8;
    device.kind->restore(device);
  }
}

// The caller hanging up in the middle of a command is the line gone.
TEST_F(LineStages, HangUpInsideACommand) {
  Open(true, true);
  CallerSends("k" IAC SB NAWS "\0"s);
  close(pair.callerEnd);
  pair.callerEnd = -1;
  EXPECT_EQ(DoorReads(), "k");
  uint8_t byte;
  EXPECT_EQ(device.kind->read(device, &byte, 1), -1);
  device.kind->restore(device);
  EXPECT_EQ(pair.restores, 1);
  EXPECT_EQ(device.fd, -1);
  EXPECT_EQ(device.outFd, -1);
}
