// Reading values from the lines of the text drop files, and writing numbers
// back into them.
#include "doorlib/dropfiles/drop_file_values.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {
DropLine Line(const std::string& text) { return DropLine{text, "DOOR.SYS", 16}; }

struct TextCase {
  std::string line;
  std::string value;
};

TEST(ItemText, IsTheWholeLineWithoutTheBlanksAroundIt) {
  // A quote counts only as the first character after the leading blanks. It then keeps the blanks
  // inside, ends the value at the next quote and drops whatever follows; without a closing quote
  // the value runs to the end of the line.
  const TextCase cases[] = {
      {"Mary Smith", "Mary Smith"},
      {"  Mary  Smith \t", "Mary  Smith"},  // blanks inside stay
      {"\tY", "Y"},
      {" Y", "Y"},
      {"SMITH, JOHN", "SMITH, JOHN"},  // a comma does not end the value
      {"1,2,3,4,5,6,7", "1,2,3,4,5,6,7"},
      {"a, b, c ,", "a, b, c ,"},
      {"\"Smith, John\" rest", "Smith, John"},  // quoted: up to the next quote
      {"  \"  spaced  \"  ", "  spaced  "},
      {"\"no closing quote", "no closing quote"},
      {"\"\"", ""},
      {"", ""},
      {" \t ", ""},
      {"in\"side\"", "in\"side\""},  // a quote that does not start the value is text
  };
  for (const auto& c : cases) EXPECT_EQ(ItemText(c.line), c.value) << "[" << c.line << "]";
}

struct NumberCase {
  std::string text;
  double value;
};

TEST(NumberAtStart, IsTheNumberTheLineBeginsWith) {
  // Reading skips leading blanks and tabs, takes a sign, digits and one point, and stops at the
  // first other character. Exponents and hex are not read, so "1e5" gives 1 and "0x1F" gives 0,
  // and a sign must touch its digits. No number gives 0, so a caller cannot tell "unused" from a
  // real 0.
  const NumberCase cases[] = {
      {"2400", 2400},   {" 2400 ", 2400}, {"\t42", 42},      {"-1", -1},     {"+5", 5},
      {"8N1", 8},       {"4:59 pm", 4},   {"1,2,3", 1},      {"12.5", 12.5}, {".5", 0.5},
      {"-.25", -0.25},  {"7.", 7},        {"unused", 0},     {"", 0},        {"-", 0},
      {".", 0},         {"- 5", 0},       {"1e5", 1},        {"0x1F", 0},    {"00017", 17},
      {"1 2", 1},       {"COM1:", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberAtStart(c.text), c.value) << "[" << c.text << "]";
}

TEST(NumberAtStart, ThousandsOfDigitsGiveInfinity) {
  // 5000 nines lie far beyond a double's range (about 1.8e308); a tiny fraction just as long sinks
  // to 0 instead.
  EXPECT_TRUE(std::isinf(NumberAtStart(std::string(5000, '9'))));
  EXPECT_EQ(NumberAtStart("0." + std::string(5000, '0') + "1"), 0.0);
}

TEST(DigitsAt, IsTheDigitsFromAPosition) {
  EXPECT_EQ(DigitsAt("COM1:", 3), 1);
  EXPECT_EQ(DigitsAt("COM12:", 3), 12);
  EXPECT_EQ(DigitsAt("COM:", 3), 0);
  EXPECT_EQ(DigitsAt("COM", 3), 0);
  // A position past the end of the text is allowed and gives 0.
  EXPECT_EQ(DigitsAt("", 7), 0);
  EXPECT_EQ(DigitsAt("COM 1", 3), 0);  // no blanks skipped
  // The result stops at 9999, so a long run of digits cannot overflow the int.
  EXPECT_EQ(DigitsAt("COM" + std::string(100, '9'), 3), 9999);
}

// A number out of its field's range ends the program with Overflow
// (exit code 6) and names the file and the line.
int OverflowExit(void (*read)(const DropLine&), const std::string& text) {
  // The value read is dropped: only the ending counts, -1000 when the reader returned and
  // otherwise the exit code.
  return ExitCodeOf([&] { read(Line(text)); });
}

TEST(LineNumbers, FitTheirFieldOrEndWithOverflow) {
  struct RangeCase {
    const char* field;
    void (*read)(const DropLine&);
    std::string fits, fitsNegative, tooBig, tooSmall;
  };
  // The single's limit is 2^24, up to which a float holds every whole number. 16777217 would
  // become 16777216 if narrowed first, so the range has to be checked before the conversion. The
  // double ends at 2^53 - 1 for the same reason.
  const RangeCase cases[] = {
      {"16-bit", [](const DropLine& l) { LineInt16(l); }, "32767", "-32768", "32768", "-32769"},
      {"32-bit", [](const DropLine& l) { LineInt32(l); }, "2147483647", "-2147483648", "2147483648",
       "-2147483649"},
      {"single", [](const DropLine& l) { LineSingle(l); }, "16777216", "-16777216", "16777217", "-16777217"},
      {"double", [](const DropLine& l) { LineDouble(l); }, "9007199254740991", "-9007199254740991",
       "9007199254740992", "-9007199254740993"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(OverflowExit(c.read, c.fits), -1000);
    EXPECT_EQ(OverflowExit(c.read, c.fitsNegative), -1000);
    EXPECT_EQ(OverflowExit(c.read, c.tooBig), 6);
    // Has to come before the next run, which would replace the report of the too big number.
    EXPECT_NE(LastExitReport().find("Overflow in DOOR.SYS line 16"), std::string::npos) << LastExitReport();
    EXPECT_EQ(OverflowExit(c.read, c.tooSmall), 6);
    EXPECT_EQ(OverflowExit(c.read, std::string(3000, '9')), 6);
    EXPECT_EQ(OverflowExit(c.read, "garbage"), -1000);  // no number: 0
  }
}

TEST(LineNumbers, WholeFieldsRoundHalfToEven) {
  EXPECT_EQ(LineInt16(Line("2.5")), 2);
  EXPECT_EQ(LineInt16(Line("3.5")), 4);
  EXPECT_EQ(LineInt16(Line("-2.5")), -2);
  // The range applies to the rounded value: 32767.4 becomes 32767 and fits, while 32767.5 rounds
  // to the even 32768 and overflows.
  EXPECT_EQ(LineInt16(Line("32767.4")), 32767);
  EXPECT_EQ(ExitCodeOf([] { LineInt16(Line("32767.5")); }), 6);
  EXPECT_EQ(LineInt32(Line("57600.49")), 57600);
  EXPECT_EQ(LineSingle(Line("12.5")), 12.5f);  // reals keep their fraction
}

TEST(NumberField, IsSignPositionDigitsAndOneBlank) {
  EXPECT_EQ(NumberField(int32_t(2400)), " 2400 ");
  EXPECT_EQ(NumberField(int32_t(0)), " 0 ");
  EXPECT_EQ(NumberField(int32_t(-1)), "-1 ");
  EXPECT_EQ(NumberField(int32_t(-2147483647 - 1)), "-2147483648 ");
  EXPECT_EQ(NumberField(int16_t(-32768)), "-32768 ");
  EXPECT_EQ(NumberField(3.0f), " 3 ");
  // Negative zero loses its sign, so the sign position holds a blank.
  EXPECT_EQ(NumberField(-0.0f), " 0 ");
  EXPECT_EQ(NumberField(0.1f), " 0.1 ");
  EXPECT_EQ(NumberField(16777216.0f), " 16777216 ");
  EXPECT_EQ(NumberField(999999.0), " 999999 ");
  EXPECT_EQ(NumberField(-12.5), "-12.5 ");
  EXPECT_EQ(NumberField(9007199254740991.0), " 9007199254740991 ");
  // SignedText has the same sign position but no blank after the digits.
  EXPECT_EQ(SignedText(8.0f), " 8");
  EXPECT_EQ(SignedText(7.0f), " 7");
  EXPECT_EQ(SignedText(-3.0f), "-3");
}

// What a reader took from a line and the writer put back reads the same.
TEST(NumberField, ReadsBackAsTheSameNumber) {
  // "1e3" is read as 1, so it round-trips as 1. "0.000001" must be written without an exponent,
  // because the reader would take "1e-06" as 1.
  const char* texts[] = {"0.1", "2400", "-7", "16777216", "3.14159", "1e3", "65535", "0.000001", "12345.678"};
  for (const char* text : texts) {
    float single = LineSingle(Line(text));
    // The text is read as a double, and the double nearest 0.1 differs from 0.1f widened, so it is
    // narrowed before comparing.
    EXPECT_EQ(float(NumberAtStart(NumberField(single))), single) << text;
    double real = LineDouble(Line(text));
    EXPECT_EQ(NumberAtStart(NumberField(real)), real) << text;
  }
}

TEST(FirstNameOf, IsThePartBeforeTheFirstBlank) {
  EXPECT_EQ(FirstNameOf("Mary Smith"), "Mary");
  EXPECT_EQ(FirstNameOf("Zed"), "Zed");
  EXPECT_EQ(FirstNameOf("SMITH, JOHN"), "SMITH,");
  // Leading blanks are not trimmed, so such a name has an empty first name.
  EXPECT_EQ(FirstNameOf(" lead"), "");
  EXPECT_EQ(FirstNameOf(""), "");
}
}  // namespace
