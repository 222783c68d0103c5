// Output held for the caller, sent in few large pieces (held_output.h).
#include "doorlib/core/held_output.h"

#include <cmath>
#include <cstdint>

#include "doorlib/core/remote_io.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/serial/com_driver.h"

namespace {
// A transmit ring's worth: the most that one send hands on at once.
constexpr size_t HoldBytes = 8192;
// How long a printing door may hold its first byte back. The console
// redraws the sysop's screen on a similar step while output runs.
constexpr int64_t HoldMs = 2;

struct HeldOutput {
  std::string bytes;
  int64_t sinceMs = 0;  // when the oldest held byte came
  size_t roomFrom = 0;  // where HoldRoom's room starts
  bool hooked = false;  // the wait hook is set
};
HeldOutput held;

bool LocalCaller() { return Caller.BaudRate == 1; }
int CallerPort() { return int(std::lround(Caller.CommPort)); }

void SendHeldAtProgramEnd() { SendHeldOutputNoWait(); }

// The hold's clock: the millisecond of the day, the one a printed line
// reads for its time check (so that its end needs no reading of its own),
// and the fake clock where a test has set one, so that the test and not
// the speed of the machine decides when a held line is due.
int64_t HoldClockMs() { return ClockMsOfDay(); }

// Held long enough. A reading before the hold began (midnight passed, the
// clock set back, or a line's reading made before a wait inside the line
// that sent and began a new hold) counts as due too: nothing is ever held
// longer than the hold allows.
bool HoldDue(int64_t nowMs) { return nowMs - held.sinceMs >= HoldMs || nowMs < held.sinceMs; }

// The first held byte arms the wait hook and the program-end action (again:
// a test's end may have run it).
void StartHolding() {
  held.sinceMs = HoldClockMs();
  if (!held.hooked) {
    WaitSetBeforeHook(SendHeldOutput);
    held.hooked = true;
  }
  AtProgramEnd(SendHeldAtProgramEnd);
}
}  // namespace

void HoldForCaller(const std::string& bytes) { HoldForCaller(bytes.data(), bytes.size()); }

void HoldForCaller(const char* bytes, size_t count) {
  if (LocalCaller() || count == 0) return;
  if (held.bytes.empty()) StartHolding();
  held.bytes.append(bytes, count);
  if (held.bytes.size() >= HoldBytes) SendHeldOutput();
}

char* HoldRoom(size_t count) {
  held.roomFrom = held.bytes.size();
  held.bytes.resize(held.roomFrom + count);
  return held.bytes.data() + held.roomFrom;
}

void HoldRoomUsed(const char* end) {
  const size_t used = size_t(end - (held.bytes.data() + held.roomFrom));
  held.bytes.resize(held.roomFrom + used);
  if (used == 0) return;
  if (held.roomFrom == 0) StartHolding();
  if (held.bytes.size() >= HoldBytes) SendHeldOutput();
}

void HoldAfterCarrierTest(const std::string& bytes) {
  if (LocalCaller()) return;
  if (CarrierPresent() == 0) CarrierLost();
  HoldForCaller(bytes);
}

void SendHeldOutput() {
  if (held.bytes.empty()) return;
  if (LocalCaller()) {
    held.bytes.clear();
    return;
  }
  const int port = CallerPort();
  // As much as the port takes at once (the device, then the ring), and the
  // rest as room comes; nothing the full ring refuses is dropped. The sent
  // part leaves the front at once, so that a send made from inside the wait
  // keeps the order.
  while (!held.bytes.empty()) {
    int taken = 0;
    int16_t error = 0;
    ComSendSome(port, reinterpret_cast<const uint8_t*>(held.bytes.data()), int(held.bytes.size()), taken, error);
    if (error != 0) {
      held.bytes.clear();  // the port is not open: nothing can go
      return;
    }
    held.bytes.erase(0, size_t(taken));
    if (held.bytes.empty()) return;
    if (CarrierPresent() == 0) CarrierLost();
    // Wait for a quarter of the ring (or the rest, when less) rather than
    // for one byte, so that the door tops the ring up in few large steps.
    int rxSize = 0, txSize = 0;
    ComBufferSizes(port, rxSize, txSize, error);
    int wanted = txSize / 4;
    if (size_t(wanted) > held.bytes.size()) wanted = int(held.bytes.size());
    WaitForRoomToSend(port, wanted > 0 ? wanted : 1);
    if (LocalCaller()) {
      held.bytes.clear();
      return;
    }
  }
}

void SendHeldOutputWhenDue() {
  if (!held.bytes.empty() && HoldDue(HoldClockMs())) SendHeldOutput();
}

void SendHeldOutputWhenDue(long msOfDay) {
  if (!held.bytes.empty() && HoldDue(msOfDay)) SendHeldOutput();
}

void SendHeldOutputNoWait() {
  if (held.bytes.empty()) return;
  if (!LocalCaller()) {
    int taken = 0;
    int16_t error = 0;
    ComSendSome(CallerPort(), reinterpret_cast<const uint8_t*>(held.bytes.data()), int(held.bytes.size()), taken,
                error);
  }
  held.bytes.clear();
}

size_t HeldOutputBytes() { return held.bytes.size(); }
