// Test help: a kind of serial line whose bytes go over a pseudo-terminal
// (so that the pump really polls and reads) but whose modem lines, error
// counts and failures the test sets. A pseudo-terminal has no modem lines
// of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/serial_device.h"

// What the device took, and from which thread: the test's own (a send's
// direct write) or the pump.
struct FakeLineWrites {
  int doorWrites = 0, pumpWrites = 0;
  long doorBytes = 0, pumpBytes = 0;
  std::string bytes;  // everything taken, in order
};

struct FakeLineState {
  uint8_t modem = ModemDcd | ModemDsr | ModemCts;  // what the "modem" drives
  bool dtr = false, rts = false;                   // what the driver drives
  bool dtrBefore = false, rtsBefore = false;       // as open found them
  bool ctsFlow = false;
  SerialLineErrors errors;
  bool failReads = false;      // every read fails (a failing port)
  bool modemGone = false;      // the modem status can no longer be read (unplugged)
  long refuseRate = 0;         // configure refuses this rate
  // Bytes the device holds and has not sent, as a real port's kernel
  // buffer holds them while CTS is low; what a flush drops.
  long deviceQueued = 0;
  int outputFlushes = 0;
  long queuedAtRestore = -1;   // deviceQueued when the settings went back
  int opens = 0, restores = 0;
  // A slow device: each write takes at most 1 + (writes so far % writeLimit)
  // bytes (0: as many as the pseudo-terminal takes).
  long writeLimit = 0;
  // A line that takes a good part of each write, as a pseudo-terminal
  // whose reader keeps up does: each write takes at most this many bytes
  // (0: no such cap).
  long writeCap = 0;
  int refuseWrites = 0;        // this many writes take nothing (a full device)
  bool failWrites = false;     // every write finds the line gone
  std::thread::id doorThread;  // the test's own thread
  FakeLineWrites writes;
  // What reads took, and on which thread: the test's own (its wait's read)
  // or the pump. With pumpComesSecond the pump's reads find nothing, as
  // when the door's wait has read the bytes first.
  long doorReadBytes = 0, pumpReadBytes = 0;
  int doorReads = 0;  // reads on the test's own thread, whatever they found
  int modemReads = 0; // reads of the modem status, by the open and the pump
  bool pumpComesSecond = false;
  long lastRate = 0;
  int lastParity = -1, lastStopBits = 0, lastDataBits = 0;
};

extern FakeLineState FakeLine;
const SerialDeviceKind* FakeLineKind();
// Whether the kind's short reads take all that waited, as the
// pseudo-terminal's do (true from the start).
void FakeLineShortReadTakesAll(bool on);
// Sets what the modem drives and lets the pump know, as a modem-status
// interrupt would.
void FakeLineSetModem(uint8_t modem);
// Lets the pump know that something else changed (counts, failures).
void FakeLineNudge();
// What the device has taken so far (read with the driver's lock held).
FakeLineWrites FakeLineWritesSoFar();
// Changes what the line does while the pump cannot be looking at it (the
// pump reads the state with the driver's lock held), then lets it know.
void FakeLineChange(const std::function<void(FakeLineState&)>& change);
