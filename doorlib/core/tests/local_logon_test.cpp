/*
 * These tests run the local log-on with typed lines queued on the console and standard input
 * empty, then check the questions printed and the caller record it fills. The LogOn helper
 * rebuilds the global state for each run and leaves the filled record in Caller, so a test reads
 * its results there after the call. Running out of typed lines is a case of its own: it ends the
 * door with code 0.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core_fixture.h"
#include "doorlib/core/local_logon.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {
// The log-on with the given lines typed; its plain console output.
std::string LogOn(const std::vector<std::string>& lines, int* code = nullptr) {
  ResetDoor(10 * 3600 + 15 * 60);
  // The fresh record must come before the sysop's names, which it would wipe; it also keeps one
  // run's answers out of the next.
  Caller = CallerRecord();
  Caller.SysopFirstName = "Jane";
  Caller.SysopLastName = "Sysop";
  for (const auto& line : lines) ConsolePushLine(line);
  // Standard input ends where the typed lines end.
  int ended = -1000;
  std::string out;
  WithStandardInput("", [&] {
    testing::internal::CaptureStdout();
    ended = ExitCodeOf([] { LocalLogOn(); });
    out = testing::internal::GetCapturedStdout();
  });
  if (code) *code = ended;
  return out;
}
}  // namespace

TEST(LocalLogOn, AsksBothQuestionsAndFillsTheRecord) {
  int code = 0;
  std::string out = LogOn({"  john smith  ", "yes"}, &code);
  // ExitCodeOf gives -1000 when the call returns instead of ending the program.
  EXPECT_EQ(code, -1000);
  EXPECT_NE(out.find("Please enter your full complete name? "), std::string::npos) << out;
  EXPECT_NE(out.find("Do you want ANSI graphics (Y/N)? "), std::string::npos) << out;
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  EXPECT_EQ(Caller.FirstName, "JOHN");
  EXPECT_EQ(Caller.GraphicsMode, 1);
  EXPECT_EQ(Caller.SysopName, "Jane Sysop");
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.DataBits, 8);
  EXPECT_EQ(Caller.Password.Text(), "WHATEVERS   ");
  EXPECT_EQ(Caller.ByteLimit, 999);
  EXPECT_EQ(Caller.MinutesAtStart, 500);
  // The deadline is a minute of the day: 10:15 is minute 615, and 500 more give 1115.
  EXPECT_EQ(Caller.TimeDeadline, 10 * 60 + 15 + 500);
  EXPECT_EQ(Caller.MinutesLeft, 500);
  EXPECT_EQ(Caller.DoorStartTime, "10:15");
  EXPECT_EQ(Caller.PageBell, -1);
  EXPECT_EQ(Caller.CallerAlarm, -1);
  EXPECT_EQ(Caller.PrinterOn, 0);
  EXPECT_EQ(Caller.DisplayOn, 0);
  EXPECT_EQ(Caller.Node, 1);
  EXPECT_EQ(Caller.CommPort, 0);
  EXPECT_EQ(Output.CurrentForeground, 7);
}

TEST(LocalLogOn, GraphicsOnlyForAnAnswerBeginningWithY) {
  const std::pair<std::string, float> cases[] = {{"yes", 1}, {"Y", 1}, {" y ", 1}, {"n", 0}, {"", 0}, {"x", 0}};
  for (const auto& [answer, mode] : cases) {
    LogOn({"mary", answer});
    EXPECT_EQ(Caller.GraphicsMode, mode) << "[" << answer << "]";
  }
}

TEST(LocalLogOn, OneWordNameIsTheFirstNameToo) {
  LogOn({"prince", "n"});
  EXPECT_EQ(Caller.UserName, "PRINCE");
  EXPECT_EQ(Caller.FirstName, "PRINCE");
}

TEST(LocalLogOn, CommaOutsideQuotesIsRefusedAndAskedAgain) {
  // The refused line is used up, so the second line answers the repeated name question and the
  // third the graphics one.
  std::string out = LogOn({"smith, john", "john smith", "n"});
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  size_t redo = out.find("Redo from start");
  ASSERT_NE(redo, std::string::npos) << out;
  EXPECT_NE(out.find("Please enter your full complete name? ", redo), std::string::npos)
      << "the question comes again: " << out;
}

TEST(LocalLogOn, QuotedAnswerIsTakenWithoutItsQuotes) {
  std::string out = LogOn({"\"smith, john\"", "n"});
  EXPECT_EQ(Caller.UserName, "SMITH, JOHN");
  EXPECT_EQ(out.find("Redo from start"), std::string::npos) << out;
}

TEST(LocalLogOn, EndOfInputEndsTheDoorInsteadOfAskingForEver) {
  int code = -1;
  std::string out = LogOn({}, &code);
  EXPECT_EQ(code, 0);
  // Each question holds one question mark, so a count of 1 means the name was asked once and
  // graphics never.
  EXPECT_EQ(std::count(out.begin(), out.end(), '?'), 1) << "asked once: " << out;
  code = -1;
  // Here input ends at the second question instead.
  LogOn({"john smith"}, &code);
  EXPECT_EQ(code, 0);
}
