// A long SendToCaller on a free socket line whose caller reads slowly: the
// door writes every byte itself and waits for the socket itself when it is
// full, so that nothing but the last ring's worth goes through the transmit
// ring and the pump; a
// caller who hangs up during that wait ends the call as a lost carrier.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "doorlib/core/remote_io.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/serial_device.h"
#include "support/serial/tests/driver_fixture.h"
#include "tests/support/local_screen.h"
#include "tests/support/test_support.h"

namespace {
// The socket kind with its writes counted: bytes written on the door's own
// thread and on any other (the pump's), and writes the socket took only in
// part or not at all.
SerialDeviceKind countingKind;
std::thread::id doorThread;
std::atomic<long> doorBytes{0}, otherBytes{0}, shortWrites{0}, largestOffer{0};

long CountingWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
                   long secondCount) {
  if (firstCount + secondCount > largestOffer) largestOffer = firstCount + secondCount;
  long put = SerialSocketKind()->write(device, first, firstCount, second, secondCount);
  if (put < 0) return put;
  if (put < firstCount + secondCount) shortWrites++;
  (std::this_thread::get_id() == doorThread ? doorBytes : otherBytes) += put;
  return put;
}

int hookCalls = 0;
void EndCallForTest() {
  hookCalls++;
  throw ProgramEnded{0};
}

class SocketSendTest : public DriverTest {
 protected:
  int caller = -1;
  void SetUp() override {
    DriverTest::SetUp();
    ResetLocalScreen();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    // A tiny send buffer: the socket fills after a few kilobytes.
    int size = 4096;
    ASSERT_EQ(setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size), 0);
    caller = pair[1];
    countingKind = *SerialSocketKind();
    countingKind.write = CountingWrite;
    doorThread = std::this_thread::get_id();
    doorBytes = otherBytes = shortWrites = largestOffer = 0;
    SerialAttachPort(1, &countingKind, "fd:" + std::to_string(pair[0]));
    OpenPort();
    Caller.BaudRate = 38400;
    Caller.CommPort = 1;
    SetCarrierLossHook(EndCallForTest);
    SetOutputStallHook(nullptr);  // what a test before may have left
    hookCalls = 0;
  }
  void TearDown() override {
    SetCarrierLossHook(nullptr);
    Caller.BaudRate = 0;
    DriverTest::TearDown();
    SerialAttachPort(1, nullptr, "");
    if (caller >= 0) close(caller);
  }
};

// Reads count bytes a few hundred at a time, with a pause after each read.
std::string ReadSlowly(int fd, size_t count) {
  std::string got;
  char buffer[700];
  while (got.size() < count) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
    usleep(100);
  }
  return got;
}
}  // namespace

TEST_F(SocketSendTest, ALongTextToASlowReaderIsWrittenWhollyByTheDoor) {
  // One part of the ring's size and a bit, and many parts.
  for (size_t size : {size_t(8193), size_t(300) << 10}) {
    SCOPED_TRACE(size);
    doorBytes = otherBytes = shortWrites = largestOffer = 0;
    std::string text = Pattern(size, static_cast<int>(size % 251));
    std::string got;
    std::thread reader([&] { got = ReadSlowly(caller, text.size()); });
    SendToCaller(text);
    reader.join();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    // The pump wrote none of it but, when the socket was full at the end,
    // the last ring's worth, which the send leaves to it.
    EXPECT_EQ(doorBytes.load() + otherBytes.load(), static_cast<long>(size));
    EXPECT_LE(otherBytes.load(), 8192);
    EXPECT_GT(shortWrites.load(), 0);  // the socket did fill: the door waited for it
    // A socket's writes offer more than a ring's worth at a time.
    if (size > 65536) {
      EXPECT_EQ(largestOffer.load(), 65536);
    }
    EXPECT_EQ(Waiting(), 0);
    EXPECT_EQ(hookCalls, 0);
  }
}

TEST_F(SocketSendTest, ASocketsDirectWritesAreLargerThanTheRing) {
  int size = 0;
  int16_t error;
  ComDirectWriteSize(1, size, error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(size, 65536);
}

TEST_F(SocketSendTest, AHangUpDuringTheWaitForTheSocketIsALostCarrier) {
  // The caller reads a little, then hangs up while the door waits for room.
  std::thread hangUp([&] {
    char buffer[1000];
    ssize_t n = read(caller, buffer, sizeof buffer);
    (void)n;
    usleep(100 * 1000);
    close(caller);
  });
  EXPECT_EQ(ExitCodeOf([] { SendToCaller(std::string(1 << 20, 'x')); }), 0);
  hangUp.join();
  caller = -1;
  EXPECT_EQ(hookCalls, 1);
  EXPECT_GT(ScreenFind("Carrier Dropped..."), 0);
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(otherBytes.load(), 0);
}
