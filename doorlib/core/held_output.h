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
#include <string>

// Holds bytes for the caller; no carrier test (the callers make theirs).
void HoldForCaller(const std::string& bytes);
void HoldForCaller(const char* bytes, size_t count);
// HoldForCaller of a line end, CR LF, put in place.
void HoldLineEnd();
// For a renderer that writes the caller's bytes in place: room for count
// more bytes at the end of what is held. Nothing else may hold or send
// until HoldRoomUsed(end) keeps the bytes written up to end and gives back
// the rest of the room; it then starts the hold or sends a full ring's
// worth as HoldForCaller does.
char* HoldRoom(size_t count);
void HoldRoomUsed(const char* end);
// Whether HoldRoomUsed(end) will send (and may wait for room).
bool HoldRoomUsedSends(const char* end);
// The carrier test of SendToCaller (which may end the call), then the
// bytes held: a printed line's own pieces.
void HoldAfterCarrierTest(const std::string& bytes);
// Sends what is held, waiting for room as the waiting send does (the stall
// hook keeps the door's limits meanwhile); ends the call through
// CarrierLost when the carrier goes while it waits.
void SendHeldOutput();
// SendHeldOutput once the oldest held byte is older than the hold allows.
void SendHeldOutputWhenDue();
// The same at msOfDay, a reading of ClockMsOfDay's clock the caller has
// just made (a printed line's one reading); a reading older than the hold
// (made before a wait that sent and began it) gives way to a new one.
void SendHeldOutputWhenDue(long msOfDay);
// What the port takes at once of the held bytes, without waiting; the rest
// is dropped. For the ends of the call.
void SendHeldOutputNoWait();
// The bytes held now (tests).
size_t HeldOutputBytes();
