#include "doorlib/core/output_stall.h"

#include "doorlib/core/door_state.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/print_line.h"

void EndCallOnStalledOutput(long stalledSeconds) {
  if (Caller.BaudRate == 1) return;
  // A line that still takes bytes carries the rest of the output, and the
  // time check of the next line then tells the caller that the time is up.
  // Only a line that has stopped is given up on the time limit.
  bool timeUp = stalledSeconds > 0 && GetMinutesLeft() <= 0;
  bool idle = stalledSeconds >= long(Door.InactivityLimit);
  if (!timeUp && !idle) return;
  Caller.BaudRate = 1;
  if (timeUp) {
    CheckTimeLimit(0);  // "Sorry, but your time is up!", then CloseDoor
  } else {
    PrintLine("Sorry, but your keyboard time has expired!", 1, 1, 12);
  }
  CloseDoor();  // already inside CloseDoor, or the time-up was shown before
}
