// Whether the caller is on standard input and output, known before the
// console starts (the reader, which decides it for good, runs later).
#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_file_values.h"
#include "doorlib/dropfiles/drop_files.h"
#include "platform/files.h"

namespace {
// The first lines of the drop file, as many as it has up to count.
std::vector<std::string> FirstLines(int count) {
  std::vector<std::string> lines;
  TextFile file;
  if (!TextFileOpen(file, Caller.DropFilePath)) return lines;
  std::string line;
  while (int(lines.size()) < count && TextFileReadLine(file, line)) lines.push_back(line);
  TextFileClose(file);
  return lines;
}
}  // namespace

bool CallerOnStandardIo() {
  if (Caller.DropFileKind == "LOCAL") return false;  // the local log-on: no line at all
  if (!Door.LineOption.empty()) return Door.LineOption == "STDIO";
  if (Caller.DropFileKind == "DOOR32") {
    std::vector<std::string> lines = FirstLines(2);
    return lines.size() == 2 && NumberAtStart(lines[0]) == 2 && NumberAtStart(lines[1]) < 0;
  }
  if (Caller.DropFileKind == "DOORSYS") {
    std::vector<std::string> lines = FirstLines(1);
    return lines.size() == 1 && ItemText(lines[0]).compare(0, 10, "COM0:STDIO") == 0;
  }
  return false;
}
