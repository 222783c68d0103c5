#include <gtest/gtest.h>

#include "core_fixture.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "support/screen/local_output.h"
#include "tests/support/test_support.h"

namespace {
const std::string Expired = "Sorry, but your keyboard time has expired!";

void Type(const std::string& keys) {
  for (char c : keys) ConsolePushKey(std::string(1, c));
}

int RunInput(const std::string& prompt, int lineEnds, int maxLength) {
  return ExitCodeOf([&] { GetInput(prompt, lineEnds, maxLength, 14); });
}
}  // namespace

TEST(GetInput, ReadsALineTypedAtTheLocalKeyboard) {
  ResetDoor();
  Type("john\r");
  EXPECT_EQ(RunInput("Name? ", 0, 0), -1000);
  EXPECT_EQ(Door.InputLine, "john");
  EXPECT_EQ(ScreenRow(1), "Name? john");
  // The prompt in its colour, the answer in the input colour (11 on 0).
  EXPECT_EQ(ScreenAttribute(1, 1), 14);
  EXPECT_EQ(ScreenAttribute(1, 7), 11);
  int row = 0, column = 0;
  LocalGetCursor(row, column);
  EXPECT_EQ(row, 2) << "one line end after the answer";
  EXPECT_EQ(column, 1);
}

TEST(GetInput, PromptLineEndsPutTheAnswerBelow) {
  ResetDoor();
  Type("x\r");
  RunInput("Name?", 2, 0);
  EXPECT_EQ(ScreenRow(1), "Name?");
  EXPECT_EQ(ScreenRow(3), "x");
}

TEST(GetInput, OneKeyModeReturnsOnTheFirstAcceptedKeyEchoedOnce) {
  ResetDoor();
  Type("yz");
  EXPECT_EQ(RunInput("More? ", 0, -1), -1000);
  EXPECT_EQ(Door.InputLine, "y");
  EXPECT_EQ(ScreenRow(1), "More? y");
  EXPECT_EQ(ConsoleReadKey(), "z") << "the second key is left for later";
}

TEST(GetInput, EnterInOneKeyModeGivesAnEmptyAnswer) {
  ResetDoor();
  Type("\r");
  RunInput("More? ", 0, -1);
  EXPECT_EQ(Door.InputLine, "");
}

TEST(GetInput, KeysPastTheMaximumLengthAreIgnored) {
  ResetDoor();
  Type("abcd\r");
  RunInput("? ", 0, 3);
  EXPECT_EQ(Door.InputLine, "abc");
  EXPECT_EQ(ScreenRow(1), "? abc");
}

TEST(GetInput, BackspaceRubsOutOnBothScreensButNotPastTheStart) {
  ResetDoor();
  Type("\bab\bc\b\b\bd\r");
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "d");
  EXPECT_EQ(ScreenRow(1), "? d");
}

TEST(GetInput, EchoMaskHidesTheTypedCharacters) {
  ResetDoor();
  Door.EchoMask = "*";
  Type("secret\r");
  RunInput("Password? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "secret");
  EXPECT_EQ(ScreenRow(1), "Password? ******");
}

TEST(GetInput, KeysOutsideTheAllowedSetAreIgnored) {
  ResetDoor();
  Door.AllowedKeys = "0123456789";
  Type("1a2 3\r");
  RunInput("Number? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "123");
}

TEST(GetInput, EscapeOutsideAChatIsAnOrdinaryKey) {
  ResetDoor();
  Type("a\x1b\r");
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "a\x1b");
}

TEST(GetInput, StayOnLineWritesNoLineEndOnce) {
  ResetDoor();
  Door.StayOnLine = 1;
  Type("a\r");
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.StayOnLine, 0);
  int row = 0, column = 0;
  LocalGetCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 4);
}

TEST(GetInput, NothingTypedForThreeHundredSecondsEndsTheDoor) {
  ResetDoor(10 * 3600);
  int code = RunInput("Name? ", 0, 0);
  EXPECT_EQ(code, 0);
  std::string screen = ScreenText();
  EXPECT_NE(screen.find(Expired + "\nClosing Door . . . Click!"), std::string::npos) << screen;
  long passed = ClockSecondsOfDay() - 10 * 3600;
  EXPECT_GE(passed, 300);
  EXPECT_LE(passed, 304) << "300 seconds and the goodbye's three";
}

TEST(GetInput, InactivityEndsAcrossMidnight) {
  ResetDoor(86400 - 100);
  int code = RunInput("Name? ", 0, 0);
  EXPECT_EQ(code, 0);
  EXPECT_NE(ScreenText().find(Expired), std::string::npos) << ScreenText();
  EXPECT_GE(ClockSecondsOfDay(), 200);
  EXPECT_LE(ClockSecondsOfDay(), 204);
}

namespace {
// Sets the fake clock back once, 20 seconds into the test: summer time
// ending, or a time server's correction.
long stepBack = 0;
void SetTheClockBackOnce() {
  if (stepBack == 0 || FakeSecondsPassed() < 20) return;
  ClockSetFake(2026, 1, 7, ClockSecondsOfDay() - stepBack);
  stepBack = 0;
}
}  // namespace

TEST(GetInput, AClockSetBackAfterAKeyDoesNotEndTheInputAtOnce) {
  for (long back : {5L, 3600L}) {
    ResetDoor(10 * 3600);
    ConsolePushKey("a");  // at 10:00:00
    stepBack = back;
    WaitSetFakeHook(SetTheClockBackOnce);
    int code = RunInput("Name? ", 0, 0);
    WaitSetFakeHook(nullptr);
    EXPECT_EQ(code, 0) << back;
    EXPECT_NE(ScreenText().find(Expired), std::string::npos) << back;
    // The limit runs out when the clock has come round to 10:05:00 again,
    // as a plain deadline second would; then the goodbye's three seconds.
    EXPECT_GE(ClockSecondsOfDay(), 10 * 3600 + 300) << back;
    EXPECT_LE(ClockSecondsOfDay(), 10 * 3600 + 304) << back;
  }
}

TEST(GetInput, CallerTypesOverTheLine) {
  ResetDoor();
  PtyCaller caller;
  caller.Send("hi\r");
  ASSERT_TRUE(caller.WaitReceived(3));
  EXPECT_EQ(RunInput("Name? ", 0, 0), -1000);
  EXPECT_EQ(Door.InputLine, "hi");
  EXPECT_TRUE(caller.ReadUntil("Name? hi\r\n")) << caller.received;
  EXPECT_EQ(ScreenRow(1), "Name? hi");
}

TEST(GetInput, BackspaceOnAnEmptyAnswerSendsNothing) {
  ResetDoor();
  PtyCaller caller;
  caller.Send("\b\ba\b\r");
  ASSERT_TRUE(caller.WaitReceived(5));
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "");
  EXPECT_TRUE(caller.ReadUntil("\r\n"));
  EXPECT_EQ(caller.received, "? a\b \b\r\n") << "one rub-out, for the one character";
}

TEST(GetInput, NulFromTheCallerIsRefusedEscapeAccepted) {
  ResetDoor();
  PtyCaller caller;
  caller.Send(std::string("a\0b\x1b\r", 5));
  ASSERT_TRUE(caller.WaitReceived(5));
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "ab\x1b");
}

TEST(GetInput, EchoMaskGoesToTheCallerToo) {
  ResetDoor();
  PtyCaller caller;
  Door.EchoMask = "#";
  caller.Send("pw\r");
  ASSERT_TRUE(caller.WaitReceived(3));
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.InputLine, "pw");
  EXPECT_TRUE(caller.ReadUntil("\r\n"));
  EXPECT_EQ(caller.received, "? ##\r\n");
}

TEST(GetInput, FloodOfControlCharactersAndEightBitBytesIsTakenWhole) {
  ResetDoor();
  PtyCaller caller;
  std::string flood;
  for (int i = 0; i < 600; i++) flood += char(1 + (i * 37) % 255);
  for (char& c : flood)
    if (c == '\r' || c == '\b') c = 'x';
  caller.Send(flood + "\r");
  ASSERT_TRUE(caller.WaitReceived(int(flood.size()) + 1));
  RunInput("? ", 0, 0);
  EXPECT_EQ(Door.InputLine, flood);
}

TEST(ReadRemoteKey, LocalCallHasNoCaller) {
  ResetDoor();
  EXPECT_EQ(ReadRemoteKey(), "");
}

TEST(RubOut, DoesNothingOnAnEmptyAnswer) {
  ResetDoor();
  Door.InputLine.clear();
  RubOut();
  EXPECT_EQ(ScreenRow(1), "");
  int row = 0, column = 0;
  LocalGetCursor(row, column);
  EXPECT_EQ(column, 1);
}

TEST(GetInput, TypingOnlyBackspaceDoesNotHoldOffTheKeyboardLimit) {
  ResetDoor(10 * 3600);
  for (long at : {60, 150, 250, 299}) TypeAfter(at, "\b");
  EXPECT_EQ(RunInput("Name? ", 0, 0), 0);
  EXPECT_NE(ScreenText().find(Expired), std::string::npos) << ScreenText();
  EXPECT_GE(FakeSecondsPassed(), 300);
  EXPECT_LE(FakeSecondsPassed(), 304);
}

TEST(GetInput, EachAcceptedKeyStartsTheKeyboardLimitAgain) {
  ResetDoor(10 * 3600);
  TypeAfter(200, "a");
  TypeAfter(450, "b");
  EXPECT_EQ(RunInput("Name? ", 0, 0), 0);
  EXPECT_EQ(Door.InputLine, "ab");
  EXPECT_GE(FakeSecondsPassed(), 750);
  EXPECT_LE(FakeSecondsPassed(), 754);
}

TEST(GetInput, IgnoredAndSysopKeysDoNotHoldItOffEither) {
  ResetDoor(10 * 3600);
  Door.AllowedKeys = "0123456789";
  TypeAfter(100, "x");
  TypeAfter(200, std::string("\0\x3d", 2));  // F3
  EXPECT_EQ(RunInput("Number? ", 0, 0), 0);
  EXPECT_LE(FakeSecondsPassed(), 304);
}

TEST(GetInput, AKeyBeforeMidnightGivesTheFullLimitAfterIt) {
  ResetDoor(86400 - 300);
  TypeAfter(250, "a");  // at 23:59:10; the limit now ends at 00:04:10
  EXPECT_EQ(RunInput("Name? ", 0, 0), 0);
  EXPECT_EQ(Door.InputLine, "a");
  EXPECT_GE(ClockSecondsOfDay(), 250);
  EXPECT_LE(ClockSecondsOfDay(), 254);
}

TEST(GetInput, AnswerTypedSlowlyEndsWithEnter) {
  ResetDoor(10 * 3600);
  TypeAfter(100, "o");
  TypeAfter(350, "k");
  TypeAfter(640, "\r");
  EXPECT_EQ(RunInput("Name? ", 0, 0), -1000);
  EXPECT_EQ(Door.InputLine, "ok");
}

// A waiting GetInput sleeps until the next thing that can happen: a key
// (typed at its moment), the next clock minute (for the status lines'
// clock and the minutes left) or the inactivity deadline; nothing wakes it
// in between.
TEST(GetInput, WaitsSleepToTheNextMinuteOrTheKeyboardLimit) {
  struct Case {
    const char* what;
    long start;      // second of the day
    long keyAt;      // seconds after the start when Enter is typed; 0: never
    float limit;     // InactivityLimit
    long endsAt;     // seconds after the start
    int exitCode;    // -1000: GetInput returned
    int mostWaits;   // up to the end
  };
  const Case cases[] = {
      // Ten quiet minutes from a whole minute: one wait a minute, the
      // last one ended by the key.
      {"a key after ten minutes", 10 * 3600, 600, 900, 600, -1000, 10},
      // From the middle of a minute: five minute changes, then the
      // deadline's second.
      {"the keyboard limit", 10 * 3600 + 30, 0, 300, 300, 0, 6},
  };
  for (const Case& c : cases) {
    ResetDoor(c.start);
    Door.InactivityLimit = c.limit;
    if (c.keyAt) TypeAfter(c.keyAt, "\r");
    EXPECT_EQ(RunInput("Name? ", 0, 0), c.exitCode) << c.what;
    // The keyboard limit's goodbye (CloseDoor) waits a few seconds more.
    EXPECT_GE(FakeSecondsPassed(), c.endsAt) << c.what;
    EXPECT_LE(FakeSecondsPassed(), c.endsAt + 4) << c.what;
    int waits = 0;
    for (int i = 0; i < FakeWaits(); i++)
      if (FakeWaitEndMs(i) < (c.endsAt + 1) * 1000) waits++;
    EXPECT_LE(waits, c.mostWaits) << c.what;
    ASSERT_GT(waits, 0) << c.what;
    EXPECT_EQ(FakeWaitEndMs(waits - 1) / 1000, c.endsAt) << c.what << ": the last wait ends in its second";
    // Every minute change was seen in its own second.
    for (long minute = (c.start / 60 + 1) * 60 - c.start; minute < c.endsAt; minute += 60) {
      bool seen = false;
      for (int i = 0; i < waits; i++)
        if (FakeWaitEndMs(i) / 1000 == minute) seen = true;
      EXPECT_TRUE(seen) << c.what << ": the minute at " << minute << " s";
    }
  }
}

// The status lines' clock moves on at the minute while GetInput waits.
TEST(GetInput, TheStatusClockMovesOnWhileItWaits) {
  ResetDoor(10 * 3600 + 59 * 60 + 40);
  TypeAfter(30, "\r");
  EXPECT_EQ(RunInput("Name? ", 0, 0), -1000);
  EXPECT_NE(ScreenRow(25).find("11:00"), std::string::npos) << ScreenRow(25);
}

