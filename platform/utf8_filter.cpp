#include "platform/utf8_filter.h"

#include "platform/console.h"

namespace {
// The lead bytes of the well-formed sequences (Unicode's table 3-7): how
// many continuation bytes follow, the bits the lead gives, and the range
// of the first continuation byte (the later ones are 80 to BF).
struct Utf8Lead {
  uint8_t first, last;
  int8_t need;
  uint8_t mask;
  uint8_t low, high;
};
const Utf8Lead leads[] = {
    {0xC2, 0xDF, 1, 0x1F, 0x80, 0xBF},
    {0xE0, 0xE0, 2, 0x0F, 0xA0, 0xBF},  // no overlong forms
    {0xE1, 0xEC, 2, 0x0F, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x0F, 0x80, 0x9F},  // no surrogates
    {0xEE, 0xEF, 2, 0x0F, 0x80, 0xBF},
    {0xF0, 0xF0, 3, 0x07, 0x90, 0xBF},  // no overlong forms
    {0xF1, 0xF3, 3, 0x07, 0x80, 0xBF},
    {0xF4, 0xF4, 3, 0x07, 0x80, 0x8F},  // nothing past U+10FFFF
};

// The glyphs that the PC shows for control codes (a smiling face for 1, a
// note for 13, an arrow for 27) are not those keys: a caller who pastes one
// must not press Enter or Esc with it. Control codes come as themselves.
uint8_t KeyFor(uint32_t code) {
  int key = UnicodeToCp437(code);
  return key >= 0x80 ? static_cast<uint8_t>(key) : '?';
}

// A byte with no sequence open: ASCII, a lead, or '?'.
void Begin(Utf8Decoder& decoder, uint8_t byte, uint8_t* out, size_t& put) {
  if (byte < 0x80) {
    out[put++] = byte;
    return;
  }
  for (const Utf8Lead& lead : leads) {
    if (byte >= lead.first && byte <= lead.last) {
      decoder.code = byte & lead.mask;
      decoder.need = lead.need;
      decoder.low = lead.low;
      decoder.high = lead.high;
      return;
    }
  }
  out[put++] = '?';  // a continuation byte alone, C0, C1, F5 to FF
}
}  // namespace

size_t Utf8ToCp437(Utf8Decoder& decoder, const uint8_t* in, size_t count, uint8_t* out) {
  size_t put = 0;
  for (size_t i = 0; i < count; i++) {
    uint8_t byte = in[i];
    if (decoder.need == 0) {
      Begin(decoder, byte, out, put);
      continue;
    }
    if (byte < decoder.low || byte > decoder.high) {
      // Cut short: what was gathered is one '?', and this byte starts afresh.
      decoder.need = 0;
      out[put++] = '?';
      Begin(decoder, byte, out, put);
      continue;
    }
    decoder.code = decoder.code << 6 | (byte & 0x3F);
    decoder.low = 0x80;
    decoder.high = 0xBF;
    if (--decoder.need == 0) out[put++] = KeyFor(decoder.code);
  }
  return put;
}

int Cp437ToUtf8(uint8_t byte, uint8_t out[3]) {
  if (byte < 0x80) {
    out[0] = byte;
    return 1;
  }
  char32_t code = Cp437ToUnicode(byte);  // all of the table lies below U+10000
  if (code < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
    out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
  out[1] = static_cast<uint8_t>(0x80 | (code >> 6 & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
  return 3;
}
