#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/serial_device.h"

// The lock file's text is HDB UUCP's: what printf's "%10ld\n" gives, for
// pids of every width up to the whole ten characters.
TEST(UucpLockText, IsTheTenCharacterPidAndALineEndAsPrintfWritesIt) {
  const long pids[] = {1, 9, 10, 42, 4711, 99999, 100000, 4194304, 2147483647};
  for (long pid : pids) {
    SCOPED_TRACE(pid);
    char expected[16];
    snprintf(expected, sizeof expected, "%10ld\n", pid);
    char text[UucpLockTextSize];
    UucpLockText(pid, text);
    EXPECT_EQ(std::string(text, sizeof text), std::string(expected));
  }
}

// The time of day as the status lines and drop files show it, at the
// edges of each of its three fields.
TEST(ClockTimeText, IsHoursMinutesAndSecondsOfTwoDigitsEach) {
  struct Case {
    long secondsOfDay;
    const char* text;
  };
  const Case cases[] = {
      {0, "00:00:00"},     {9, "00:00:09"},     {59, "00:00:59"},    {60, "00:01:00"},
      {3599, "00:59:59"},  {3600, "01:00:00"},  {45296, "12:34:56"}, {86399, "23:59:59"},
  };
  for (const Case& c : cases) {
    ClockSetFake(2026, 12, 24, c.secondsOfDay);
    EXPECT_EQ(ClockTimeText(), c.text) << c.secondsOfDay;
  }
  ClockUseReal();
}
