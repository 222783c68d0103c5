// The caller's time: minutes left until the deadline minute, the warnings at
// 5, 3 and 1 minutes, the time-up end, and the minutes given back.
#include "doorlib/core/time_limit.h"

#include <climits>
#include <cstdint>

#include "doorlib/core/door_state.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"

CountedMinutes MinutesCounted;

namespace {
// TimeDeadline is a minute of the day on which it was set, not reduced
// modulo 1440: a grant that runs past midnight gives a deadline above 1439,
// and a grant of a day or more one above 2879. Counted against the minute
// of today alone, such a deadline stops counting down at midnight (1470 at
// 00:00 reads 1470 left) and the warnings and the time-up never come.
//
// So the minutes left are counted from the day the deadline belongs to: the
// day on which the deadline's minute was read. StartTimeDeadline (the
// readers, the local log-on) records that day together with the minute, so
// that a grant read at 23:59:59 and first counted at 00:00:00 still belongs
// to the day before. A TimeDeadline given a new value some other way (a
// door program, a test) belongs to the day on which it is first counted.
// Every later day adds 1440 minutes to the minute of today. The credits of
// this file move the deadline without moving its day.
struct DeadlineDay {
  bool known = false;
  float deadline = 0;  // the TimeDeadline value the day belongs to
  long day = 0;        // day number of that day
} anchor;

// The minutes left as last counted (MinutesCounted): they change once a
// minute at most. Whatever moves the deadline's day (the credits, a new
// deadline) forgets them.
CountedMinutes& counted = MinutesCounted;

void ForgetCounted() { counted.day = LONG_MIN; }

long DeadlineDayNumber(long today) {
  if (!anchor.known || anchor.deadline != Caller.TimeDeadline) {
    anchor.known = true;
    anchor.deadline = Caller.TimeDeadline;
    anchor.day = today;
  }
  return anchor.day;
}

long DeadlineDayNumber() { return DeadlineDayNumber(ClockRead().day); }

// The deadline moved by this file: the same day still counts.
void MoveDeadline(float minutes) {
  long day = DeadlineDayNumber();
  Caller.TimeDeadline += minutes;
  anchor.deadline = Caller.TimeDeadline;
  anchor.day = day;
  ForgetCounted();
}

void Warn(const char* text) {
  Output.TimeCheckGuard = "N";
  NewLines(1);
  PrintLine(text, 1, 1, 12);
}

struct Warning {
  int minutes;
  const char* text;
};
constexpr Warning warnings[] = {
    {FirstWarningMinutes, "You have 5 minutes remaining."},
    {3, "You have 3 minutes remaining."},
    {1, "You have 1 minute remaining."},
};
}  // namespace

void StartTimeDeadline(float minutes) {
  // One reading: the minute and the day it belongs to (23:59 with
  // tomorrow's date would be a day short).
  ClockReading now = ClockRead();
  Caller.TimeDeadline = float(now.msOfDay / 60000) + minutes;
  anchor.known = true;
  anchor.deadline = Caller.TimeDeadline;
  anchor.day = now.day;
  ForgetCounted();
}

float GetMinutesLeft() { return GetMinutesLeft(ClockRead()); }

namespace {
[[gnu::noinline]] float CountMinutesLeft(const ClockReading& now) {
  long daysSince = now.day - DeadlineDayNumber(now.day);
  const long minute = now.msOfDay / 60000;
  long left = long(Caller.TimeDeadline) - (minute + 1440 * daysSince);
  // During the deadline minute 0 is left. Past it the time is up: 0 again,
  // so that a check that missed the deadline minute (a long shell to DOS,
  // say) still ends the call instead of finding a whole day left.
  counted = CountedMinutes{now.day, minute * 60000, FloatBits(Caller.TimeDeadline), left > 0 ? float(left) : 0};
  return counted.left;
}

inline float MinutesLeftAt(const ClockReading& now) {
  if (MinutesCountedHold(now)) return counted.left;
  return CountMinutesLeft(now);
}
}  // namespace

float GetMinutesLeft(const ClockReading& now) { return MinutesLeftAt(now); }

namespace {
// The warnings and the time-up, near the limit; apart from the check
// above it, so that the usual line's check is a compare and no more.
[[gnu::noinline]] void CheckNearTheLimit(float minutesLeft) {
  for (const Warning& warning : warnings) {
    if (Door.WarnLevel != warning.minutes && minutesLeft == warning.minutes) {
      Warn(warning.text);
      Door.WarnLevel = float(warning.minutes);
    }
  }
  if (Door.WarnLevel != 99 && minutesLeft <= 0) {
    NewLines(2);
    Output.TimeCheckGuard = "N";
    Door.WarnLevel = 99;
    PrintLine("Sorry, but your time is up!", 1, 1, 12);
    CloseDoor();
  }
}
}  // namespace

void CheckTimeLimit(float minutesLeft) {
  // Above the first (the largest) warning's minutes there is nothing to
  // warn of or end: the common case, as every printed line checks.
  if (minutesLeft > warnings[0].minutes) return;
  CheckNearTheLimit(minutesLeft);
}

bool CheckLineTimeAnew(const ClockReading& now) {
  Caller.MinutesLeft = MinutesLeftAt(now);
  if (Caller.MinutesLeft > warnings[0].minutes) return false;
  const float warnedBefore = Door.WarnLevel;
  CheckNearTheLimit(Caller.MinutesLeft);
  return Door.WarnLevel != warnedBefore;
}

void CreditChatTime(long chatStartSecond) {
  long now = ClockSecondsOfDay();
  if (chatStartSecond > now) now += 86400;  // the chat crossed midnight
  long minutes = (now - chatStartSecond) / 60;
  MoveDeadline(float(minutes));
  Caller.TimeCredit += float(minutes);
}

void AdjustTime(float& minutes) {
  float left = GetMinutesLeft();
  if (-minutes > left) minutes = -left;
  Caller.TimeCredit += minutes;
  MoveDeadline(minutes);
}
