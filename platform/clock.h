// The one clock of the door: date and time of day. Nothing outside platform/
// reads the C library's clock. Tests replace it with a fake that they set
// and advance; the fake also makes WaitForEvent advance time instead of
// sleeping (see wait.h).
#pragma once
#include <time.h>

#include <cstdint>
#include <string>

// Whole seconds since midnight, 0 to 86399.
long ClockSecondsOfDay();
// Milliseconds since midnight, 0 to 86399999; its whole seconds are
// ClockSecondsOfDay's. For waits that sleep to the next change of second
// or minute.
long ClockMsOfDay();
// One reading of the clock: the day and the millisecond of that day, read
// together (midnight cannot fall between the two). A printed line reads
// the clock once and its checks (the time limit, the status lines' minute)
// share the reading.
struct ClockReading {
  long day = 0;      // days since 1 March of year 0: consecutive days differ by 1
  long msOfDay = 0;  // as ClockMsOfDay
};
// The local time of the second last read, worked out once a second (the
// door reads the clock on every printed line and every wait), and whether
// the test fake stands in for the clock: kept by clock.cpp, here so that
// the usual reading, in a second already worked out, is in line.
struct ClockSecond {
  time_t second = -1;
  struct tm parts = {};
  long secondOfDay = 0;
  long day = 0;  // ClockDayNumber of parts
};
extern thread_local constinit ClockSecond ClockSecondNow;
extern bool ClockFaked;
// The reading of the fake, and one in a new second from the system
// clock's reading now (its local time worked out).
ClockReading ClockReadFake();
ClockReading ClockReadNewSecond(const struct timespec& now);
inline ClockReading ClockRead() {
  if (ClockFaked) return ClockReadFake();
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const ClockSecond& local = ClockSecondNow;
  if (now.tv_sec != local.second) return ClockReadNewSecond(now);
  return ClockReading{local.day, local.secondOfDay * 1000 + now.tv_nsec / 1000000};
}
// The day of ClockRead for a civil date.
long ClockDayNumber(int year, int month, int day);
// "hh:mm:ss", 24-hour.
std::string ClockTimeText();
// Today's date; weekday 0 = Sunday to 6 = Saturday.
void ClockDate(int& year, int& month, int& day, int& weekday);
// Milliseconds from an arbitrary start, never going back; for the pump
// thread's ticks and the console's redraw pacing. Not faked.
int64_t ClockMonotonicMs();
// The same clock in microseconds, for spans shorter than a millisecond.
int64_t ClockMonotonicUs();

// Test fake: a clock that stands still at the given date and second of the
// day until advanced.
void ClockSetFake(int year, int month, int day, long secondsOfDay);
// Moves the fake clock on (across midnight into the next day as needed).
void ClockAdvanceFake(long seconds);
// Moves the fake clock on by milliseconds; whole seconds show once the
// parts add up.
void ClockAdvanceFakeMs(long milliseconds);
bool ClockIsFake();
void ClockUseReal();
