#include "platform/clock.h"

#include <time.h>

#include <atomic>

namespace {
// The fake clock: a day number and a second of that day. The day is kept as
// a civil date so that ClockDate gives a plausible calendar.
struct FakeClock {
  int year = 2026, month = 1, day = 1;
  long seconds = 0;
  long milliseconds = 0;  // below a whole second
} fake;

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Day of the week for a civil date, 0 = Sunday (Sakamoto's method).
int Weekday(int year, int month, int day) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + t[month - 1] + day) % 7;
}

// A new second's local time, apart from the tests of the second (LocalParts,
// ClockRead), which then have it in line.
[[gnu::noinline]] const ClockSecond& WorkOutSecond(time_t second) {
  ClockSecond& lastSecond = ClockSecondNow;
  localtime_r(&second, &lastSecond.parts);
  const struct tm& parts = lastSecond.parts;
  lastSecond.secondOfDay = parts.tm_hour * 3600L + parts.tm_min * 60L + parts.tm_sec;
  lastSecond.day = ClockDayNumber(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  lastSecond.second = second;
  return lastSecond;
}

inline const ClockSecond& LocalParts(time_t second) {
  return second == ClockSecondNow.second ? ClockSecondNow : WorkOutSecond(second);
}

}  // namespace

constinit thread_local ClockSecond ClockSecondNow;
bool ClockFaked = false;

long ClockSecondsOfDay() { return ClockMsOfDay() / 1000; }

long ClockMsOfDay() { return ClockRead().msOfDay; }

ClockReading ClockReadFake() {
  return ClockReading{ClockDayNumber(fake.year, fake.month, fake.day), fake.seconds * 1000 + fake.milliseconds};
}

ClockReading ClockReadNewSecond(const struct timespec& now) {
  const ClockSecond& local = WorkOutSecond(now.tv_sec);
  return ClockReading{local.day, local.secondOfDay * 1000 + now.tv_nsec / 1000000};
}

long ClockDayNumber(int year, int month, int day) {
  // Days since 1 March of year 0 (civil calendar): the leap day falls at
  // the end of the counting year.
  long y = month <= 2 ? year - 1 : year;
  long m = month <= 2 ? month + 9 : month - 3;
  return 365L * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day;
}

std::string ClockTimeText() {
  // Put together by hand: the start-up reads it before the door's first
  // byte, where the C library's formatted printing is not yet loaded.
  long s = ClockSecondsOfDay();
  const long parts[3] = {s / 3600, (s / 60) % 60, s % 60};
  char text[8] = {0, 0, ':', 0, 0, ':', 0, 0};
  for (int i = 0; i < 3; i++) {
    text[3 * i] = char('0' + parts[i] / 10);
    text[3 * i + 1] = char('0' + parts[i] % 10);
  }
  return std::string(text, sizeof text);
}

void ClockDate(int& year, int& month, int& day, int& weekday) {
  if (ClockFaked) {
    year = fake.year;
    month = fake.month;
    day = fake.day;
  } else {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const struct tm& parts = LocalParts(now.tv_sec).parts;
    year = parts.tm_year + 1900;
    month = parts.tm_mon + 1;
    day = parts.tm_mday;
  }
  weekday = Weekday(year, month, day);
}

int64_t ClockMonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int64_t ClockMonotonicUs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void ClockSetFake(int year, int month, int day, long secondsOfDay) {
  ClockFaked = true;
  fake.year = year;
  fake.month = month;
  fake.day = day;
  fake.seconds = secondsOfDay;
  fake.milliseconds = 0;
}

void ClockAdvanceFake(long seconds) {
  fake.seconds += seconds;
  while (fake.seconds >= 86400) {
    fake.seconds -= 86400;
    if (++fake.day > DaysInMonth(fake.year, fake.month)) {
      fake.day = 1;
      if (++fake.month > 12) {
        fake.month = 1;
        fake.year++;
      }
    }
  }
}

void ClockAdvanceFakeMs(long milliseconds) {
  fake.milliseconds += milliseconds;
  ClockAdvanceFake(fake.milliseconds / 1000);
  fake.milliseconds %= 1000;
}

bool ClockIsFake() { return ClockFaked; }
void ClockUseReal() { ClockFaked = false; }
