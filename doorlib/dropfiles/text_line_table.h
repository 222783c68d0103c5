// The line tables of the text drop files. Each format lists its lines once,
// in file order, with what the reader does with the line at start-up and
// what the writer writes in its place at exit; the reader and the writer
// both walk that one table.
#pragma once
#include <span>
#include <string>

#include "doorlib/dropfiles/drop_file_common.h"

struct TextLineEntry {
  int line;  // 1-based, as the format's documents count
  // Puts the line's value into the caller record; null when the line is
  // read but not used.
  void (*read)(const DropLine& line);
  // The line written back (without its line end), from the caller record
  // or from the file as it is at exit.
  std::string (*write)(const OldFile& old, int line);
};

// Opens DropFilePath and reads one line per entry, in order. Too few lines
// end the program with "Input past end of file".
void ReadTextLines(std::span<const TextLineEntry> table);

// The writer's lines, each ended with CR LF.
std::string TextLinesWritten(std::span<const TextLineEntry> table, const OldFile& old);

// The writer's form of a line copied unchanged from the file at exit.
std::string CopiedLine(const OldFile& old, int line);
