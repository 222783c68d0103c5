#pragma once

#include "platform/clock.h"

void UpdateStatusLines();
// The same with the clock's minute from a reading the caller has made
// (PrintLine's one a line).
void UpdateStatusLines(const ClockReading& now);
