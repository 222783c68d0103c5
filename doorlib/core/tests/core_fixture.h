// Help for the door core's tests: a door in a known state with the fake
// clock and the fake keyboard, the text and attributes of the local screen,
// and a caller on a pseudo-terminal.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/local_screen.h"

// The global records back to their start values, the two windows defined
// as start-up defines them, the screen blank, no fake keys, no signal, the
// fake clock at the given second of 2026-01-07 (a Wednesday), a local
// caller with 500 minutes, and CloseDoor as the carrier-loss hook.
void ResetDoor(long secondsOfDay = 10 * 3600);

// Types a local key once `seconds` of fake time have passed since
// ResetDoor; the door sees it when it next waits for input.
void TypeAfter(long seconds, const std::string& key);
// Fake seconds since ResetDoor.
long FakeSecondsPassed();
// The waits (WaitForEvent) since ResetDoor, and the fake time (milliseconds
// since ResetDoor) at which each of them ended.
int FakeWaits();
long FakeWaitEndMs(int wait);

// All 25 rows of video page 0, one line each, as ScreenRow gives them
// (tests/support/local_screen.h, which also gives ScreenAttribute).
std::string ScreenText();

// The caller's end of a pseudo-terminal; the door's end is port 1 (COM1),
// opened through the serial driver at 38400 bps, 8N1, and the caller
// record made remote on it.
struct PtyCaller {
  int master = -1;
  std::string received;
  PtyCaller();
  ~PtyCaller();
  void Send(const std::string& bytes);
  // Waits (up to two seconds of real time) until the door has the given
  // number of the caller's bytes in its receive ring.
  bool WaitReceived(int count);
  // Reads what the door sent until `text` has come (true) or two seconds
  // of real time passed without it (false).
  bool ReadUntil(const std::string& text);
  // Reads whatever arrives within a short while.
  void Drain();
};
