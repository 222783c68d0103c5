// BASIC's two roundings of a number to a whole number, done here instead
// of by the C maths library's nearbyint and lround: the door program then
// needs no maths library at all, and loading one costs every start about
// a fifth of a millisecond (bench/first_byte). Both give exactly what
// nearbyint (in the default rounding mode) and lround give.
#pragma once
#include <climits>
#include <cmath>

// From 2^52 on every double is a whole number.
constexpr double RoundingWholeFrom = 4503599627370496.0;

// To the nearest whole number, half to even, as CINT rounds: adding 2^52
// and taking it away again leaves the number rounded as the processor
// rounds every sum, to the nearest and ties to even. The sign stays the
// number's own (-0.3 gives -0, as nearbyint gives).
inline double RoundHalfEven(double value) {
  if (!(std::fabs(value) < RoundingWholeFrom)) return value;  // whole already, or not a number
  double whole = value < 0 ? (value - RoundingWholeFrom) + RoundingWholeFrom
                           : (value + RoundingWholeFrom) - RoundingWholeFrom;
  return std::copysign(whole, value);
}
inline float RoundHalfEven(float value) { return float(RoundHalfEven(double(value))); }

// To the nearest whole number, half away from zero. A number outside the
// range of long (or not a number) gives LONG_MIN, as lround does on this
// processor.
inline long RoundHalfAway(double value) {
  if (!(std::fabs(value) < 9223372036854775808.0)) return LONG_MIN;
  if (std::fabs(value) >= RoundingWholeFrom) return long(value);
  long whole = long(value);            // toward zero
  double rest = value - double(whole);  // exact
  if (rest >= 0.5) whole++;
  if (rest <= -0.5) whole--;
  return whole;
}
inline long RoundHalfAway(float value) { return RoundHalfAway(double(value)); }
