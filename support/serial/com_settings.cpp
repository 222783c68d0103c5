// The driver's further settings: the line of an open port, flow control,
// hold and delay, ring sizes, the modem control lines, and release.
#include "support/serial/com_channel.h"
#include "support/serial/com_driver.h"

void ComSetLine(int port, int rate, char parity, int stopBits, int dataBits, int16_t& error) {
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  const ComRate* found = ComFindRate(rate);
  int code = static_cast<unsigned char>(parity);
  if (!found)
    error = ComBadRate;
  else if (code > 4)
    error = ComBadParity;
  else if (stopBits != 1 && stopBits != 2)
    error = ComBadStopBits;
  else if (dataBits < 5 || dataBits > 8)
    error = ComBadDataBits;
  if (error != ComDone) return;
  std::lock_guard<std::mutex> hold(ComLock);
  SerialDevice& device = channel->device;
  if (!device.kind->configure(device, found->bitsPerSecond, code, stopBits, dataBits)) {
    error = ComBadRate;  // the device keeps its present settings
    return;
  }
  device.kind->setCtsFlow(device, channel->ctsFlow);
  channel->rateCode = static_cast<int16_t>(rate);
  channel->parity = static_cast<uint8_t>(code);
  channel->stopBits = static_cast<uint8_t>(stopBits);
  channel->dataBits = static_cast<uint8_t>(dataBits);
  channel->divisor = found->divisor;
  channel->lineControl = ComLineControlByte(code, stopBits, dataBits);
  // As at open: DTR and RTS on, what waited dropped, the counts and the
  // character delay cleared, the port no longer suspended.
  device.kind->setModemLine(device, ModemDtr | ModemRts, true);
  channel->modemControl = 0x0B;
  device.kind->flushInput(device);
  channel->suspended = false;
  channel->charDelay = 0;
  channel->delayCountdown = 0;
  channel->breakCount = channel->framingCount = channel->parityCount = channel->overrunCount = 0;
  channel->sentCount = 0;
  ComRingsLayout(*channel);
  ComPumpKick();
}

void ComSetXonXoff(int port, bool on, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    ComChannelTable[index].xonXoff = on;
    ComChannelTable[index].paused = false;
  }
  ComPumpKick();
}

void ComSetFlowChars(int port, char xon, char xoff, int16_t& error) {
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  std::lock_guard<std::mutex> hold(ComLock);
  channel->xonChar = static_cast<uint8_t>(xon);
  channel->xoffChar = static_cast<uint8_t>(xoff);
}

void ComSetXoffTimeout(int port, int ticks, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    ComChannelTable[index].xoffTimeout = ticks < 0 ? 0 : ticks;
  }
  ComPumpKick();  // a pause may end sooner now
}

void ComSetTxHold(int port, bool on, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    ComChannelTable[index].txHold = on;
  }
  ComPumpKick();
}

void ComSetCharDelay(int port, int delay, bool inTenths, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  if (delay < 0) delay = 0;
  if (inTenths) delay = (delay * 182 + 50) / 100;
  // The delay is a byte: a longer one is held at the longest rather than
  // wrapping round to a short one.
  if (delay > 255) delay = 255;
  std::lock_guard<std::mutex> hold(ComLock);
  ComChannelTable[index].charDelay = static_cast<uint8_t>(delay);
}

void ComFlushTx(int port, int16_t& error) {
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  std::lock_guard<std::mutex> hold(ComLock);
  ComRingEmpty(channel->tx);
}

void ComFlushRx(int port, int16_t& error) {
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  std::lock_guard<std::mutex> hold(ComLock);
  ComRingEmpty(channel->rx);
  // The UART's waiting byte was read and dropped; here the device's own
  // input buffer is.
  channel->device.kind->flushInput(channel->device);
}

void ComSetRxSize(int port, int size, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  if (size < ComMinRingSize || ComAreaBytes - size < ComMinRingSize) {
    error = ComRingTooSmall;
    return;
  }
  std::lock_guard<std::mutex> hold(ComLock);
  ComChannelTable[index].rxSize = size;
  ComRingsLayout(ComChannelTable[index]);
}

void ComRelease(int port, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  if (ComChannelTable[index].open) {
    error = ComStillOpen;
    return;
  }
  // A freed channel is as new: the next port it serves was never opened.
  ComChannelTable[index].port = 0;
  ComChannelTable[index].base = 0;
  ComChannelTable[index].irq = 0;
  ComPortTable[port].channel = -1;
}

namespace {
void SetModemControl(int port, uint8_t line, bool on, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  ComChannel& channel = ComChannelTable[index];
  if (channel.base == 0) {
    error = ComNeverSetUp;
    return;
  }
  std::lock_guard<std::mutex> hold(ComLock);
  channel.modemControl = on ? (channel.modemControl | line) : (channel.modemControl & ~line);
  if (channel.open) channel.device.kind->setModemLine(channel.device, line, on);
}
}  // namespace

void ComSetDtr(int port, bool on, int16_t& error) { SetModemControl(port, ModemDtr, on, error); }

void ComSetRts(int port, bool on, int16_t& error) { SetModemControl(port, ModemRts, on, error); }
