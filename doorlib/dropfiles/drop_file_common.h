// What every drop-file reader and writer shares: the first and last steps
// of a reader, the re-reading of the file at exit, and the safe
// replacement of the file with its new content.
#pragma once
#include <string>
#include <vector>

#include "doorlib/dropfiles/drop_file_values.h"

// Reader, first steps: DataBits 8, SysopName from the sysop's two names,
// and the end of the program (exit code 0, nothing written) when
// DropFilePath does not exist (nor its folder), with "Could not find (
// <path> )!" in light red on the local screen and "door: no drop file
// <path>" on standard error. Then a write-back that an earlier door was
// killed in is finished, and what doors no longer running left beside the
// file is removed (FileFinishEarlierReplaces).
void ReaderFirstSteps();

// A drop file the reader cannot take: the text (and a second line when
// given) in light red on the local screen, the log line on standard error,
// exit code 0, nothing written.
[[noreturn]] void ReaderFailure(const std::string& text, const std::string& log, const std::string& second = "");

// Reader, last steps: the comm port opened unless the caller is local,
// TimeDeadline, MinutesLeft and DoorStartTime from the clock, and the
// output state reset (local echo on, foreground 7).
void ReaderLastSteps(const std::string& irqOption, const std::string& addressOption);

// The drop file as it is at exit, every line of it. Missing: the fatal
// "File not found" before anything is written; fewer lines than the
// writer reads: "Input past end of file".
struct OldFile {
  std::string path;
  std::vector<std::string> lines;
  // Line n (1-based) as read; empty beyond the end.
  const std::string& Line(int n) const;
  DropLine At(int n) const;
};
OldFile ReadOldFile(int linesNeeded);

// DropFilePath's whole binary content, as for the PCBOARD.SYS record:
// "File not found" when it is missing.
std::string ReadOldBytes();

// Replaces DropFilePath's content with bytes, the same file to the board
// (FileReplace). A failure ends the program with the error
// WriteFailureError gives; the old file stays.
void ReplaceDropFile(const std::string& bytes);
