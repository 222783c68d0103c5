// Test help: every driver test starts with the driver as a program finds
// it (no port in use, settings at their start values) and a fresh line on
// port 1.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/serial/com_driver.h"
#include "support/serial/tests/fake_line.h"
#include "support/serial/tests/pty_line.h"

// Puts the port's settings back to their start values, closes and releases it.
void ResetPort(int port);

class DriverTest : public ::testing::Test {
 protected:
  PtyLine line;
  void SetUp() override;
  void TearDown() override;
  // Opens port 1 at 2400 8N1 and checks it opened.
  void OpenPort(int port = 1);
  int Waiting(int port = 1);   // bytes in the transmit ring
  int Received(int port = 1);  // bytes in the receive ring
  std::string TakeAll(size_t count, int port = 1);  // ComReceive until count bytes came
  int Modem(int bit, int port = 1);  // one of ComModemBits' flags (0 = DCD)
};

// The same on the fake line, whose modem lines the test drives.
class FakeLineTest : public DriverTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

std::string Pattern(size_t count, int seed = 0);  // bytes 0 to 255 in a mixed order
