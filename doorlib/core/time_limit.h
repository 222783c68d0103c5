#pragma once

float GetMinutesLeft();
void CheckTimeLimit(float minutesLeft);
void CreditChatTime(long chatStartSecond);
void AdjustTime(float& minutes);
