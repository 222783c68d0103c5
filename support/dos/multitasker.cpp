// The DESQview query. No DESQview runs under Linux: the installation check
// answers "not present" every time, so nothing is ever remembered.
#include "support/dos/dos_services.h"

namespace {
int16_t rememberedVersion = 0;

// The installation check (INT 21h AX=2B01h, CX='DE', DX='SQ'): AL FFh means
// not present; otherwise BX holds the version.
bool AskDesqview(uint16_t& bx) {
  bx = 0;
  return false;
}
}  // namespace

int16_t MultitaskerVersion() {
  if (rememberedVersion != 0) return rememberedVersion;
  uint16_t bx;
  if (!AskDesqview(bx)) return 0;
  rememberedVersion = DesqviewVersionFromBx(bx);
  return rememberedVersion;
}

int16_t DesqviewVersionFromBx(uint16_t bx) {
  if (bx == 0x0002) return 200;  // DESQview 2.00 reports BX = 0002h
  return int16_t((bx >> 8) * 100 + (bx & 0xFF));
}

int16_t MultitaskerQuery(int16_t& first, int16_t& second) {
  // The query (INT 21h AX=2B04h) is asked only of a DESQview that answered
  // the installation check; without one it gives 0, 0 and 0.
  first = 0;
  second = 0;
  return 0;
}
