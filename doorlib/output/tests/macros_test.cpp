/*
 * Checks what ExpandMacro puts in place of a macro word, and what the macros that act do to both
 * screens. Data macros read the caller record, the clock and the door's settings and give text;
 * BEEP, CLS, MORE and WAIT act while the line is being rendered. FIRST and MORE also touch the
 * shared StringResult, so some tests check what is left in it.
 */
#include "doorlib/output/macros.h"

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/number_text.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/video.h"
#include "output_fixture.h"

namespace {
class MacroTest : public OutputTest {};

TEST(NumberTextTest, LeadingBlankOrMinusAndNoDecimalPoint) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(500), " 500");
  EXPECT_EQ(NumberText(-5), "-5");
  // Too large for a signed 32-bit integer, yet written out in full without an exponent.
  EXPECT_EQ(NumberText(3000000000.0), " 3000000000");
  EXPECT_EQ(NumberText(-0.0), " 0");
}

struct MacroCase {
  std::string token;
  std::string value;
};

TEST_F(MacroTest, DataMacrosGiveTheCallerRecord) {
  Caller.City = "WICHITA, KS";
  Caller.DataPhone = "316-555-0100";
  Caller.HomePhone = "316-555-0199";
  Caller.ExpDate = "12-31-2027";
  Caller.LastDateOn = "12-25-2026";
  Caller.LastTimeOn = "21:14";
  Caller.BytesLeft = 3000;
  Caller.ByteLimit = 500000;
  Caller.DLBytes = 123456;
  Caller.DLFiles = 12;
  Caller.UpBytes = 7;
  Caller.UpFiles = 1;
  Caller.TimesOn = 42;
  Caller.SecurityLevel = 10;
  Caller.Node = 3;
  Caller.FirstName = "JOHN";
  ClockSetFake(2026, 3, 7, 9 * 3600 + 5 * 60 + 30);
  // The deadline counts minutes from midnight: 09:05 is 545, and 45 more make 590. The 30 seconds
  // already gone do not take a minute off the 45 left.
  Caller.TimeDeadline = 9 * 60 + 5 + 45;
  // Some values are filled with blanks to a fixed width: the city to 24 characters (11 + 13), the
  // dates to 20, the telephone numbers to 13. KBLEFT divides by 1024 and drops the rest, so 3000
  // bytes give 2.
  const MacroCase cases[] = {
      {"@BYTESLEFT@", " 3000"},
      {"@BYTELIMIT@", " 500000"},
      {"@CITY@", "WICHITA, KS" + std::string(13, ' ')},
      {"@DATAPHONE@", "316-555-0100 "},
      {"@DLBYTES@", " 123456"},
      {"@DLFILES@", " 12"},
      {"@EXPDATE@", "12-31-2027          "},
      {"@FIRST@", "John"},
      {"@FIRSTU@", "JOHN"},
      {"@HOMEPHONE@", "316-555-0199 "},
      {"@KBLEFT@", " 2"},
      {"@LASTDATEON@", "12-25-2026          "},
      {"@LASTTIMEON@", "21:14"},
      {"@MINLEFT@", " 45"},
      {"@NUMTIMESON@", " 42"},
      {"@SECURITY@", " 10"},
      {"@TIMELEFT@", " 45"},
      {"@UPBYTES@", " 7"},
      {"@UPFILES@", " 1"},
      {"@USER@", "JOHN SMITH"},
      {"@BOARDNAME@", "Kestrel's Nest BBS"},
      {"@NODE@", " 3"},
      {"@SYSDATE@", "03-07-2026"},
      {"@SYSTIME@", "09:05"},
      // No macro: other letter case, unknown names, a lone pair.
      {"@user@", ""},
      {"@User@", ""},
      {"@NOSUCH@", ""},
      {"@@", ""},
      {"@USER", ""},
  };
  for (const MacroCase& c : cases) EXPECT_EQ(ExpandMacro(c.token), c.value) << c.token;
}

TEST_F(MacroTest, MinutesLeftMacrosDoNotUpdateTheRecord) {
  Caller.MinutesLeft = 17;
  // The 500 comes from the deadline and the clock; the 17 in the record is neither used nor
  // replaced.
  EXPECT_EQ(ExpandMacro("@MINLEFT@"), " 500");
  EXPECT_EQ(Caller.MinutesLeft, 17);
}

TEST_F(MacroTest, FirstUsesProperCapitals) {
  // A hyphen does not start a new capital, an apostrophe does, and outer blanks are removed first.
  const MacroCase cases[] = {{"JOHN", "John"}, {"MARY-ANN", "Mary-ann"}, {"o'brien", "O'Brien"}, {"  JOHN ", "John"}};
  for (const MacroCase& c : cases) {
    Caller.FirstName = c.token;
    EXPECT_EQ(ExpandMacro("@FIRST@"), c.value) << c.token;
  }
}

// An empty first name gives an empty value, not whatever the last string
// command left in StringResult.
TEST_F(MacroTest, FirstOfAnEmptyFirstNameIsEmpty) {
  Caller.FirstName = "";
  // The NAME command leaves StringResult alone when its argument is empty, so reading the result
  // without a check would give this N as the first name.
  StringResult = "N";
  EXPECT_EQ(ExpandMacro("@FIRST@"), "");
  EXPECT_EQ(StringResult, "N");
}

TEST_F(MacroTest, BeepActs) {
  ConnectCaller();
  Caller.PageBell = SwitchOn;
  int bells = VideoBellCount();
  EXPECT_EQ(ExpandMacro("@BEEP@"), "");
  EXPECT_EQ(VideoBellCount(), bells + 1);
  EXPECT_EQ(caller.Receive(), "\a");
}

TEST_F(MacroTest, ACentredLineWithBeepBeepsTwice) {
  ConnectCaller();
  Caller.PageBell = SwitchOn;
  int bells = VideoBellCount();
  CentreNext("@BEEP@Hi");
  // The text is expanded once for centring and once for printing, and BEEP acts each time.
  PrintLine("@BEEP@Hi", 0, 0, 7);
  EXPECT_EQ(VideoBellCount(), bells + 2);
  EXPECT_EQ(Count(caller.Receive(), "\a"), 2);
}

TEST_F(MacroTest, ClsClearsBothScreens) {
  ConnectCaller();
  PrintLine("old text", 0, 1, 7);
  // Takes the first line's bytes away, so that the next Receive holds those of the clearing line
  // alone.
  caller.Receive();
  RenderLine("@CLS@new");
  EXPECT_EQ(caller.Receive(), CLEAR + "new");
  EXPECT_EQ(ScreenText(1, 1, 8), "new     ");
  EXPECT_EQ(ScreenText(2, 1, 8), std::string(8, ' '));
}

TEST_F(MacroTest, MoreShowsThePromptAndItsAnswerIsNotActedOn) {
  ConnectCaller();
  // The key is queued beforehand because the prompt waits for one inside RenderLine.
  ConsolePushKey("n");
  RenderLine("a@MORE@b");
  std::string received = caller.Receive();
  EXPECT_NE(received.find("ontinous? "), std::string::npos);
  EXPECT_EQ(received.back(), 'b') << "the line goes on after an N";
  EXPECT_EQ(StringResult, "N");
}

// @WAIT@ pauses in the middle of the line: the text before it is erased
// with the prompt, the rest goes on at column 1 in yellow on black.
TEST_F(MacroTest, WaitPausesMidLineAndTheLineGoesOnAtColumnOne) {
  ConnectCaller();
  ClearMainWindow();
  ConsolePushKey("x");
  RenderLine("abc@WAIT@def");
  EXPECT_EQ(ScreenText(1, 1, 80), "def" + std::string(77, ' '));
  EXPECT_EQ(AttributeAt(1, 1), 0x0E);
  EXPECT_EQ(Output.CurrentForeground, 14);
  EXPECT_EQ(Output.CurrentBackground, 0);
  std::string received = caller.Receive();
  EXPECT_EQ(received.substr(0, 3), "abc");
  // The prompt's own bytes lie between the two parts compared; the tail is the colour sequence and
  // the three letters of def.
  EXPECT_EQ(received.substr(received.size() - 3 - YELLOW_ON_BLACK.size()), YELLOW_ON_BLACK + "def");
}
}  // namespace
