// The direct write: a send that finds the transmit ring empty and nothing
// holding the line writes straight to the device on the door's own thread,
// and only what the device did not take goes into the ring for the pump.
// A text that the line takes at once then costs no hand-over to the pump
// and no wake-up of it.
//
// Why the order of the bytes cannot change: the pump writes to the device
// only bytes from the ring, and only with ComLock held. The direct write
// holds ComLock too, and writes only when the ring is empty; the door's own
// thread is the only one that fills the ring, so nothing can enter it
// while the direct write runs, and what the device did not take goes in
// afterwards, behind the bytes the device took. Every byte the pump has
// taken from the ring went to the device before it let the lock go.
//
// What holds the line is what holds the pump's transmission: CTS down with
// CTS flow, a caller's XOFF, the transmit hold, a character delay (set or
// running: the pump sends one byte a delay), a suspended port, a line that
// is gone. Each leaves the bytes to the ring, where the pump's rules apply
// as they always did. An XOFF the device has received and the pump not yet
// read counts as not yet arrived, exactly as for a write of the pump's;
// while the door itself reads the line (com_direct_read.cpp), the direct
// write reads it first, so that nothing that came is left unread.
//
// A long send on a free line (ComSendDirect) writes part after part this
// way and, when the device is full, waits on the door's own thread until
// it can take more (ComWaitForDevice), instead of queueing the rest and
// waiting for the pump to move it: the pump never sees those bytes, so the
// hand-over costs no wake-ups of either thread. The wait ends too on the
// door's wake-up descriptor (bytes from the caller, an XOFF among them, and
// carrier changes wake it), so that the next part finds out at once when
// something has come to hold the line, and goes the ring's way.
#include "support/serial/com_channel.h"

namespace {
// Nothing holds the line and nothing waits before these bytes (ComLock held).
bool LineFree(const ComChannel& channel) {
  return channel.open && !channel.suspended && !channel.lineGone && channel.tx.count.load() == 0 &&
         !ComTransmitHeld(channel) && channel.charDelay == 0 && channel.delayCountdown == 0;
}
}  // namespace

namespace {
int WriteWhenFree(ComChannel& channel, const uint8_t* bytes, int count) {
  if (!LineFree(channel)) return -1;
  SerialDevice& device = channel.device;
  long put = device.kind->write(device, bytes, count, nullptr, 0);
  if (put < 0) {
    // As when the pump's write finds it: the carrier is off from now on,
    // and what was not taken goes into the ring, which the pump empties
    // without sending at its next pass (the send kicks it, the ring being
    // empty), waking any waiting send.
    ComMarkLineGone(channel);
    return -1;
  }
  channel.sentCount.fetch_add(static_cast<int>(put));
  return static_cast<int>(put);
}
}  // namespace

// A door that has kept the line's input since its wait reads the line
// first (unless its last read left it empty just now, ComDoorReadAgain),
// so that a caller's XOFF that has come holds these bytes as the
// pump's read of it would have; it gives the input back to the pump once
// the bytes are on their way (an echo does not wait for the pump's
// wake-up).
int ComWriteDirect(ComChannel& channel, const uint8_t* bytes, int count) {
  if (count <= 0) return 0;
  bool serve = false;
  int put;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    bool doorHadInput = channel.inputWithDoor;
    if (doorHadInput && channel.open && !channel.suspended && !channel.lineGone && ComDoorReadAgain(channel))
      serve = ComDoorReadsLine(channel, false);
    put = WriteWhenFree(channel, bytes, count);
  }
  if (serve) ComPumpKick();
  ComDoorGivesInputBack(channel, false);
  return put;
}
