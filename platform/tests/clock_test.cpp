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
