// Matching a DropFileKind against the entries of the reader and writer
// tables: the whole kind, or only its first characters ("PCB12" stands for
// PCB121 and PCB122).
#pragma once
#include <cstddef>
#include <string>

// compare 0: the kind must equal entry; otherwise its first compare
// characters must.
inline bool KindMatches(const std::string& kind, const char* entry, size_t compare) {
  if (compare == 0) return kind == entry;
  return kind.size() >= compare && kind.compare(0, compare, entry, compare) == 0;
}
