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
void StrKeyXor(std::string& text, const std::string& key);
void StrReverse(std::string& text);

int16_t MultitaskerVersion();
int16_t MultitaskerQuery(int16_t& first, int16_t& second);
