// The serial-port driver: ports 1 to 16, two channels, 8192-byte rings.
// Every operation takes the port number first and gives a 16-bit error code
// in its last argument (0 done, negative failed). The full description of
// the driver's threads and rings is in com_driver.cpp's opening comment.
#pragma once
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
