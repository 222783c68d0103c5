// Runs of ordinary characters and the cells they become: how many bytes
// from a place are all at or above a blank, and the cells (character,
// attribute) of such a run written in one go. The printing code writes
// whole runs this way instead of a cell at a time.
//
// With SSE2 (every x86-64) both work sixteen or eight bytes at a time; a
// run whose length is not a multiple of the block ends with one block that
// overlaps the one before, so that nothing is read or written outside the
// run. Elsewhere they are plain loops.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// How many of bytes[0, limit) from the start are all at or above a blank.
// The `readableBefore` bytes before them may be read too (none are taken
// into the count): a run shorter than sixteen is then looked at in one
// block that ends with it.
inline size_t OrdinaryRunLength(const uint8_t* bytes, size_t limit, size_t readableBefore = 0) {
  size_t n = 0;
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  auto controls = [&](const uint8_t* at) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, highestControl), block)));
  };
  if (limit >= 16) {
    for (; n + 16 <= limit; n += 16) {
      unsigned found = controls(bytes + n);
      if (found != 0) return n + size_t(__builtin_ctz(found));
    }
    if (n == limit) return n;
    // The last sixteen, some of them looked at already.
    size_t last = limit - 16;
    unsigned found = controls(bytes + last);
    return found != 0 ? last + size_t(__builtin_ctz(found)) : limit;
  }
  if (limit > 0 && readableBefore + limit >= 16) {
    // The sixteen that end with the run; those before it shifted out.
    unsigned found = controls(bytes + limit - 16) >> (16 - limit);
    return found != 0 ? size_t(__builtin_ctz(found)) : limit;
  }
#endif
  while (n < limit && bytes[n] >= 0x20) n++;
  return n;
}

// Whether any of bytes[0, size) lies below a blank (OrdinaryRunLength
// would stop short of size), without where: the least byte of them all is
// taken, two blocks of sixteen at a time, from the first thirty-two and the
// last thirty-two (or sixteen) on, and looked at once at the end. The
// `readableBefore` bytes before them may be read as for OrdinaryRunLength.
inline bool AnyBelowBlank(const uint8_t* bytes, size_t size, size_t readableBefore = 0) {
#if defined(__SSE2__)
  const __m128i highestControl = _mm_set1_epi8(0x1F);
  auto block = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  auto controls = [&](__m128i bytes16) { return _mm_cmpeq_epi8(_mm_min_epu8(bytes16, highestControl), bytes16); };
  if (size >= 16) {
    // Blocks that overlap where size is not a multiple of sixteen: some
    // bytes are looked at twice, none outside the text.
    __m128i least = _mm_min_epu8(block(bytes), block(bytes + size - 16));
    if (size > 32) {
      least = _mm_min_epu8(least, _mm_min_epu8(block(bytes + 16), block(bytes + size - 32)));
      for (size_t n = 32; n + 32 < size; n += 32)
        least = _mm_min_epu8(least, _mm_min_epu8(block(bytes + n), block(bytes + n + 16)));
    }
    return _mm_movemask_epi8(controls(least)) != 0;
  }
  if (size > 0 && readableBefore + size >= 16)
    return (unsigned(_mm_movemask_epi8(controls(block(bytes + size - 16)))) >> (16 - size)) != 0;
#endif
  for (size_t n = 0; n < size; n++) {
    if (bytes[n] < 0x20) return true;
  }
  return false;
}

#if defined(__SSE2__)
namespace cell_runs_detail {
// Eight characters and the attribute as eight cells.
inline void PutEight(uint8_t* cells, const uint8_t* characters, __m128i attributes) {
  __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(eight, attributes));
}
// Four characters and the attribute as four cells.
inline void PutFour(uint8_t* cells, const uint8_t* characters, __m128i attributes) {
  uint32_t four;
  memcpy(&four, characters, sizeof four);
  __m128i spread = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(four)), attributes);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cells), spread);
}
// Sixteen characters and their sixteen attributes as sixteen cells.
inline void PutSixteenEach(uint8_t* cells, const uint8_t* characters, const uint8_t* attributes) {
  __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(characters));
  __m128i theirs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attributes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(sixteen, theirs));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + 16), _mm_unpackhi_epi8(sixteen, theirs));
}
// Eight characters and their eight attributes as eight cells.
inline void PutEightEach(uint8_t* cells, const uint8_t* characters, const uint8_t* attributes) {
  __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(characters));
  __m128i theirs = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(attributes));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm_unpacklo_epi8(eight, theirs));
}
}  // namespace cell_runs_detail
#endif

// Cells of characters[0, count) in one attribute, from cells on.
inline void PutCells(uint8_t* cells, const uint8_t* characters, size_t count, uint8_t attribute) {
#if defined(__SSE2__)
  using namespace cell_runs_detail;
  if (count >= 4) {
    // The attribute in the low eight bytes, all that the unpacking reads.
    const __m128i attributes = _mm_cvtsi64_si128(int64_t(attribute * 0x0101010101010101ull));
    if (count < 8) {
      PutFour(cells, characters, attributes);
      PutFour(cells + 2 * (count - 4), characters + count - 4, attributes);
      return;
    }
    size_t i = 0;
    for (; i + 8 < count; i += 8) PutEight(cells + 2 * i, characters + i, attributes);
    PutEight(cells + 2 * (count - 8), characters + count - 8, attributes);
    return;
  }
#endif
  for (size_t i = 0; i < count; i++) {
    cells[2 * i] = characters[i];
    cells[2 * i + 1] = attribute;
  }
}

// Slack a buffer of attributes needs past its end for FillAttributes.
constexpr size_t AttributeFillSlack = 16;

// Sets the attributes from `from` up to `to` to one attribute, sixteen at
// a time: sixteen at least, so the bytes up to AttributeFillSlack past `to`
// may be written too. A run's attributes are set part by part in the order
// of the text, each part writing over what the one before it put past its
// end; the parts of a line of text (a word or two between colour codes)
// are most often shorter than sixteen, and take no loop.
inline void FillAttributes(uint8_t* from, const uint8_t* to, uint8_t attribute) {
  const uint64_t eight = attribute * 0x0101010101010101ull;
  memcpy(from, &eight, sizeof eight);
  memcpy(from + 8, &eight, sizeof eight);
  for (from += 16; from < to; from += 16) {
    memcpy(from, &eight, sizeof eight);
    memcpy(from + 8, &eight, sizeof eight);
  }
}

// Cells of characters[0, count), each in its own attribute (attributes[i]).
inline void PutCellsEach(uint8_t* cells, const uint8_t* characters, const uint8_t* attributes, size_t count) {
#if defined(__SSE2__)
  using namespace cell_runs_detail;
  if (count >= 16) {
    size_t i = 0;
    for (; i + 16 < count; i += 16) PutSixteenEach(cells + 2 * i, characters + i, attributes + i);
    PutSixteenEach(cells + 2 * (count - 16), characters + count - 16, attributes + count - 16);
    return;
  }
  if (count >= 8) {
    PutEightEach(cells, characters, attributes);
    PutEightEach(cells + 2 * (count - 8), characters + count - 8, attributes + count - 8);
    return;
  }
#endif
  for (size_t i = 0; i < count; i++) {
    cells[2 * i] = characters[i];
    cells[2 * i + 1] = attributes[i];
  }
}
