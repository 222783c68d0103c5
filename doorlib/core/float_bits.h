// A float's bits, for the memos that tell at a glance whether a record's
// value has changed since they were made (a NaN equals itself here, and
// -0 differs from +0). Kept to the older language standard, as the
// headers a door author's build includes are.
#pragma once
#include <cstdint>
#include <cstring>

inline uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}
