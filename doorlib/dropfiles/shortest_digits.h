// The shortest decimal digits that read back as the same single or double,
// in fixed notation: what std::to_chars gives with chars_format::fixed,
// made from the C library's exact printf and strtod instead, because the
// C++ library's to_chars brings the maths library into the door program
// (see support/dos/rounding.h). Whole values are written exactly, as
// printf's "%.0f" writes them; others as the fewest significant digits
// that read back as the value, the nearest such digits to it.
#pragma once
#include <string>

std::string ShortestDigits(float value);
std::string ShortestDigits(double value);
