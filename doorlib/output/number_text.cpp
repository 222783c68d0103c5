#include "doorlib/output/number_text.h"

#include <cmath>
#include <cstdio>

std::string NumberText(double value) {
  char digits[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(digits, sizeof digits, "%.0f", std::fabs(value));
  } else {
    // Not expected of the door's whole-valued numbers; written as a
    // single-precision real would be.
    std::snprintf(digits, sizeof digits, "%.7g", std::fabs(value));
  }
  return (value < 0 ? "-" : " ") + std::string(digits);
}
