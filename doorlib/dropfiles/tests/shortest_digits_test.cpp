/*
 * Holds ShortestDigits to the output of std::to_chars in its fixed form, for both double and
 * float. The inputs are chosen values, some with their text spelled out, then the powers of two,
 * then random numbers. Nearly all go through ExpectSameAsLibrary, so the standard library is the
 * reference.
 */
#include "doorlib/dropfiles/shortest_digits.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {
template <typename T>
std::string LibraryDigits(T value) {
  // Room for the longest results: about 310 characters for the largest double and about 327 for
  // the smallest ones. to_chars adds no terminating zero, so the end comes from result.ptr.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

template <typename T>
void ExpectSameAsLibrary(T value) {
  // Hexfloat shows the exact value when a comparison fails.
  EXPECT_EQ(ShortestDigits(value), LibraryDigits(value)) << std::hexfloat << value;
}

template <typename T, typename Bits>
T FromBits(Bits bits) {
  T value;
  // Copies the bit pattern without converting the number; Bits must be as large as T.
  memcpy(&value, &bits, sizeof value);
  return value;
}
}  // namespace

TEST(ShortestDigits, AreTheFixedFormOfTheShortestDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},           {2400, "2400"},       {1e22, "10000000000000000000000"},
      {1e23, "99999999999999991611392"},            {123.456, "123.456"},
      {0.000125, "0.000125"}, {5e-324, nullptr},    {1.7976931348623157e308, nullptr},
      {9007199254740993.0, "9007199254740992"},     {-0.0, "-0"},
  };
  for (const auto& c : cases) {
    // Without a text, the value is compared with the library only.
    if (c.text) {
      EXPECT_EQ(ShortestDigits(c.value), c.text);
    }
    ExpectSameAsLibrary(c.value);
    ExpectSameAsLibrary(-c.value);
    ExpectSameAsLibrary(float(c.value));
  }
  // The digits need only tell floats apart; the same value as a double would need
  // 0.10000000149011612.
  EXPECT_EQ(ShortestDigits(0.1f), "0.1");
  EXPECT_EQ(ShortestDigits(16777216.0f), "16777216");
  EXPECT_EQ(ShortestDigits(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(ShortestDigits(std::numeric_limits<float>::quiet_NaN()), "nan");
}

// Powers of two are where the digits that read back are not spread evenly
// around the value (the next lower number is nearer than the next higher).
TEST(ShortestDigits, AreTheLibrarysForEveryPowerOfTwo) {
  // From the smallest subnormal to the largest finite power, as in the float loop below.
  for (int power = -1074; power <= 1023; power++) ExpectSameAsLibrary(std::ldexp(1.0, power));
  for (int power = -149; power <= 127; power++) ExpectSameAsLibrary(std::ldexp(1.0f, power));
}

TEST(ShortestDigits, AreTheLibrarysForRandomNumbers) {
  // A fixed seed, so each run tests the same numbers.
  std::mt19937_64 random(14);
  for (int i = 0; i < 20000; i++) {
    uint64_t bits = random();
    double any = FromBits<double>(bits);
    float single = FromBits<float>(uint32_t(bits));
    // Random bits can also form an infinity or a NaN, which are left out.
    if (std::isfinite(any)) ExpectSameAsLibrary(any);
    if (std::isfinite(single)) ExpectSameAsLibrary(single);
    // Numbers as a board writes them: a few decimals.
    double decimal = double(int64_t(bits % 100000000)) / std::pow(10.0, double(bits % 7));
    ExpectSameAsLibrary(decimal);
    ExpectSameAsLibrary(float(decimal));
  }
}
