// DOS, BIOS and multitasker services, and the small string services.
// Results come back in the last argument unless a function says otherwise.
#pragma once
#include <cstdint>
#include <string>

void DosShareInstalled(int16_t& result);           // -1 installed, 0 not (never here)
void DosSetShareRetry(int16_t retries, int16_t delay);
// The first directory entry matching name (which ends with a NUL byte);
// transferArea is at least 43 bytes. result: 0, or 2, 3, 18.
void DosFindFirst(const std::string& name, int16_t attribute, std::string& transferArea,
                  int16_t& result);
void DosDayOfWeek(int16_t& result);                // 1 Sunday .. 7 Saturday

void StrAndByte(std::string& text, int16_t mask);
void StrOrByte(std::string& text, int16_t mask);
void StrXorByte(std::string& text, int16_t mask);
// byte i := byte i XOR key byte (i modulo the key's length) XOR mask; the
// two-argument form uses StrKeyXorMask. An empty text or key stays as it is.
constexpr uint8_t StrKeyXorMask = 0x4B;
void StrKeyXor(std::string& text, const std::string& key);
void StrKeyXor(std::string& text, const std::string& key, uint8_t mask);
void StrReverse(std::string& text);

int16_t MultitaskerVersion();
int16_t MultitaskerQuery(int16_t& first, int16_t& second);
// The version number of the installation check's BX: 0002h is 2.00 (200),
// otherwise BH * 100 + BL.
int16_t DesqviewVersionFromBx(uint16_t bx);
