// Byte operations on a text in place: the length never changes.
#include "support/dos/dos_services.h"

void StrAndByte(std::string& text, int16_t mask) {
  // Only the low byte of the mask takes part: 0x00DF and 0x7FDF both turn 'b' (0x62) into 'B'
  // (0x42).
  for (char& c : text) c = char(uint8_t(c) & uint8_t(mask));
}

void StrOrByte(std::string& text, int16_t mask) {
  for (char& c : text) c = char(uint8_t(c) | uint8_t(mask));
}

void StrXorByte(std::string& text, int16_t mask) {
  for (char& c : text) c = char(uint8_t(c) ^ uint8_t(mask));
}

void StrKeyXor(std::string& text, const std::string& key, uint8_t mask) {
  if (key.empty()) return;
  // A second call with the same key and mask undoes the first.
  for (size_t i = 0; i < text.size(); i++) text[i] = char(uint8_t(text[i]) ^ uint8_t(key[i % key.size()]) ^ mask);
}

void StrKeyXor(std::string& text, const std::string& key) { StrKeyXor(text, key, StrKeyXorMask); }

void StrReverse(std::string& text) {
  size_t n = text.size();
  // With an odd length the middle byte stays where it is; an empty text makes no pass.
  for (size_t i = 0; i < n / 2; i++) {
    char c = text[i];
    text[i] = text[n - 1 - i];
    text[n - 1 - i] = c;
  }
}
