// The UTF-8 decoder on arbitrary bytes from the caller.
//
// Input: byte 0 seeds how the rest is cut into reads (1 to 16 bytes each);
// the rest is what the caller sends. Fed whole and fed in pieces, the
// decoder must give the same keys, never more than one for each byte
// taken plus one for a sequence left open; ASCII keys must be the input's
// own ASCII bytes in their order.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/utf8_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t seed = data[0];
  const uint8_t* in = data + 1;
  size_t count = size - 1;

  Utf8Decoder whole, pieces;
  std::vector<uint8_t> wholeOut(count + 1), pieceOut;
  wholeOut.resize(Utf8ToCp437(whole, in, count, wholeOut.data()));
  if (wholeOut.size() > count) abort();  // the first call has no sequence left open

  uint8_t buffer[17];
  for (size_t at = 0; at < count;) {
    seed = seed * 1103515245 + 12345;
    size_t length = 1 + (seed >> 16) % 16;
    if (length > count - at) length = count - at;
    size_t put = Utf8ToCp437(pieces, in + at, length, buffer);
    if (put > length + 1) abort();
    pieceOut.insert(pieceOut.end(), buffer, buffer + put);
    at += length;
  }
  if (pieceOut != wholeOut) abort();

  std::vector<uint8_t> asciiIn, asciiOut;
  for (size_t i = 0; i < count; i++)
    if (in[i] < 0x80) asciiIn.push_back(in[i]);
  for (uint8_t key : wholeOut)
    if (key < 0x80 && key != '?') asciiOut.push_back(key);
  std::vector<uint8_t> asciiInNoMark;
  for (uint8_t byte : asciiIn)
    if (byte != '?') asciiInNoMark.push_back(byte);
  if (asciiOut != asciiInNoMark) abort();
  return 0;
}
