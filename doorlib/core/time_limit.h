#pragma once
#include <climits>
#include <cstdint>

#include "doorlib/core/float_bits.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"

// TimeDeadline = the minute of the day now plus minutes; the day on which
// that minute was read is kept with it, so that a first count after
// midnight does not add a day.
void StartTimeDeadline(float minutes);
float GetMinutesLeft();
// The same from a reading the caller has made (PrintLine's one a line).
float GetMinutesLeft(const ClockReading& now);
void CheckTimeLimit(float minutesLeft);
// The most minutes at which there is a warning: above them there is
// nothing to warn of or end.
constexpr int FirstWarningMinutes = 5;

// The minutes left as last counted, and what they were counted from: the
// day, the minute of that day (from fromMs on) and the deadline's bits.
struct CountedMinutes {
  long day = LONG_MIN;
  long fromMs = 0;
  uint32_t deadline = 0;
  float left = 0;
};
extern CountedMinutes MinutesCounted;
// Whether the minutes as counted hold at the reading now: the same day,
// the same minute of it, the same deadline.
inline bool MinutesCountedHold(const ClockReading& now) {
  const CountedMinutes& counted = MinutesCounted;
  return now.day == counted.day && uint64_t(now.msOfDay - counted.fromMs) < 60000 &&
         FloatBits(Caller.TimeDeadline) == counted.deadline;
}

// A printed line's time check at the reading now: Caller.MinutesLeft, then
// CheckTimeLimit of them. Gives whether a warning was printed (which may
// have waited for the line). In line for the usual line: the minutes as
// counted in the same minute, above every warning.
bool CheckLineTimeAnew(const ClockReading& now);
// Whether the line's time check at now is the usual one, which prints
// nothing and cannot end the call.
inline bool LineTimeCheckQuiet(const ClockReading& now) {
  return MinutesCountedHold(now) && MinutesCounted.left > FirstWarningMinutes;
}
inline bool CheckLineTime(const ClockReading& now) {
  if (LineTimeCheckQuiet(now)) {
    Caller.MinutesLeft = MinutesCounted.left;
    return false;
  }
  return CheckLineTimeAnew(now);
}
void CreditChatTime(long chatStartSecond);
void AdjustTime(float& minutes);
