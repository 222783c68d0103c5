// FileExists: a DOS directory search for the name, counting hidden, system,
// volume and directory entries too (attribute mask 3Fh).
#include "doorlib/core/start_up.h"
#include "support/dos/dos_services.h"

namespace {
int16_t SearchResult(const std::string& name) {
  std::string transferArea(45, '\0');
  int16_t result = 0;
  DosFindFirst(name + '\0', 0x3F, transferArea, result);
  return result;
}
}  // namespace

bool FileExists(const std::string& name) {
  // Only "file not found" and "no more files" mean absent; any other error
  // (path not found among them) counts as present.
  int16_t result = SearchResult(name);
  return result != 2 && result != 18;
}

bool FileFound(const std::string& name) {
  int16_t result = SearchResult(name);
  return result != 2 && result != 3 && result != 18;
}
