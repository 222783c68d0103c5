#include "support/serial/tests/driver_fixture.h"

#include "platform/clock.h"
#include "platform/process.h"

void ResetPort(int port) {
  int16_t error;
  ComSetCtsFlow(port, false, error);
  ComSetXonXoff(port, false, error);
  ComSetTxHold(port, false, error);
  ComSetXoffTimeout(port, 546, error);
  ComSetCharDelay(port, 0, false, error);
  ComSetRxSize(port, 8192, error);
  ComClose(port, error);
  ComRelease(port, error);
}

void DriverTest::SetUp() {
  SetCallOverSignalled(false);
  // The driver's waits run on the real clock; a fake one left by an earlier
  // test of the same process would keep a due pump from ever starting.
  ClockUseReal();
  // No test ever reaches the machine's own serial ports (/dev/ttyS0 may be
  // its console): every port names a device that is not there unless the
  // test gives it a line of its own.
  for (int port = 1; port <= 16; port++) setenv(("COM" + std::to_string(port)).c_str(), "/nonexistent", 1);
  ASSERT_GE(line.far, 0) << "no pseudo-terminal";
  line.NameAsPort(1);
}

void DriverTest::TearDown() {
  for (int port = 1; port <= 16; port++) ResetPort(port);
  SetCallOverSignalled(false);
}

void DriverTest::OpenPort(int port) {
  int16_t error = 99;
  ComOpen(port, 2400, 0, 1, 8, error);
  ASSERT_EQ(error, 0);
}

int DriverTest::Waiting(int port) {
  int sent, waiting;
  int16_t error;
  ComTxStatus(port, sent, waiting, error);
  return waiting;
}

int DriverTest::Received(int port) {
  int count;
  int16_t error;
  ComRxCount(port, count, error);
  return count;
}

std::string DriverTest::TakeAll(size_t count, int port) {
  std::string all;
  WaitUntil([&] {
    std::string piece;
    int16_t error;
    ComReceive(port, 1024, piece, error);
    all += piece;
    return all.size() >= count;
  });
  return all;
}

int DriverTest::Modem(int bit, int port) {
  int flags[8];
  int16_t error;
  ComModemBits(port, flags, error);
  return flags[bit];
}

void FakeLineTest::SetUp() {
  FakeLine = FakeLineState{};
  FakeLine.doorThread = std::this_thread::get_id();
  FakeLineShortReadTakesAll(true);
  SerialUseKindForTests(FakeLineKind());
  DriverTest::SetUp();
}

void FakeLineTest::TearDown() {
  DriverTest::TearDown();
  SerialUseKindForTests(nullptr);
}

std::string Pattern(size_t count, int seed) {
  std::string bytes(count, '\0');
  unsigned value = 12345u + static_cast<unsigned>(seed);
  for (size_t i = 0; i < count; i++) {
    value = value * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(value >> 16);
  }
  return bytes;
}
