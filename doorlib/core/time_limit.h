#pragma once
#include "platform/clock.h"

// TimeDeadline = the minute of the day now plus minutes; the day on which
// that minute was read is kept with it, so that a first count after
// midnight does not add a day.
void StartTimeDeadline(float minutes);
float GetMinutesLeft();
// The same from a reading the caller has made (PrintLine's one a line).
float GetMinutesLeft(const ClockReading& now);
void CheckTimeLimit(float minutesLeft);
// A printed line's time check at the reading now: Caller.MinutesLeft, then
// CheckTimeLimit of them. Gives whether a warning was printed (which may
// have waited for the line).
bool CheckLineTime(const ClockReading& now);
void CreditChatTime(long chatStartSecond);
void AdjustTime(float& minutes);
