#pragma once

// TimeDeadline = the minute of the day now plus minutes; the day on which
// that minute was read is kept with it, so that a first count after
// midnight does not add a day.
void StartTimeDeadline(float minutes);
float GetMinutesLeft();
void CheckTimeLimit(float minutesLeft);
void CreditChatTime(long chatStartSecond);
void AdjustTime(float& minutes);
