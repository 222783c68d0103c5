// UTF-8 for a caller whose terminal expects it: the door's code-page-437
// output goes out as UTF-8 with the same table the local screen uses, and
// the caller's UTF-8 comes back as code-page-437 keys.
//
// ASCII, the control codes included, stays itself both ways (CR, ESC and
// the ANSI sequences are not glyphs for the caller). A sequence split
// across reads is put together, since the decoder keeps the part it has.
// A malformed sequence (a stray continuation byte, a lead byte that cannot
// begin one, a sequence cut short, an overlong form, a surrogate, a code
// beyond U+10FFFF) becomes one '?' for each maximal part of it, as Unicode
// recommends for U+FFFD. A well-formed character that code page 437 does
// not have becomes '?' too, so that the caller sees that a key arrived, and
// so does a glyph that the PC shows for a control code.
#pragma once
#include <cstddef>
#include <cstdint>

struct Utf8Decoder {
  uint32_t code = 0;   // the bits gathered so far
  int8_t need = 0;     // continuation bytes still to come
  uint8_t low = 0x80;  // the range the next continuation byte must lie in
  uint8_t high = 0xBF;
};

// Takes count bytes from the caller and puts code-page-437 bytes into out,
// which needs room for count + 1 (a sequence left open by the last call
// and cut short by this one gives '?' before this call's first byte).
// Gives how many.
size_t Utf8ToCp437(Utf8Decoder& decoder, const uint8_t* in, size_t count, uint8_t* out);

// One code-page-437 byte as UTF-8; gives the count (1 to 3).
int Cp437ToUtf8(uint8_t byte, uint8_t out[3]);
