#include <gtest/gtest.h>

#include <functional>

#include "core_fixture.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "tests/support/test_support.h"

namespace {
const std::string Five = "You have 5 minutes remaining.";
const std::string Three = "You have 3 minutes remaining.";
const std::string One = "You have 1 minute remaining.";
const std::string TimeUp = "Sorry, but your time is up!";

long At(int hours, int minutes, int seconds = 0) { return hours * 3600L + minutes * 60L + seconds; }

// How often a text stands on the local screen.
int Count(const std::string& text) {
  std::string screen = ScreenText();
  int n = 0;
  for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) n++;
  return n;
}

// One printed line at each minute from now on, for `minutes` minutes:
// every PrintLine checks the time.
void PrintEveryMinute(int minutes) {
  for (int i = 0; i < minutes; i++) {
    ClockAdvanceFake(60);
    PrintLine("tick", 0, 1, 7);
  }
}
}  // namespace

TEST(GetMinutesLeft, CountsToTheDeadlineMinute) {
  ResetDoor(At(10, 0, 30));
  Caller.TimeDeadline = 10 * 60 + 30;
  EXPECT_EQ(GetMinutesLeft(), 30);
  ClockAdvanceFake(29 * 60 + 29);  // 10:29:59
  EXPECT_EQ(GetMinutesLeft(), 1);
  ClockAdvanceFake(1);  // 10:30:00, the deadline minute
  EXPECT_EQ(GetMinutesLeft(), 0);
  ClockAdvanceFake(59);
  EXPECT_EQ(GetMinutesLeft(), 0);
}

TEST(GetMinutesLeft, PastTheDeadlineTheTimeStaysUp) {
  // A check that missed the deadline minute (a long shell, say) must still
  // find the time up, not a whole day left.
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 5;
  EXPECT_EQ(GetMinutesLeft(), 5);
  ClockAdvanceFake(7 * 60);
  EXPECT_EQ(GetMinutesLeft(), 0);
}

TEST(GetMinutesLeft, AGrantPastMidnightCountsDownAfterMidnight) {
  // 60 minutes granted at 23:30: the deadline minute is 1470.
  ResetDoor(At(23, 30));
  Caller.TimeDeadline = 23 * 60 + 30 + 60;
  EXPECT_EQ(GetMinutesLeft(), 60);
  ClockAdvanceFake(29 * 60);  // 23:59
  EXPECT_EQ(GetMinutesLeft(), 31);
  ClockAdvanceFake(60);  // 00:00 of the next day
  EXPECT_EQ(GetMinutesLeft(), 30);
  ClockAdvanceFake(25 * 60);  // 00:25
  EXPECT_EQ(GetMinutesLeft(), 5);
  ClockAdvanceFake(5 * 60);  // 00:30, the deadline minute
  EXPECT_EQ(GetMinutesLeft(), 0);
}

TEST(GetMinutesLeft, AGrantOfMoreThanADayIsNotCutToADay) {
  ResetDoor(At(12, 0));
  Caller.TimeDeadline = 12 * 60 + 3000;  // 50 hours
  EXPECT_EQ(GetMinutesLeft(), 3000);
  ClockAdvanceFake(24 * 3600);
  EXPECT_EQ(GetMinutesLeft(), 3000 - 1440);
}

TEST(StartTimeDeadline, TheDayIsTheOneOnWhichTheMinuteWasRead) {
  // A grant read just before midnight and first counted after it belongs
  // to the day before: 30 minutes read at 23:59:59 leave 29 at 00:00:00,
  // not 1469.
  struct Case {
    long read;
    long countedAfter;  // seconds from the read to the first count
    float grant, left;
  };
  const Case cases[] = {
      {At(23, 59, 59), 1, 30, 29},
      {At(23, 59, 0), 61, 30, 29},
      {At(23, 59, 59), 1, 1, 0},  // the deadline minute, 00:00, has come
      {At(23, 30), 45 * 60, 60, 15},
      {At(10, 0), 0, 30, 30},
  };
  for (const Case& c : cases) {
    ResetDoor(c.read);
    StartTimeDeadline(c.grant);
    EXPECT_EQ(Caller.TimeDeadline, c.read / 60 + c.grant);
    ClockAdvanceFake(c.countedAfter);
    EXPECT_EQ(GetMinutesLeft(), c.left) << "read at " << c.read << ", counted " << c.countedAfter << " s later";
  }
}

// A printed line counts the minutes left afresh whenever anything they are
// counted from has changed since the line before: the minute, the day, the
// deadline, or the day the deadline belongs to.
TEST(GetMinutesLeft, EveryPrintedLineCountsEachChangeAtOnce) {
  struct Case {
    const char* what;
    long start;             // the clock at the first line
    float deadline;         // TimeDeadline then
    std::function<void()> change;
    float left;             // what the next line finds
  };
  const Case cases[] = {
      {"nothing", At(10, 0), 700, [] {}, 100},
      {"seconds within the minute", At(10, 0), 700, [] { ClockAdvanceFake(59); }, 100},
      {"the next minute", At(10, 0, 59), 700, [] { ClockAdvanceFake(1); }, 99},
      {"a minute back (the clock set back)", At(10, 1), 700, [] { ClockSetFake(2026, 1, 7, At(10, 0, 59)); }, 100},
      {"midnight", At(23, 59, 30), 1449, [] { ClockAdvanceFake(30); }, 9},
      {"the same minute a day later", At(10, 0), 3000, [] { ClockAdvanceFake(86400); }, 960},
      {"the deadline given anew", At(10, 0), 700, [] { Caller.TimeDeadline += 7; }, 107},
      {"chat time credited", At(10, 0, 30), 700, [] { CreditChatTime(At(9, 58, 30)); }, 102},
      {"time taken away", At(10, 0), 700,
       [] {
         float minutes = -5;
         AdjustTime(minutes);
       },
       95},
      {"the same deadline started on its own day", At(10, 0), 3000,
       [] {
         // Counted a day later from yesterday's deadline, then started
         // today with the same value: today's, 2400 minutes away.
         ClockAdvanceFake(86400);
         PrintLine("tick", 0, 1, 7);
         StartTimeDeadline(2400);
       },
       2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoor(c.start);
    Caller.TimeDeadline = c.deadline;
    PrintLine("tick", 0, 1, 7);
    c.change();
    PrintLine("tick", 0, 1, 7);
    EXPECT_EQ(Caller.MinutesLeft, c.left);
    EXPECT_EQ(GetMinutesLeft(), c.left);
  }
}

TEST(CheckTimeLimit, WarnsAtFiveThreeAndOneThenEndsTheCall) {
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 6;
  PrintLine("start", 0, 1, 7);
  EXPECT_EQ(Door.WarnLevel, 0);
  PrintEveryMinute(1);  // 5 left
  EXPECT_EQ(Door.WarnLevel, 5);
  EXPECT_EQ(Count(Five), 1);
  PrintLine("again at five", 0, 1, 7);
  EXPECT_EQ(Count(Five), 1) << "a warning is shown once";
  PrintEveryMinute(1);  // 4 left: nothing
  EXPECT_EQ(Door.WarnLevel, 5);
  PrintEveryMinute(1);  // 3 left
  EXPECT_EQ(Door.WarnLevel, 3);
  EXPECT_EQ(Count(Three), 1);
  PrintEveryMinute(2);  // 1 left
  EXPECT_EQ(Door.WarnLevel, 1);
  EXPECT_EQ(Count(One), 1);
  // The warning stands after an empty line and in light red.
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("\n\n" + One), std::string::npos) << screen;
  int code = ExitCodeOf([] { PrintEveryMinute(1); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Door.WarnLevel, 99);
  screen = ScreenText();
  EXPECT_NE(screen.find("\n\n\n" + TimeUp + "\nClosing Door . . . Click!"), std::string::npos) << screen;
}

TEST(CheckTimeLimit, ThreeMinutesAtStartGivesNoFiveMinuteWarning) {
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 3;
  PrintLine("start", 0, 1, 7);
  EXPECT_EQ(Door.WarnLevel, 3);
  EXPECT_EQ(Count(Five), 0);
  EXPECT_EQ(Count(Three), 1);
}

TEST(CheckTimeLimit, ACheckThatMissesTheMinuteSkipsItsWarning) {
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 6;
  ClockAdvanceFake(2 * 60);  // 4 left, and nothing printed at 5
  PrintLine("late", 0, 1, 7);
  EXPECT_EQ(Door.WarnLevel, 0);
  EXPECT_EQ(Count(Five), 0);
}

TEST(CheckTimeLimit, ChatCreditAfterTheThreeMinuteWarningBringsAllWarningsBack) {
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 3;
  PrintLine("start", 0, 1, 7);
  ASSERT_EQ(Door.WarnLevel, 3);
  ClockAdvanceFake(60);  // 2 left: the credit of a ten-minute chat comes now
  CreditChatTime(ClockSecondsOfDay() - 600);
  EXPECT_EQ(Caller.TimeCredit, 10);
  EXPECT_EQ(GetMinutesLeft(), 12);
  PrintEveryMinute(7);  // 5 left
  EXPECT_EQ(Door.WarnLevel, 5);
  EXPECT_EQ(Count(Five), 1);
  PrintEveryMinute(2);  // 3 left
  EXPECT_EQ(Door.WarnLevel, 3);
  EXPECT_EQ(Count(Three), 2) << "the three-minute warning came again";
  PrintEveryMinute(2);  // 1 left
  EXPECT_EQ(Door.WarnLevel, 1);
}

TEST(CheckTimeLimit, ChatCreditAfterTheFiveMinuteWarningDoesNotRepeatIt) {
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 5;
  PrintLine("start", 0, 1, 7);
  ASSERT_EQ(Door.WarnLevel, 5);
  ClockAdvanceFake(60);  // 4 left
  CreditChatTime(ClockSecondsOfDay() - 600);  // 14 left
  PrintEveryMinute(9);  // 5 left again: held back, it is still the last one shown
  EXPECT_EQ(Door.WarnLevel, 5);
  EXPECT_EQ(Count(Five), 1);
  PrintEveryMinute(2);
  EXPECT_EQ(Door.WarnLevel, 3);
}

TEST(CheckTimeLimit, WarningsAndTimeUpComeAfterMidnight) {
  ResetDoor(At(23, 58));
  Caller.TimeDeadline = 23 * 60 + 58 + 6;  // 00:04 of the next day
  PrintLine("start", 0, 1, 7);
  PrintEveryMinute(1);  // 23:59, 5 left
  EXPECT_EQ(Door.WarnLevel, 5);
  PrintEveryMinute(2);  // 00:01, 3 left
  EXPECT_EQ(Door.WarnLevel, 3);
  PrintEveryMinute(2);  // 00:03, 1 left
  EXPECT_EQ(Door.WarnLevel, 1);
  EXPECT_EQ(ExitCodeOf([] { PrintEveryMinute(1); }), 0);
  EXPECT_EQ(Door.WarnLevel, 99);
}

TEST(CheckTimeLimit, InputLoopWarnsAndEndsACallerWhoTypesNothing) {
  ResetDoor(At(10, 0, 15));
  Door.InactivityLimit = 3600;  // the time limit, not the keyboard limit, ends this call
  Caller.TimeDeadline = 10 * 60 + 6;
  int code = ExitCodeOf([] { GetInput("Your choice? ", 0, 0, 14); });
  EXPECT_EQ(code, 0);
  std::string screen = ScreenText();
  size_t five = screen.find(Five), three = screen.find(Three), one = screen.find(One), up = screen.find(TimeUp);
  ASSERT_NE(five, std::string::npos) << screen;
  ASSERT_NE(three, std::string::npos) << screen;
  ASSERT_NE(one, std::string::npos) << screen;
  ASSERT_NE(up, std::string::npos) << screen;
  EXPECT_LT(five, three);
  EXPECT_LT(three, one);
  EXPECT_LT(one, up);
  EXPECT_EQ(ClockSecondsOfDay() / 60, 10 * 60 + 6) << "ended in the deadline minute";
}

TEST(CreditChatTime, GivesBackWholeMinutes) {
  struct Case {
    long start, end;
    float credited;
  };
  const Case cases[] = {
      {At(10, 0), At(10, 1, 59), 1},
      {At(10, 0), At(10, 0, 59), 0},
      {At(23, 58, 30), At(0, 1, 0), 2},  // across midnight
      {At(10, 0), At(10, 10), 10},
  };
  for (const Case& c : cases) {
    ResetDoor(c.start);
    Caller.TimeDeadline = 700;
    ClockAdvanceFake((c.end - c.start + 86400) % 86400);
    CreditChatTime(c.start);
    EXPECT_EQ(Caller.TimeCredit, c.credited) << c.start << " to " << c.end;
    EXPECT_EQ(Caller.TimeDeadline, 700 + c.credited);
  }
}

TEST(AdjustTime, TakesAwayNoMoreThanIsLeftAndAddsWithoutLimit) {
  ResetDoor(At(10, 0));
  Caller.TimeDeadline = 10 * 60 + 4;
  float minutes = -10;
  AdjustTime(minutes);
  EXPECT_EQ(minutes, -4) << "the caller's variable gets the capped value";
  EXPECT_EQ(Caller.TimeCredit, -4);
  EXPECT_EQ(GetMinutesLeft(), 0);
  minutes = 2000;
  AdjustTime(minutes);
  EXPECT_EQ(minutes, 2000);
  EXPECT_EQ(GetMinutesLeft(), 2000);
}
