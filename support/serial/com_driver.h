// The serial-port driver: ports 1 to 16, two channels, 8192-byte rings.
// Every operation takes the port number first and gives a 16-bit error code
// in its last argument (0 done, negative failed). The full description of
// the driver's threads and rings is in com_driver.cpp's opening comment.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

void ComOpen(int port, int rate, char parity, int stopBits, int dataBits, int16_t& error);
void ComSetPortAddress(int port, int address, int irq, int16_t& error);
void ComUsePs2Table();
void ComSend(int port, const std::string& text, int16_t& error);
void ComReceive(int port, int maximum, std::string& text, int16_t& error);
void ComRxCount(int port, int& count, int16_t& error);
void ComTxStatus(int port, int& sent, int& waiting, int16_t& error);
void ComModemBits(int port, int flags[8], int16_t& error);
void ComSetCtsFlow(int port, bool on, int16_t& error);
void ComSuspend(int port, int16_t& error);
void ComResume(int port, int16_t& error);
void ComClose(int port, int16_t& error);
// Blocks until the transmit ring of the port has room for count bytes, the
// carrier changes, or timeoutMs passes; for the waiting send.
void ComWaitForRoom(int port, int count, int timeoutMs);

// Further operations of the driver. Those marked "open" give -7 unless the
// port is open.
// open. Reprograms the rate and format of an open port; empties both rings.
void ComSetLine(int port, int rate, char parity, int stopBits, int dataBits, int16_t& error);
// ComSend for bytes in memory.
void ComSendBlock(int port, const uint8_t* bytes, int count, int16_t& error);
// Takes as much of the bytes as the device takes at once (when the
// transmit ring is empty and nothing holds the line) and the transmit ring
// then has room for (maybe none), and gives that count in taken; never -8.
void ComSendSome(int port, const uint8_t* bytes, int count, int& taken, int16_t& error);
// For a long send on a free line: as much of the bytes as the device takes
// at once, when the transmit ring is empty and nothing holds the line,
// queueing nothing (taken 0 when the device is full). taken -1: the bytes
// are for ComSendSome (something holds the line, bytes wait in the ring,
// the line is gone, or the device has no descriptor to wait on).
void ComSendDirect(int port, const uint8_t* bytes, int count, int& taken, int16_t& error);
// open. The most bytes a long send offers ComSendDirect at once: the
// device's own best size for a write where it has one, else the transmit
// ring's size.
void ComDirectWriteSize(int port, int& size, int16_t& error);
// Blocks until the port's device can take bytes (or has hung up), the
// door's wake-up descriptor is signalled, a signal ends the call, or
// timeoutMs passes; for a ComSendDirect that found the device full. True
// when the device can take bytes (or has hung up).
bool ComWaitForDevice(int port, int timeoutMs);
// ComReceive into the text's own bytes (up to its length, at most 1024) or
// into memory; received gives the count.
void ComReceiveInto(int port, std::string& text, int& received, int16_t& error);
void ComReceiveBlock(int port, int maximum, uint8_t* bytes, int& received, int16_t& error);
// open. The last line status and modem status bytes.
void ComStatusBytes(int port, uint8_t& lineStatus, uint8_t& modemStatus, int16_t& error);
// The modem status byte of ComStatusBytes alone, 0 on an error: the carrier
// test of every piece a door prints.
uint8_t ComModemStatus(int port);
// The port whose status byte ComModemStatus last read at once, and where
// the byte lies (none: take the whole way); whatever may end the case that
// allows it forgets it (ComForgetQuickLook).
struct ComQuickLook {
  int port = 0;
  const std::atomic<uint8_t>* status = nullptr;
};
extern ComQuickLook ComQuickLookNow;
// Whether that byte shows the carrier (data carrier detect, bit 7); the
// quick look read in place, as every printed piece's carrier test asks.
inline bool ComCarrierDetected(int port) {
  const ComQuickLook& look = ComQuickLookNow;
  const uint8_t status = port == look.port && look.status ? look.status->load() : ComModemStatus(port);
  return (status & 0x80) != 0;
}
// open. The line status byte as eight flags, bit 7 first.
void ComLineBits(int port, int flags[8], int16_t& error);
// open. The rate code, parity, stop bits and data bits last given.
void ComLineSettings(int port, int& rate, int& parity, int& stopBits, int& dataBits, int16_t& error);
// open. The divisor and line control byte an 8250 would be programmed with.
void ComLineRegisters(int port, int& divisor, int& lineControl, int16_t& error);
// open. Break, framing, parity and overrun counts; each is reset once read.
void ComErrorCounts(int port, int& breaks, int& framing, int& parity, int& overruns, int16_t& error);
// open. Position (1 = oldest) of the first waiting byte equal to c, or 0.
void ComFindChar(int port, char c, int& position, int16_t& error);
void ComSetXonXoff(int port, bool on, int16_t& error);  // also ends a pause
void ComSetFlowChars(int port, char xon, char xoff, int16_t& error);  // open
void ComSetXoffTimeout(int port, int ticks, int16_t& error);
// An XOFF was received and no XON yet (nor the timeout).
void ComIsPaused(int port, bool& paused, int16_t& error);
void ComSetTxHold(int port, bool on, int16_t& error);
// The delay after each byte sent, in timer ticks (18.2 a second), or in
// tenths of a second when inTenths (ticks = delay * 182 / 100, rounded).
void ComSetCharDelay(int port, int delay, bool inTenths, int16_t& error);
void ComIsSuspended(int port, bool& suspended, int16_t& error);
void ComFlushTx(int port, int16_t& error);  // open
void ComFlushRx(int port, int16_t& error);  // open
void ComBufferSizes(int port, int& rxSize, int& txSize, int16_t& error);
// The receive ring's size; the transmit ring gets the rest of the 16,384
// bytes (-19 unless both are at least 128). Empties both rings.
void ComSetRxSize(int port, int size, int16_t& error);
void ComGetPortAddress(int port, int& address, int& irq, int16_t& error);
// Frees the channel of a closed port; -27 while it is open.
void ComRelease(int port, int16_t& error);
// Runs then once the pump serves the open ports: at once when it already
// does (or no port waits for it), otherwise when it starts: after the first
// send's direct write, or at the first other use of a port or wait of the
// door. One such task waits at a time; a port closed before its pump ever
// ran drops it. For work that need not come before the caller's first byte.
void ComWhenServed(void (*then)());
// open. -1 when the port's UART has a FIFO, else 0 (also on error).
int ComFifoPresent(int port);
// When on, the program's end leaves the ports as they are.
void ComNoCloseAtExit(bool on);
// DTR and RTS; -13 when the port was never opened.
void ComSetDtr(int port, bool on, int16_t& error);
void ComSetRts(int port, bool on, int16_t& error);
