/*
 * Checks the string command service through the globals it works on: a command word and an
 * argument go in, and a result is left behind. One helper loads the two inputs, runs the service
 * and hands back the result. Since that result outlives the call, tests that must tell an empty
 * answer from no answer put a marker word in it first. The remaining tests set up what some
 * commands also depend on: the coding key, the fake clock or a file on disk.
 */
#include "doorlib/output/string_service.h"

#include <fstream>

#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "output_fixture.h"
#include "tests/support/test_support.h"

namespace {
class StringServiceTest : public OutputTest {
 protected:
  // Returns the result global as it stands, so after a command that writes nothing the caller gets
  // back whatever was there before the call.
  std::string Run(const std::string& command, const std::string& argument) {
    StringCommand = command;
    StringArgument = argument;
    StringService();
    return StringResult;
  }
};

struct StringCase {
  std::string command, argument, result;
};

TEST_F(StringServiceTest, CommandsGiveTheirResults) {
  // REVERSEBIT flips all eight bits: "A" is 0x41 and gives 0xBE. The "\x84" literals are split
  // because b, e, B and E are hex digits and would otherwise be read as part of the escape.
  const StringCase cases[] = {
      {"LTRIM", "  two  ", "two  "},
      {"ltrim", "  two  ", "two  "},
      {"LTRIMX", " x", "x"},
      {"LTRI", "\tx", "\tx"},  // tabs are not blanks
      {"RTRIM", "  two  ", "  two"},
      {"RTRI", "   ", ""},
      {"UPPER", "abc xyz 123 {}", "ABC XYZ 123 {}"},
      {"LOWER", "ABC XYZ 123 []", "abc xyz 123 []"},
      {"upper", "\x84" "ber", "\x84" "BER"},  // only a to z change
      {"NAME", "JOHN SMITH", "John Smith"},
      {"NAME", "o'brien", "O'Brien"},
      {"NAME", "  JOHN SMITH  ", "John Smith"},
      {"NAME", "MARY-ANN", "Mary-ann"},
      // The blank after the second full stop is the character that
      // follows that separator, so E is an ordinary letter.
      {"NAME", "J.R. EWING", "J.R. ewing"},
      {"NAME", "john  smith", "John  smith"},
      {"NAME", "MARY ANN", "Mary Ann"},
      {"NAME", "JOHN.", "John."},
      {"NAME", "o'BRIEN", "O'Brien"},
      {"NAME", "x", "X"},
      {"REVERSECHAR", "abc", "cba"},
      {"REVERSECHAR", "abcd", "dcba"},
      {"reversechar", "", ""},
      {"REVERSEBIT", "A", "\xbe"},
      {"REVERSEBIT", "", ""},
  };
  for (const StringCase& c : cases) {
    // Without the marker, a case that expects "" could pass on an empty result left by the case
    // before it.
    StringResult = "previous";
    EXPECT_EQ(Run(c.command, c.argument), c.result) << c.command << " " << c.argument;
  }
}

TEST_F(StringServiceTest, TheCommandWordIsUpperCasedAndMatchedOnItsFirstLetters) {
  Run("ltrimx", " a");
  EXPECT_EQ(StringCommand, "LTRIMX");
  EXPECT_EQ(StringResult, "a");
  // REVERSECHAR and REVERSEBIT need their whole words.
  StringResult = "previous";
  EXPECT_EQ(Run("REVERSE", "abc"), "previous");
  EXPECT_EQ(Run("REVE", "abc"), "previous");
  // A longer word still matches. The expected text is built by length because a "\0" literal would
  // convert to an empty string.
  EXPECT_EQ(Run("REVERSEBITS", "\xff"), std::string(1, '\0'));
}

TEST_F(StringServiceTest, AnUnknownOrShortCommandLeavesTheResult) {
  // "LTR" and "NAM" are each one letter short of a word that matches.
  for (const char* command : {"NOPE", "LTR", "", "TRIM", "NAM"}) {
    StringResult = "previous";
    EXPECT_EQ(Run(command, "  x  "), "previous") << command;
  }
}

TEST_F(StringServiceTest, NameOfAnEmptyArgumentLeavesThePreviousResult) {
  StringResult = "previous";
  EXPECT_EQ(Run("NAME", ""), "previous");
  // Blanks only: the name is empty once trimmed.
  EXPECT_EQ(Run("NAME", "   "), "");
}

TEST_F(StringServiceTest, ReverseBitTwiceGivesTheTextBack) {
  std::string text;
  // The counter is an int so that it can reach 256 and end the loop; the text then holds every
  // byte value, NUL included.
  for (int c = 0; c < 256; c++) text += char(c);
  std::string once = Run("REVERSEBIT", text);
  EXPECT_NE(once, text);
  for (size_t i = 0; i < text.size(); i++) EXPECT_EQ(uint8_t(once[i]), uint8_t(~uint8_t(text[i])));
  EXPECT_EQ(Run("REVERSEBIT", once), text);
}

TEST_F(StringServiceTest, CodeTwiceWithTheSameKeyGivesTheTextBack) {
  Output.CodeKey = "Kestrel";
  const std::string text = "SECRET password 1234 \x01\xff";
  std::string coded = Run("CODE", text);
  EXPECT_EQ(coded.size(), text.size());
  for (size_t i = 0; i < text.size(); i++) {
    // The seven-letter key repeats along the text: byte 7, the "p", meets "K" again. XOR with the
    // same bytes undoes itself, which is why a second CODE restores the text.
    EXPECT_EQ(uint8_t(coded[i]), uint8_t(text[i] ^ Output.CodeKey[i % 7] ^ Output.CodeMask)) << i;
  }
  EXPECT_EQ(Run("CODE", coded), text);
}

TEST_F(StringServiceTest, CodeWithoutAKeyLeavesTheText) {
  EXPECT_EQ(Output.CodeKey, "");
  EXPECT_EQ(Run("CODE", "plain"), "plain");
  Output.CodeKey = "Q";
  // The result still holds "plain" here, so "" shows that CODE writes its answer even for an empty
  // text.
  EXPECT_EQ(Run("CODE", ""), "");
}

// The key is a setting of its own: the time check's guard, which time
// warnings flip between "N" and "Y", does not change what CODE gives.
TEST_F(StringServiceTest, CodeDoesNotDependOnTheTimeCheckGuard) {
  Output.CodeKey = "Q";
  Output.TimeCheckGuard = "";
  std::string coded = Run("CODE", "text");
  Output.TimeCheckGuard = "N";
  EXPECT_EQ(Run("CODE", "text"), coded);
  Output.TimeCheckGuard = "Y";
  EXPECT_EQ(Run("CODE", coded), "text");
}

TEST_F(StringServiceTest, DayOfWeek) {
  // Days count from Sunday as 1, with a blank before the digit; these first two dates cover the
  // wrap from 7 to 1.
  ClockSetFake(2026, 12, 26, 0);  // a Saturday
  EXPECT_EQ(Run("DAYOFWEEK", ""), " 7");
  ClockSetFake(2026, 12, 27, 0);  // a Sunday
  EXPECT_EQ(Run("dayo", ""), " 1");
  ClockSetFake(2026, 12, 30, 0);  // a Wednesday
  EXPECT_EQ(Run("DAYO", ""), " 4");
}

TEST_F(StringServiceTest, ExistsAnswersYOrN) {
  std::string folder = MakeTempFolder();
  // The unnamed stream closes at the end of this statement, so the file is complete before EXIST
  // looks for it.
  std::ofstream(folder + "/BULLETIN") << "x";
  EXPECT_EQ(Run("EXIST", folder + "/BULLETIN"), "Y");
  EXPECT_EQ(Run("EXIS", folder + "/bulletin"), "Y");  // letter case does not matter
  EXPECT_EQ(Run("EXIS", folder + "/NEWS"), "N");
}
}  // namespace
