// AnyBelowBlank against OrdinaryRunLength, the walk it stands for: text of
// every length up to three times the thirty-two bytes looked at together
// and more, with one control character at every place or none, and
// control characters just before the text where they may be read but must
// not count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/screen/cell_runs.h"

namespace {
TEST(CellRuns, AnyBelowBlankFindsWhatTheRunStopsAt) {
  const uint8_t controls[] = {0x00, '\t', '\r', '\n', 0x1B, 0x1F};
  const uint8_t ordinary[] = {' ', 'a', 0x7F, 0x80, 0xFF};
  for (size_t before : {size_t(0), size_t(16)}) {
    for (size_t size = 0; size <= 110; size++) {
      for (int place = -1; place < int(size); place++) {
        for (uint8_t control : controls) {
          // Controls before the text (readable, never counted), ordinary
          // characters of every kind in it.
          std::vector<uint8_t> buffer(before, uint8_t('\n'));
          for (size_t i = 0; i < size; i++) buffer.push_back(ordinary[i % 5]);
          if (place >= 0) buffer[before + size_t(place)] = control;
          const uint8_t* text = buffer.data() + before;
          const bool expected = OrdinaryRunLength(text, size) < size;
          ASSERT_EQ(expected, place >= 0);
          ASSERT_EQ(AnyBelowBlank(text, size, before), expected)
              << "size " << size << ", control " << int(control) << " at " << place << ", readable before " << before;
        }
      }
    }
  }
}
}  // namespace
