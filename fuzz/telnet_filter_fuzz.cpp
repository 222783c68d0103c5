// The telnet filter on arbitrary bytes from the caller.
//
// Input: byte 0 seeds how the rest is cut into reads (1 to 64 bytes each);
// the rest is what the caller sends. The filter, fed whole and fed in
// pieces, must give the same data and the same answers; the data must be
// bytes of the input in their order (no key invented); the answers and the
// sub-negotiation it keeps stay within their bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/telnet_filter.h"

namespace {
bool IsSubsequence(const std::vector<uint8_t>& part, const uint8_t* whole, size_t size) {
  size_t at = 0;
  for (uint8_t byte : part) {
    while (at < size && whole[at] != byte) at++;
    if (at == size) return false;
    at++;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t seed = data[0];
  const uint8_t* in = data + 1;
  size_t count = size - 1;

  TelnetFilter whole, pieces;
  std::string wholeReplies, pieceReplies;
  TelnetStart(whole, wholeReplies);
  TelnetStart(pieces, pieceReplies);
  std::vector<uint8_t> wholeOut(count + 1), pieceOut;
  wholeOut.resize(TelnetFromCaller(whole, in, count, wholeOut.data(), wholeReplies));

  uint8_t buffer[64];
  for (size_t at = 0; at < count;) {
    seed = seed * 1103515245 + 12345;
    size_t length = 1 + (seed >> 16) % 64;
    if (length > count - at) length = count - at;
    size_t put = TelnetFromCaller(pieces, in + at, length, buffer, pieceReplies);
    if (put > length) abort();
    pieceOut.insert(pieceOut.end(), buffer, buffer + put);
    at += length;
  }
  if (pieceOut != wholeOut || pieceReplies != wholeReplies) abort();
  if (!IsSubsequence(wholeOut, in, count)) abort();
  if (wholeReplies.size() > TelnetMaxReplies) abort();
  if (whole.subLength > TelnetSubKept + 1) abort();
  if (whole.windowKnown && (whole.width > 65535 || whole.height > 65535)) abort();
  return 0;
}
