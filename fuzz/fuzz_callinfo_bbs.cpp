// The CALLINFO.BBS reader (and writer) on arbitrary bytes.
#include "drop_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDropFile("WILDCAT", "CALLINFO.BBS", data, size);
  return 0;
}
