// The driver's tables: ports, rates and the line control byte.
#include "support/serial/com_channel.h"
#include "support/serial/com_driver.h"

// Start values of the port table. Ports 9 to 16 repeat port 1's address.
ComPortEntry ComPortTable[ComPorts + 1] = {
    {0, 0, -1},                                                  // no port 0
    {0x3F8, 4, -1}, {0x2F8, 3, -1}, {0x3E8, 4, -1}, {0x2E8, 3, -1},  // 1 to 4
    {0x3F8, 4, -1}, {0x2F8, 4, -1}, {0x3E8, 4, -1}, {0x2E8, 4, -1},  // 5 to 8
    {0x3F8, 4, -1}, {0x3F8, 4, -1}, {0x3F8, 4, -1}, {0x3F8, 4, -1},  // 9 to 12
    {0x3F8, 4, -1}, {0x3F8, 4, -1}, {0x3F8, 4, -1}, {0x3F8, 4, -1},  // 13 to 16
};

namespace {
// The PS/2's ports 3 to 8 at their own addresses; ports 2 to 16 on IRQ 3.
const uint16_t ps2Addresses[6] = {0x3220, 0x3228, 0x4220, 0x4228, 0x5220, 0x5228};

// Rates above 32767 are given as minus the rate divided by 100. The
// divisor is that of the UART's 1.8432 MHz clock: 115200 / rate.
const ComRate rateTable[18] = {
    {50, 50, 2304},       {75, 75, 1536},       {110, 110, 1047},     {134, 134, 859},
    {150, 150, 768},      {300, 300, 384},      {600, 600, 192},      {1200, 1200, 96},
    {1800, 1800, 64},     {2000, 2000, 57},     {2400, 2400, 48},     {4800, 4800, 24},
    {9600, 9600, 12},     {14400, 14400, 8},    {19200, 19200, 6},    {-384, 38400, 3},
    {-576, 57600, 2},     {-1152, 115200, 1},
};

// Parity codes 0 none, 1 odd, 2 even, 3 mark, 4 space.
const uint8_t parityBits[5] = {0x00, 0x08, 0x18, 0x28, 0x38};
}  // namespace

void ComUsePs2Table() {
  for (int port = 3; port <= 8; port++) ComPortTable[port].address = ps2Addresses[port - 3];
  for (int port = 2; port <= ComPorts; port++) ComPortTable[port].irq = 3;
}

const ComRate* ComFindRate(int code) {
  for (const ComRate& rate : rateTable)
    if (rate.code == code) return &rate;
  return nullptr;
}

uint8_t ComLineControlByte(int parity, int stopBits, int dataBits) {
  return static_cast<uint8_t>(parityBits[parity] + (stopBits - 1) * 4 + (dataBits - 5));
}
