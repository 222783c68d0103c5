// The PCBOARD.SYS reader (and writer) on arbitrary bytes. The first byte
// picks the layout (PCBoard 14, or 12 on COM1 or COM2); the rest is the file.
#include "drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kinds[] = {"PCB14", "PCB121", "PCB122"};
  FuzzDropFile(kinds[data[0] % 3], "PCBOARD.SYS", data + 1, size - 1);
  return 0;
}
