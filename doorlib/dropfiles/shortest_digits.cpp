#include "doorlib/dropfiles/shortest_digits.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
float ReadBack(const char* text, float) { return std::strtof(text, nullptr); }
double ReadBack(const char* text, double) { return std::strtod(text, nullptr); }

// True when digits times ten to the power reads back as value. The text
// has no decimal point, so that no locale's point can change it.
template <typename T>
bool ReadsBackAs(uint64_t digits, int power, T value) {
  char text[48];
  snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(digits), power);
  return ReadBack(text, value) == value;
}

// The count significant digits of value correctly rounded (printf's "%e"),
// as a whole number and the power of ten of its last digit.
void RoundedDigits(double value, int count, uint64_t& digits, int& power) {
  char text[64];
  snprintf(text, sizeof text, "%.*e", count - 1, value);
  digits = 0;
  const char* at = text;
  for (; *at && *at != 'e'; at++)
    if (*at >= '0' && *at <= '9') digits = digits * 10 + uint64_t(*at - '0');
  power = (*at == 'e' ? atoi(at + 1) : 0) - (count - 1);
}

template <typename T>
std::string Shortest(T value, int mostDigits) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return std::signbit(value) ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  std::string sign = value < 0 ? "-" : "";
  T magnitude = value < 0 ? -value : value;
  uint64_t digits = 0;
  int power = 0;
  // The digits that read back as the value at a count form one unbroken
  // run around it; the nearest of them is either the rounded digits or
  // their neighbour on the other side of the value.
  for (int count = 1; count <= mostDigits; count++) {
    uint64_t rounded;
    RoundedDigits(double(magnitude), count, rounded, power);
    if (ReadsBackAs(rounded, power, magnitude)) {
      digits = rounded;
      break;
    }
    if (rounded > 1 && ReadsBackAs(rounded - 1, power, magnitude)) {
      digits = rounded - 1;
      break;
    }
    if (ReadsBackAs(rounded + 1, power, magnitude)) {
      digits = rounded + 1;
      break;
    }
  }
  if (digits == 0) RoundedDigits(double(magnitude), mostDigits, digits, power);
  while (digits % 10 == 0) {
    digits /= 10;
    power++;
  }
  char text[400];
  if (power >= 0) {
    snprintf(text, sizeof text, "%.0f", double(magnitude));
    return sign + text;
  }
  snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(digits));
  std::string whole = text;
  size_t fraction = size_t(-power);
  if (whole.size() <= fraction) return sign + "0." + std::string(fraction - whole.size(), '0') + whole;
  return sign + whole.substr(0, whole.size() - fraction) + "." + whole.substr(whole.size() - fraction);
}
}  // namespace

std::string ShortestDigits(float value) { return Shortest(value, 9); }
std::string ShortestDigits(double value) { return Shortest(value, 17); }
