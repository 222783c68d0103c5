// Values of the text drop files (DOOR.SYS, CALLINFO.BBS, DORINFOx.DEF): how
// a line gives a text or a number, and how numbers are written back.
//
// Every value sits on a line of its own, and a line is read as one value:
// a comma inside a line is part of the value and never pushes the values
// that follow onto other lines (DOOR.SYS line 23 holds "1,2,3,4,5,6,7",
// CALLINFO.BBS names look like "SMITH, JOHN").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One line of a drop file as read, and where it came from for the error
// reports (the file and the line number).
struct DropLine {
  std::string text;
  std::string file;
  int number = 0;
};

// A line read as a text: its whole content without the blanks and tabs
// around it. A value that begins with a double quote is the text up to the
// next double quote (all of the rest when there is none).
std::string ItemText(std::string_view line);

// The number at the start of a text, after blanks and tabs: an optional
// sign, digits, an optional point and more digits. Reading stops at the
// first character that cannot continue the number; no number gives 0.
double NumberAtStart(std::string_view text);

// The whole number formed by the digits at text[at] onwards (no sign, no
// blanks); 0 when there is no digit there. Large values stop at 9999.
int DigitsAt(std::string_view text, size_t at);

// A number line fitted to its field's type. A number that the field cannot
// hold ends the program with the fatal "Overflow", naming the file and the
// line, before anything is written: whole-number fields take the number
// rounded (half to even) and must hold it; a single must hold it exactly
// as a whole number would be held (magnitude up to 2^24), a double below
// 2^53, so that what is written back at exit is what the board wrote.
int16_t LineInt16(const DropLine& line);
int32_t LineInt32(const DropLine& line);
float LineSingle(const DropLine& line);
double LineDouble(const DropLine& line);

// The same fitting for a value that did not come from a text line (the
// PCBOARD.SYS binary fields); false when it does not fit.
bool FitsInt32(double value);
bool FitsSingle(double value);

// A number rounded to a whole number, half to even, as BASIC rounds.
double RoundWhole(double value);

// Number writing: one sign position (a blank for zero and positive values,
// "-" for negative ones), the decimal digits, one trailing blank. Whole
// values show no point; other values the shortest digits that read back as
// the same value of the field's type.
std::string NumberField(int32_t value);
std::string NumberField(float value);
std::string NumberField(double value);
// A number as a text with a sign position: the same without the trailing
// blank (" 8" for 8).
std::string SignedText(float value);

// The part of a name before its first blank, or the whole name.
std::string FirstNameOf(const std::string& name);
