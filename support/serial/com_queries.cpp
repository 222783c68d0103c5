// The driver's read-only operations: what the pump last saw, the line
// settings, the error counts, and the receive ring's contents.
#include "platform/clock.h"
#include "support/serial/com_channel.h"
#include "support/serial/com_driver.h"

void ComReceiveBlock(int port, int maximum, uint8_t* bytes, int& received, int16_t& error) {
  received = 0;
  ComChannel* channel = ComLookChannel(port, error);
  if (!channel || maximum <= 0) return;
  if (maximum > ComMaxReceive) maximum = ComMaxReceive;
  received = ComRingTake(channel->rx, channel->area, bytes, maximum);
}

void ComReceiveInto(int port, std::string& text, int& received, int16_t& error) {
  uint8_t bytes[ComMaxReceive];
  int room = static_cast<int>(text.size());
  ComReceiveBlock(port, room, bytes, received, error);
  text.replace(0, received, reinterpret_cast<const char*>(bytes), received);
}

void ComStatusBytes(int port, uint8_t& lineStatus, uint8_t& modemStatus, int16_t& error) {
  lineStatus = modemStatus = 0;
  ComChannel* channel = ComStatusChannel(port, error);
  if (!channel) return;
  lineStatus = channel->lastLineStatus.load();
  modemStatus = channel->lastModemStatus.load();
}

void ComLineBits(int port, int flags[8], int16_t& error) {
  uint8_t line, modem;
  ComStatusBytes(port, line, modem, error);
  for (int i = 0; i < 8; i++) flags[i] = (line >> (7 - i)) & 1;
}

void ComLineSettings(int port, int& rate, int& parity, int& stopBits, int& dataBits, int16_t& error) {
  rate = parity = stopBits = dataBits = 0;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  rate = channel->rateCode;
  parity = channel->parity;
  stopBits = channel->stopBits;
  dataBits = channel->dataBits;
}

void ComLineRegisters(int port, int& divisor, int& lineControl, int16_t& error) {
  divisor = lineControl = 0;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  divisor = channel->divisor;
  lineControl = channel->lineControl;
}

void ComErrorCounts(int port, int& breaks, int& framing, int& parity, int& overruns, int16_t& error) {
  breaks = framing = parity = overruns = 0;
  ComChannel* channel = ComLookChannel(port, error);
  if (!channel) return;
  breaks = channel->breakCount.exchange(0);
  framing = channel->framingCount.exchange(0);
  parity = channel->parityCount.exchange(0);
  overruns = channel->overrunCount.exchange(0);
}

void ComFindChar(int port, char c, int& position, int16_t& error) {
  position = 0;
  ComChannel* channel = ComLookChannel(port, error);
  if (!channel) return;
  // The foreground owns the read position; the pump only adds behind the
  // count, so the bytes counted now stay put while they are looked at.
  const ComRing& rx = channel->rx;
  int waiting = rx.count.load();
  int at = rx.readPos;
  for (int i = 1; i <= waiting; i++) {
    if (channel->area[at] == static_cast<uint8_t>(c)) {
      position = i;
      return;
    }
    at = at == rx.last ? rx.start : at + 1;
  }
}

void ComIsPaused(int port, bool& paused, int16_t& error) {
  paused = false;
  int index = ComFindChannelAsIs(port, error);
  if (index < 0) return;
  ComChannel& channel = ComChannelTable[index];
  if (channel.open) ComDoorLooks(channel);
  paused = channel.paused.load();
}

void ComIsSuspended(int port, bool& suspended, int16_t& error) {
  suspended = false;
  int index = ComFindChannelAsIs(port, error);
  if (index >= 0) suspended = ComChannelTable[index].suspended.load();
}

void ComBufferSizes(int port, int& rxSize, int& txSize, int16_t& error) {
  rxSize = txSize = 0;
  int index = ComFindChannelAsIs(port, error);
  if (index < 0) return;
  rxSize = ComChannelTable[index].rxSize;
  txSize = ComAreaBytes - rxSize;
}

void ComDirectWriteSize(int port, int& size, int16_t& error) {
  size = 0;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  long best = channel->device.bestWrite;
  size = best > 0 && best < (1 << 24) ? static_cast<int>(best) : channel->tx.size;
}

void ComGetPortAddress(int port, int& address, int& irq, int16_t& error) {
  address = irq = 0;
  if (port < 1 || port > ComPorts) {
    error = ComBadPort;
    return;
  }
  address = ComPortTable[port].address;
  irq = ComPortTable[port].irq;
  error = ComDone;
}

int ComFifoPresent(int port) {
  int16_t error;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return 0;
  std::lock_guard<std::mutex> hold(ComLock);
  // The PC wrote 01h and C1h to the FIFO control register to see whether
  // the identification register then shows the FIFO bits, and wrote back
  // what it first read there. The kernel's UART driver owns the FIFO and
  // says what the chip is; what the register would hold afterwards is kept.
  bool present = channel->device.kind->hasFifo(channel->device);
  channel->fifoControl = present ? 0xC1 : 0x01;
  return present ? -1 : 0;
}
