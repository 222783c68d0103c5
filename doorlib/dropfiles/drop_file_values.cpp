/*
 * Converts between drop-file lines and typed values. The four Line readers share CheckedNumber,
 * which parses the line with NumberAtStart, rounds it for the integer types and passes a value out
 * of range to FatalFileError with the file and line number. In the other direction the NumberField
 * overloads and SignedText build a sign column followed by the digits. ItemText, DigitsAt and
 * FirstNameOf pick out parts of a line by plain scanning and report no errors.
 */
#include "doorlib/dropfiles/drop_file_values.h"

#include <cstdlib>

#include "doorlib/dropfiles/shortest_digits.h"
#include "platform/files.h"
#include "support/dos/rounding.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole numbers up to these magnitudes are held exactly. A single's limit
// is checked on the number read as a double, which holds every whole
// number near 2^24; a double's must stay below 2^53, where the text's
// 2^53 + 1 already reads as 2^53.
constexpr double SingleWholeLimit = 16777216.0;          // 2^24
constexpr double DoubleWholeLimit = 9007199254740991.0;  // 2^53 - 1

double CheckedNumber(const DropLine& line, double low, double high, bool whole) {
  double value = NumberAtStart(line.text);
  // Rounding comes before the range check: for an int16_t, 32767.4 passes as 32767, while 32767.5
  // goes to the even 32768 and overflows.
  if (whole) value = RoundWhole(value);
  if (!(value >= low && value <= high)) FatalFileError(FileError::Overflow, line.file, line.number);
  return value;
}

template <typename T>
std::string SignAndDigits(T value) {
  if (value == 0) return " 0";  // -0 too
  return (value < 0 ? "-" : " ") + ShortestDigits(value < 0 ? -value : value);
}
}  // namespace

// A quoted value ends at its second quote, so commas and blanks inside it stay and text after it
// is dropped. Without a closing quote, the rest of the trimmed line counts.
std::string ItemText(std::string_view line) {
  size_t start = 0;
  size_t end = line.size();
  while (start < end && IsBlank(line[start])) start++;
  while (end > start && IsBlank(line[end - 1])) end--;
  std::string_view value = line.substr(start, end - start);
  if (!value.empty() && value[0] == '"') {
    size_t close = value.find('"', 1);
    value = close == std::string_view::npos ? value.substr(1) : value.substr(1, close - 1);
  }
  return std::string(value);
}

// Collects sign, digits and one point by hand, so strtod never sees an exponent, hex or "inf":
// "1E5" gives 1, "-.5" gives -0.5, and a line without leading digits gives 0.
double NumberAtStart(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) at++;
  std::string number;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) number += text[at++];
  bool digits = false;
  while (at < text.size() && IsDigit(text[at])) {
    number += text[at++];
    digits = true;
  }
  if (at < text.size() && text[at] == '.') {
    number += text[at++];
    while (at < text.size() && IsDigit(text[at])) {
      number += text[at++];
      digits = true;
    }
  }
  if (!digits) return 0;
  // strtod rounds correctly; thousands of digits give infinity, which no
  // field can hold.
  return std::strtod(number.c_str(), nullptr);
}

// "COM12:" from index 3 gives 12; no digit there, or an index past the end, gives 0.
int DigitsAt(std::string_view text, size_t at) {
  int value = 0;
  for (; at < text.size() && IsDigit(text[at]); at++) {
    value = value * 10 + (text[at] - '0');
    // Capping inside the loop keeps the next multiplication from overflowing int.
    if (value > 9999) return 9999;
  }
  return value;
}

double RoundWhole(double value) { return RoundHalfEven(value); }

bool FitsInt32(double value) { return value >= -2147483648.0 && value <= 2147483647.0; }
bool FitsSingle(double value) { return value >= -SingleWholeLimit && value <= SingleWholeLimit; }

int16_t LineInt16(const DropLine& line) { return int16_t(CheckedNumber(line, -32768.0, 32767.0, true)); }
int32_t LineInt32(const DropLine& line) {
  return int32_t(CheckedNumber(line, -2147483648.0, 2147483647.0, true));
}
float LineSingle(const DropLine& line) {
  return float(CheckedNumber(line, -SingleWholeLimit, SingleWholeLimit, false));
}
double LineDouble(const DropLine& line) { return CheckedNumber(line, -DoubleWholeLimit, DoubleWholeLimit, false); }

// 5 becomes " 5 " and -5 becomes "-5 ".
std::string NumberField(int32_t value) {
  if (value == 0) return " 0 ";
  // The magnitude as 64 bits: -2147483648 has no positive 32-bit twin.
  int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  return (value < 0 ? "-" : " ") + std::to_string(magnitude) + " ";
}
std::string NumberField(float value) { return SignAndDigits(value) + " "; }
std::string NumberField(double value) { return SignAndDigits(value) + " "; }
std::string SignedText(float value) { return SignAndDigits(value); }

// A name that starts with a blank gives an empty first name.
std::string FirstNameOf(const std::string& name) {
  size_t blank = name.find(' ');
  return blank == std::string::npos ? name : name.substr(0, blank);
}
