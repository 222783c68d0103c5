#include "doorlib/dropfiles/text_line_table.h"

#include "doorlib/dropfiles/caller_record.h"
#include "platform/files.h"

void ReadTextLines(std::span<const TextLineEntry> table) {
  TextFile file;
  // The reader's first steps found the file; one that still cannot be
  // read (a folder, no permission) is an access error.
  if (!TextFileOpen(file, Caller.DropFilePath)) FatalFileError(FileError::PathAccess, Caller.DropFilePath, 0);
  for (const TextLineEntry& entry : table) {
    std::string text = TextFileReadLineOrFail(file);
    if (entry.read) entry.read(DropLine{text, file.path, file.lineNumber});
  }
  TextFileClose(file);
}

std::string TextLinesWritten(std::span<const TextLineEntry> table, const OldFile& old) {
  std::string text;
  for (const TextLineEntry& entry : table) text += entry.write(old, entry.line) + "\r\n";
  return text;
}

std::string CopiedLine(const OldFile& old, int line) { return old.Line(line); }
