/*
 * Holds both roundings against the maths library's own nearbyint and lround, in double and in
 * float. One helper makes all the comparisons for a value; the tests feed it a table of edge cases
 * in both signs, then random numbers. The process must be in the default rounding mode, and
 * numbers out of range count on what lround gives on this processor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "support/dos/rounding.h"

namespace {
// Halves on both sides of zero, the largest double below one half, signed
// zeros, numbers past 2^52 and 2^63, the infinities and not a number.
const double cases[] = {0.0,   -0.0,  0.3,   -0.3,  0.5,   -0.5,  1.5,    -1.5,   2.5,    -2.5,
                        2.4999, 3.5000001, 0.49999999999999994, -0.49999999999999994, 1e15 + 0.5,
                        4503599627370495.5, -4503599627370495.5, 4503599627370496.0, 9007199254740993.0,
                        9.3e18, -9.3e18, 1e300, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                        38400.0 / 100.0, 115200.0 / 100.0, 0.0049, 32767.5, -32768.5};

void ExpectSameAsLibrary(double value) {
  double even = RoundHalfEven(value);
  // Not a number equals nothing, itself included, so it needs its own check.
  if (std::isnan(value)) {
    EXPECT_TRUE(std::isnan(even));
  } else {
    EXPECT_EQ(even, std::nearbyint(value)) << value;
    // -0.0 == 0.0 holds, so only the sign bit shows that -0.3 became -0.
    EXPECT_EQ(std::signbit(even), std::signbit(std::nearbyint(value))) << value;
  }
  EXPECT_EQ(RoundHalfAway(value), std::lround(value)) << value;
  float single = float(value);
  if (!std::isnan(single)) {
    EXPECT_EQ(RoundHalfEven(single), std::nearbyintf(single)) << single;
    EXPECT_EQ(std::signbit(RoundHalfEven(single)), std::signbit(std::nearbyintf(single))) << single;
  }
  EXPECT_EQ(RoundHalfAway(single), std::lroundf(single)) << single;
}
}  // namespace

TEST(Rounding, IsWhatTheMathsLibraryGives) {
  for (double value : cases) {
    ExpectSameAsLibrary(value);
    ExpectSameAsLibrary(-value);
  }
}

TEST(Rounding, IsWhatTheMathsLibraryGivesForRandomNumbers) {
  // The fixed seed gives the same numbers on every run.
  std::mt19937_64 random(14);
  std::uniform_real_distribution<double> small(-70000.0, 70000.0);
  for (int i = 0; i < 20000; i++) {
    double value = small(random);
    ExpectSameAsLibrary(value);
    // 2.7 becomes 2.5, which rounds to 2 half to even and to 3 half away from zero.
    ExpectSameAsLibrary(std::floor(value) + 0.5);  // the halves
    // Any bit pattern: every magnitude.
    uint64_t bits = random();
    double any;
    memcpy(&any, &bits, sizeof any);
    ExpectSameAsLibrary(any);
  }
}
