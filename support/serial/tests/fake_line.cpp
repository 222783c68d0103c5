/*
 * Runs a serial line over the terminal kind while one shared state, FakeLine, decides what the
 * line reports, refuses or counts. The driver calls in through the kind's table. The device
 * functions touch FakeLine without taking a lock themselves, so a test that changes it on an open
 * port goes through FakeLineChange, which holds ComLock and then signals an eventfd the open
 * handed to the device.
 */
#include "support/serial/tests/fake_line.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>

#include "support/serial/com_channel.h"

FakeLineState FakeLine;

namespace {
// Made at the first open and kept for later ones; a nudge before that does nothing.
int changeFd = -1;

void Nudge() {
  uint64_t one = 1;
  // The empty branch only uses up write's result. A full counter makes the write fail, but the
  // descriptor is then readable already, so no wake-up is lost.
  if (changeFd >= 0 && write(changeFd, &one, sizeof one) < 0) {
  }
}

bool FakeOpen(SerialDevice& device, const std::string& path) {
  if (!SerialTtyKind()->open(device, path)) return false;
  if (changeFd < 0) changeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  device.changeFd = changeFd;
  device.modemPollMs = -1;
  FakeLine.opens++;
  // Noted here so that FakeRestore can put back what stood before the driver raised the lines.
  FakeLine.dtrBefore = FakeLine.dtr;
  FakeLine.rtsBefore = FakeLine.rts;
  return true;
}

bool FakeConfigure(SerialDevice& device, long rate, int parity, int stopBits, int dataBits) {
  // Recorded before the refusal, so a refused rate can still be seen in lastRate.
  FakeLine.lastRate = rate;
  FakeLine.lastParity = parity;
  FakeLine.lastStopBits = stopBits;
  FakeLine.lastDataBits = dataBits;
  if (rate == FakeLine.refuseRate) return false;
  return SerialTtyKind()->configure(device, rate, parity, stopBits, dataBits);
}

void FakeSetCtsFlow(SerialDevice&, bool on) { FakeLine.ctsFlow = on; }

long FakeRead(SerialDevice& device, uint8_t* bytes, long count) {
  if (FakeLine.failReads) return -1;
  bool door = std::this_thread::get_id() == FakeLine.doorThread;
  if (door) FakeLine.doorReads++;
  // Returns before the real read, so the bytes stay in the pseudo-terminal for the door's thread.
  if (!door && FakeLine.pumpComesSecond) return 0;
  long got = SerialTtyKind()->read(device, bytes, count);
  if (got > 0) (door ? FakeLine.doorReadBytes : FakeLine.pumpReadBytes) += got;
  return got;
}

long FakeWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
               long secondCount) {
  if (FakeLine.failWrites) return -1;
  FakeLineWrites& writes = FakeLine.writes;
  bool door = std::this_thread::get_id() == FakeLine.doorThread;
  (door ? writes.doorWrites : writes.pumpWrites)++;
  // A refused write has already been counted above, so it also moves the writeLimit cycle on.
  if (FakeLine.refuseWrites > 0) {
    FakeLine.refuseWrites--;
    return 0;
  }
  if (FakeLine.writeLimit > 0) {
    // The count includes this write: with writeLimit 4 the third write may take 1 + 3 % 4 = 4
    // bytes and the fourth 1. At least one byte is allowed, so a sender still moves on.
    long limit = 1 + (writes.doorWrites + writes.pumpWrites) % FakeLine.writeLimit;
    if (firstCount > limit) firstCount = limit;
    // The limit covers both pieces together: limit 4 with 3 bytes in the first leaves 1 for the
    // second.
    if (secondCount > limit - firstCount) secondCount = limit - firstCount;
  }
  if (FakeLine.writeCap > 0) {
    if (firstCount > FakeLine.writeCap) firstCount = FakeLine.writeCap;
    if (secondCount > FakeLine.writeCap - firstCount) secondCount = FakeLine.writeCap - firstCount;
  }
  long put = SerialTtyKind()->write(device, first, firstCount, second, secondCount);
  if (put <= 0) return put;
  (door ? writes.doorBytes : writes.pumpBytes) += put;
  // The pieces go out in order: 5 bytes taken with firstCount 3 are 3 of the first and 2 of the
  // second.
  long fromFirst = put < firstCount ? put : firstCount;
  writes.bytes.append(reinterpret_cast<const char*>(first), static_cast<size_t>(fromFirst));
  if (put > fromFirst) writes.bytes.append(reinterpret_cast<const char*>(second), static_cast<size_t>(put - fromFirst));
  return put;
}

ModemRead FakeModemStatus(SerialDevice&, uint8_t& status) {
  FakeLine.modemReads++;
  if (FakeLine.modemGone) return ModemRead::LineGone;
  status = FakeLine.modem;
  return ModemRead::Read;
}

void FakeSetModemLine(SerialDevice&, uint8_t line, bool on) {
  if (line & ModemDtr) FakeLine.dtr = on;
  if (line & ModemRts) FakeLine.rts = on;
}

bool FakeLineErrors(SerialDevice&, SerialLineErrors& errors) {
  errors = FakeLine.errors;
  return true;
}

void FakeHoldOutput(SerialDevice& device, bool hold) { SerialTtyKind()->holdOutput(device, hold); }
void FakeFlushInput(SerialDevice& device) { SerialTtyKind()->flushInput(device); }
long FakeOutputQueued(SerialDevice&) { return FakeLine.deviceQueued; }
void FakeFlushOutput(SerialDevice& device) {
  FakeLine.outputFlushes++;
  FakeLine.deviceQueued = 0;
  SerialTtyKind()->flushOutput(device);
}
bool FakeHasFifo(SerialDevice&) { return true; }

void FakeRestore(SerialDevice& device) {
  FakeLine.restores++;
  // Read before the settings go back, so a test can tell whether a flush came first.
  FakeLine.queuedAtRestore = FakeLine.deviceQueued;
  FakeLine.dtr = FakeLine.dtrBefore;
  FakeLine.rts = FakeLine.rtsBefore;
  SerialTtyKind()->restore(device);
}

// Filled by position, so the order must stay that of SerialDeviceKind. Not const, because the last
// flag can be switched.
SerialDeviceKind fakeKind = {
    FakeOpen,         FakeConfigure, FakeSetCtsFlow,  FakeRead,       FakeWrite,
    FakeModemStatus,  FakeSetModemLine, FakeLineErrors, FakeHoldOutput, FakeFlushInput,
    FakeOutputQueued, FakeHasFifo,   FakeRestore,    FakeFlushOutput,
    true,  // the pseudo-terminal's read
};
}  // namespace

const SerialDeviceKind* FakeLineKind() { return &fakeKind; }

void FakeLineShortReadTakesAll(bool on) { fakeKind.shortReadTakesAll = on; }

void FakeLineSetModem(uint8_t modem) {
  FakeLineChange([modem](FakeLineState& state) { state.modem = modem; });
}

// The callback runs with ComLock held and must not call anything that takes it again, such as
// FakeLineWritesSoFar. The nudge comes after the release, so the woken thread need not wait for
// the lock.
void FakeLineChange(const std::function<void(FakeLineState&)>& change) {
  {
    std::lock_guard<std::mutex> hold(ComLock);
    change(FakeLine);
  }
  Nudge();
}

void FakeLineNudge() { Nudge(); }

FakeLineWrites FakeLineWritesSoFar() {
  std::lock_guard<std::mutex> hold(ComLock);
  return FakeLine.writes;
}
