// Output held for the caller. The printed line's bytes (its colour, the
// rendered text, the bell, the line ends) gather here instead of going to
// the port piece by piece, and the held bytes go out as one send:
// - once they fill a transmit ring (HoldBytes),
// - at the end of a PrintLine once the first of them has been held for a
//   couple of milliseconds, so that a door printing slowly sends line by
//   line as before,
// - before every other send to the caller (SendToCaller, in the same send)
//   and every look at the caller's keys,
// - before every wait of the door (WaitForEvent), so that nothing is held
//   while the door waits for a key, a delay or room,
// - before the port is suspended or closed, when the carrier is lost (what
//   the line still takes), and at the program's end.
// So the caller gets the same bytes in the same order as piece by piece,
// in few large writes instead of one per piece. In local mode nothing is
// held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "doorlib/core/remote_io.h"
#include "doorlib/core/short_copy.h"
#include "doorlib/dropfiles/caller_record.h"

// A transmit ring's worth: the most that one send hands on at once.
constexpr size_t HoldBytes = 8192;
// How long a printing door may hold its first byte back. The console
// redraws the sysop's screen on a similar step while output runs.
constexpr int64_t HoldMs = 2;

// The held bytes are those from `from` up to `end` of a buffer kept from
// send to send: a sent part leaves the front by moving `from`, and the
// room a renderer writes into is not filled first. Kept by
// held_output.cpp; here for the printed line's steps in line below.
struct HeldOutputRecord {
  std::unique_ptr<char[]> buffer;
  size_t length = 0;    // the buffer's
  size_t from = 0;      // the first held byte
  size_t end = 0;       // behind the last held byte
  int64_t sinceMs = 0;  // when the oldest held byte came
  size_t roomFrom = 0;  // where HoldRoom's room starts
  bool hooked = false;  // the wait hook is set
};
extern HeldOutputRecord HeldNow;

// Sends what is held, waiting for room as the waiting send does (the stall
// hook keeps the door's limits meanwhile); ends the call through
// CarrierLost when the carrier goes while it waits.
void SendHeldOutput();

// Holds bytes for the caller; no carrier test (the callers make theirs).
void HoldForCaller(const std::string& bytes);
void HoldForCaller(const char* bytes, size_t count);
// HoldForCaller of a line end, CR LF, put in place: the usual one (behind
// other bytes held, with room for it) in line, any other through
// HoldLineEndAnew.
void HoldLineEndAnew();
inline void HoldLineEnd() {
  HeldOutputRecord& held = HeldNow;
  if (LocalCaller()) return;  // nothing is held
  const size_t from = held.from, end = held.end + 2;
  if (held.end == from || end > held.length) {
    HoldLineEndAnew();
    return;
  }
  memcpy(held.buffer.get() + held.end, "\r\n", 2);
  held.end = end;
  if (end - from >= HoldBytes) SendHeldOutput();
}
// For a renderer that writes the caller's bytes in place: room for count
// more bytes at the end of what is held. Nothing else may hold or send
// until HoldRoomUsed(end) keeps the bytes written up to end and gives back
// the rest of the room; it then starts the hold or sends a full ring's
// worth as HoldForCaller does. The usual case of each (room there already;
// bytes kept behind others held, short of a ring's worth) in line, any
// other through HoldRoomAnew and HoldRoomUsedAnew (where the kept bytes
// end, counted from the buffer's start).
char* HoldRoomAnew(size_t count);
void HoldRoomUsedAnew(size_t end);
inline char* HoldRoom(size_t count) {
  HeldOutputRecord& held = HeldNow;
  if (held.end + count > held.length) return HoldRoomAnew(count);
  held.roomFrom = held.end;
  return held.buffer.get() + held.end;
}
inline void HoldRoomUsed(const char* end) {
  HeldOutputRecord& held = HeldNow;
  const size_t usedTo = size_t(end - held.buffer.get());
  if (usedTo == held.roomFrom) return;  // nothing written
  if (held.end == held.from || usedTo - held.from >= HoldBytes) {
    HoldRoomUsedAnew(usedTo);
    return;
  }
  held.end = usedTo;
}
// Whether HoldRoomUsed(end) will send (and may wait for room).
inline bool HoldRoomUsedSends(const char* end) {
  const HeldOutputRecord& held = HeldNow;
  return size_t(end - held.buffer.get()) - held.from >= HoldBytes;
}
// HoldRoomUsed(end) in its usual case alone, in one test: the bytes kept
// behind others held, short of a ring's worth (so that it does not send);
// nothing written keeps nothing there. False, and nothing done, in any
// other case, for HoldRoomUsedSends and HoldRoomUsed.
inline bool HoldRoomUsedBehind(const char* end) {
  HeldOutputRecord& held = HeldNow;
  const size_t usedTo = size_t(end - held.buffer.get());
  if (held.end == held.from || usedTo - held.from >= HoldBytes) return false;
  held.end = usedTo;
  return true;
}
// Holds count bytes for a caller on the line: the usual case (a few bytes
// behind others held, with room for them) in line, any other through
// HoldBytesAnew, which starts the hold or makes room first.
void HoldBytesAnew(const char* bytes, size_t count);
inline void HoldInLine(const char* bytes, size_t count) {
  HeldOutputRecord& held = HeldNow;
  const size_t end = held.end + count;
  if (count > 16 || held.end == held.from || end > held.length) {
    HoldBytesAnew(bytes, count);
    return;
  }
  const size_t from = held.from;
  CopyShort(held.buffer.get() + held.end, bytes, count);
  held.end = end;
  if (end - from >= HoldBytes) SendHeldOutput();
}
// The carrier test of SendToCaller (which may end the call), then the
// bytes held: a printed line's own pieces. In line: every printed line
// holds its colour this way.
inline void HoldAfterCarrierTest(const std::string& bytes) {
  if (LocalCaller()) return;        // nothing is held
  if (!CarrierUp()) CarrierLost();  // the carrier test changes no rate: still a caller on the line
  if (!bytes.empty()) HoldInLine(bytes.data(), bytes.size());
}
// SendHeldOutput once the oldest held byte is older than the hold allows.
void SendHeldOutputWhenDue();
// The same at msOfDay, a reading of ClockMsOfDay's clock the caller has
// just made (a printed line's one reading); a reading older than the hold
// (made before a wait that sent and began it) gives way to a new one. In
// line when nothing is held or the hold is not yet due at that reading.
void SendHeldOutputWhenDueAnew(long msOfDay);
inline void SendHeldOutputWhenDue(long msOfDay) {
  const HeldOutputRecord& held = HeldNow;
  if (held.end == held.from) return;
  if (uint64_t(msOfDay - held.sinceMs) < uint64_t(HoldMs)) return;  // at or after its start, and not yet due
  SendHeldOutputWhenDueAnew(msOfDay);
}
// What the port takes at once of the held bytes, without waiting; the rest
// is dropped. For the ends of the call.
void SendHeldOutputNoWait();
// The bytes held now (tests).
size_t HeldOutputBytes();
