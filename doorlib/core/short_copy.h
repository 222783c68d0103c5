// Copies of a few bytes (a colour sequence, a line end, a short run of
// text) without a library call, for the output's hot paths.
#pragma once
#include <cstddef>
#include <cstring>

// Copies count bytes, Piece to 2 * Piece of them, as two pieces that
// overlap where count is not their sum, so that nothing outside either
// side is read or written.
template <size_t Piece>
inline void CopyOverlapping(char* to, const char* from, size_t count) {
  char first[Piece], last[Piece];
  memcpy(first, from, Piece);
  memcpy(last, from + count - Piece, Piece);
  memcpy(to, first, Piece);
  memcpy(to + count - Piece, last, Piece);
}

// Copies count bytes: up to sixteen in pieces, longer ones by memcpy.
inline void CopyShort(char* to, const char* from, size_t count) {
  if (count > 16) {
    memcpy(to, from, count);
  } else if (count >= 8) {
    CopyOverlapping<8>(to, from, count);
  } else if (count >= 4) {
    CopyOverlapping<4>(to, from, count);
  } else if (count > 0) {
    // One to three bytes: the first, the middle and the last.
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}
