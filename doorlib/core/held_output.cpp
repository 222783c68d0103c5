// Output held for the caller, sent in few large pieces (held_output.h).
#include "doorlib/core/held_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "doorlib/core/remote_io.h"
#include "doorlib/core/short_copy.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/serial/com_driver.h"
#include "support/dos/rounding.h"

HeldOutputRecord HeldNow;

namespace {
// A direct write that takes at least this much and not all is one of a
// fast line that is full for the moment.
constexpr int GoodPartBytes = 1024;

HeldOutputRecord& held = HeldNow;

size_t HeldCount() { return held.end - held.from; }
bool NothingHeld() { return held.end == held.from; }
const char* HeldBytes() { return held.buffer.get() + held.from; }
void DropHeld() { held.from = held.end = 0; }

// The first count held bytes have gone.
void HeldSent(size_t count) {
  held.from += count;
  if (held.from == held.end) DropHeld();
}

// Makes room for count more bytes behind the held ones: the held bytes
// move to the front of the buffer, or into a longer one.
void MakeRoomBehind(size_t count) {
  const size_t kept = HeldCount();
  if (kept + count > held.length) {
    const size_t length = std::max({2 * held.length, kept + count, 2 * HoldBytes});
    auto longer = std::make_unique<char[]>(length);
    if (kept > 0) memcpy(longer.get(), HeldBytes(), kept);
    held.buffer = std::move(longer);
    held.length = length;
  } else if (kept > 0) {
    memmove(held.buffer.get(), HeldBytes(), kept);
  }
  held.from = 0;
  held.end = kept;
}

// Room for count more bytes behind the held ones, made when it is short;
// the usual case, room there already, costs no call.
inline char* RoomBehind(size_t count) {
  if (held.end + count > held.length) MakeRoomBehind(count);
  return held.buffer.get() + held.end;
}

int CallerPort() { return int(RoundHalfAway(Caller.CommPort)); }

void SendHeldAtProgramEnd() { SendHeldOutputNoWait(); }

// The hold's clock: the millisecond of the day, the one a printed line
// reads for its time check (so that its end needs no reading of its own),
// and the fake clock where a test has set one, so that the test and not
// the speed of the machine decides when a held line is due.
int64_t HoldClockMs() { return ClockMsOfDay(); }

// Held long enough. A reading before the hold began (midnight passed, the
// clock set back) counts as due too: nothing is ever held longer than the
// hold allows.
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

// The bytes put behind the held ones, for a caller on the line: the hold
// started by the first, a full ring's worth sent. Where the held bytes end
// is worked out before the copy, which the compiler cannot tell from the
// record's own fields.
[[gnu::noinline]] void HoldBytesAnew(const char* bytes, size_t count) {
  if (NothingHeld()) StartHolding();
  char* const room = RoomBehind(count);
  const size_t end = held.end + count;
  const size_t from = held.from;
  CopyShort(room, bytes, count);
  held.end = end;
  if (end - from >= HoldBytes) SendHeldOutput();
}

void HoldForCaller(const std::string& bytes) { HoldForCaller(bytes.data(), bytes.size()); }

void HoldForCaller(const char* bytes, size_t count) {
  if (LocalCaller() || count == 0) return;
  HoldInLine(bytes, count);
}

void HoldLineEndAnew() {
  if (LocalCaller()) return;
  HoldInLine("\r\n", 2);
}

char* HoldRoomAnew(size_t count) {
  char* room = RoomBehind(count);
  held.roomFrom = held.end;
  return room;
}

void HoldRoomUsedAnew(size_t end) {
  if (end == held.roomFrom) return;
  const bool first = NothingHeld();
  held.end = end;
  if (first) StartHolding();
  if (HeldCount() >= HoldBytes) SendHeldOutput();
}

void SendHeldOutput() {
  if (NothingHeld()) return;
  if (LocalCaller()) {
    DropHeld();
    return;
  }
  const int port = CallerPort();
  // On a free line (the ring empty, nothing holding it) the held bytes go
  // straight to the device. A device that takes a good part of them and
  // then is full is a fast line full for a moment (a terminal whose reader
  // keeps up): the door waits itself until it can take more and writes the
  // rest, so that no hand-over to the pump and back costs wake-ups of
  // either thread. Anything else (something holds the line, the device took
  // only a little or nothing, a device with nothing to wait on) sends as
  // much as the port takes at once (the device, then the ring), and the
  // rest as room comes; nothing the full ring refuses is dropped. The sent
  // part leaves the front at once, so that a send made from inside the
  // wait keeps the order.
  bool direct = true;
  while (!NothingHeld()) {
    int taken = -1;
    int16_t error = 0;
    if (direct) {
      ComSendDirect(port, reinterpret_cast<const uint8_t*>(HeldBytes()), int(HeldCount()), taken, error);
      if (error != 0) {
        DropHeld();  // the port is not open: nothing can go
        return;
      }
    }
    if (taken >= 0) {
      HeldSent(size_t(taken));
      if (NothingHeld()) return;
      direct = taken >= GoodPartBytes;
      if (!direct) continue;
      if (!CarrierUp()) CarrierLost();
      WaitForDeviceToTake(port);
      if (LocalCaller()) {
        DropHeld();
        return;
      }
      continue;
    }
    direct = false;
    ComSendSome(port, reinterpret_cast<const uint8_t*>(HeldBytes()), int(HeldCount()), taken, error);
    if (error != 0) {
      DropHeld();  // the port is not open: nothing can go
      return;
    }
    HeldSent(size_t(taken));
    if (NothingHeld()) return;
    if (!CarrierUp()) CarrierLost();
    // Wait for a quarter of the ring (or the rest, when less) rather than
    // for one byte, so that the door tops the ring up in few large steps.
    int rxSize = 0, txSize = 0;
    ComBufferSizes(port, rxSize, txSize, error);
    int wanted = txSize / 4;
    if (size_t(wanted) > HeldCount()) wanted = int(HeldCount());
    WaitForRoomToSend(port, wanted > 0 ? wanted : 1);
    if (LocalCaller()) {
      DropHeld();
      return;
    }
  }
}

void SendHeldOutputWhenDue() { SendHeldOutputWhenDueAnew(HoldClockMs()); }

// A line's reading made before the hold began is one made before a wait
// inside the line that sent what it held and began a new hold with the
// bytes behind (its line end, say): the clock is read again, so that they
// join the next bytes instead of going out alone. Read again, a clock still
// below the start is midnight passed or the clock set back.
void SendHeldOutputWhenDueAnew(long msOfDay) {
  if (NothingHeld()) return;
  if (msOfDay < held.sinceMs) msOfDay = long(HoldClockMs());
  if (HoldDue(msOfDay)) SendHeldOutput();
}

void SendHeldOutputNoWait() {
  if (NothingHeld()) return;
  if (!LocalCaller()) {
    int taken = 0;
    int16_t error = 0;
    ComSendSome(CallerPort(), reinterpret_cast<const uint8_t*>(HeldBytes()), int(HeldCount()), taken, error);
  }
  DropHeld();
}

size_t HeldOutputBytes() { return HeldCount(); }
