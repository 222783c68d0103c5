#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/wait.h"

TEST(FakeClock, AdvancesAcrossMidnightIntoTheNextDay) {
  ClockSetFake(2026, 12, 31, 86395);
  EXPECT_EQ(ClockTimeText(), "23:59:55");
  ClockAdvanceFake(10);
  EXPECT_EQ(ClockSecondsOfDay(), 5);
  int year, month, day, weekday;
  ClockDate(year, month, day, weekday);
  EXPECT_EQ(year, 2027);
  EXPECT_EQ(month, 1);
  EXPECT_EQ(day, 1);
  EXPECT_EQ(weekday, 5);  // 1 January 2027 is a Friday
  ClockUseReal();
}

TEST(FakeClock, WaitsAdvanceItInsteadOfSleeping) {
  ClockSetFake(2026, 2, 28, 100);
  for (int i = 0; i < 25; i++) WaitForEvent(100);
  EXPECT_EQ(ClockSecondsOfDay(), 102);  // 2.5 s of waits: two whole seconds
  ClockUseReal();
}

TEST(Weekday, KnownDates) {
  struct Case {
    int year, month, day, weekday;
  };
  const Case cases[] = {{2026, 12, 23, 3}, {2000, 2, 29, 2}, {1999, 12, 31, 5}, {2024, 3, 1, 5}};
  for (const auto& c : cases) {
    ClockSetFake(c.year, c.month, c.day, 0);
    int y, m, d, w;
    ClockDate(y, m, d, w);
    EXPECT_EQ(w, c.weekday) << c.year << "-" << c.month << "-" << c.day;
  }
  ClockUseReal();
}

// One reading gives the day and the millisecond together; days count on by
// one across the ends of months and years, leap days included.
TEST(ClockReading, DaysCountOnByOneAcrossMonthsAndYears) {
  struct Case {
    int year, month, day;
  };
  const Case lastDays[] = {{2026, 1, 31}, {2024, 2, 29}, {2023, 2, 28}, {2026, 12, 31}, {2000, 2, 29}};
  for (const Case& c : lastDays) {
    ClockSetFake(c.year, c.month, c.day, 86399);
    ClockAdvanceFakeMs(998);
    ClockReading before = ClockRead();
    EXPECT_EQ(before.msOfDay, 86399998);
    EXPECT_EQ(before.day, ClockDayNumber(c.year, c.month, c.day));
    ClockAdvanceFakeMs(5);
    ClockReading after = ClockRead();
    EXPECT_EQ(after.day, before.day + 1) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(after.msOfDay, 3);
  }
  ClockUseReal();
}

// The real clock's reading agrees with its date and time of day (read
// again when a second went by in between).
TEST(ClockReading, TheRealClockAgreesWithItsDateAndTime) {
  ClockUseReal();
  for (int attempt = 0; attempt < 3; attempt++) {
    long second = ClockSecondsOfDay();
    int year, month, day, weekday;
    ClockDate(year, month, day, weekday);
    ClockReading reading = ClockRead();
    if (reading.msOfDay / 1000 != second) continue;
    EXPECT_EQ(reading.day, ClockDayNumber(year, month, day));
    return;
  }
  ADD_FAILURE() << "the second changed at every attempt";
}
