// Files as the door sees them: DOS-style names, text read line by line with
// any line end, fatal file errors, and safe replacement of a drop file.
#pragma once
#include <string>
#include <vector>

// The Linux path for a name as the door has it: trailing blanks dropped;
// where a component does not exist as written, the directory is searched
// for it without regard to letter case, one component at a time.
std::string DosPathName(const std::string& name);
// The name with its trailing blanks dropped: where a call on this path
// finds the file, DosPathName gives this path too, so only a call that
// fails needs the search.
std::string DosNameAsWritten(const std::string& name);
// DosPathName for a name that a call has just failed to find as written:
// the same path, the components looked at one by one without a look at
// the whole name first.
std::string DosPathNameSearched(const std::string& name);

// The DOS directory search: 0 when a match exists, 2 when the file is not
// found, 3 when the directory is missing, 18 when a wildcard matched
// nothing. The attribute mask is accepted and, on Linux, every entry counts.
int DosFindFirstFile(const std::string& name, int attribute);

// A text file read line by line: CR LF, LF and a lone CR all end a line,
// a last line without a line end is still a line, and Ctrl-Z ends the file.
struct TextFile {
  std::string path;      // as opened, for error reports
  std::string data;
  size_t position = 0;
  int lineNumber = 0;    // lines read so far
  bool open = false;
};

// Opens and reads the whole file; false when it cannot be opened.
bool TextFileOpen(TextFile& file, const std::string& name);
// The next line without its line end; false at the end of the file.
bool TextFileReadLine(TextFile& file, std::string& line);
// The next line, or the fatal "Input past end of file" naming the file.
std::string TextFileReadLineOrFail(TextFile& file);
void TextFileClose(TextFile& file);

// Writes all of bytes to the descriptor, retrying interrupted and short
// writes; false when the descriptor refuses.
bool WriteAll(int fd, const std::string& bytes);

// Whole binary contents; false when the file cannot be read.
bool FileReadBytes(const std::string& name, std::string& bytes);
// Writes the drop file back so that the board finds the same file: owner,
// group, mode, extended attributes, the inode of a hard-linked file, the
// file a symbolic link names. By rename of a synced temporary file where
// that keeps all of it, otherwise rewritten in place behind a synced
// journal (file_replace.cpp says which when, and what each guarantees).
// False, with errno set and the file as it was, on failure; a file the
// door's user may not write is never written.
bool FileReplace(const std::string& name, const std::string& bytes);
// Whether the door's user may write the file itself.
bool FileMayWrite(const std::string& name);
// At start: finishes, from its journal, a rewrite in place that a door
// killed midway left torn, and removes the temporary files and journals
// left for this file by doors that no longer run (those of running doors
// stay).
void FileFinishEarlierReplaces(const std::string& name);
// Tests: the folder for journals whose drop file's folder takes no new
// files (normally /var/tmp/door-<uid>).
void SetRunFolderForTests(const std::string& folder);
// Tests: called between the steps of a write-back (after each piece
// written, each sync), so that a test can end the process at every one.
void SetFileReplaceStepHookForTests(void (*hook)());
// Creates or overwrites a file in place (the screen-save file).
bool FileWriteBytes(const std::string& name, const std::string& bytes);
bool FileDelete(const std::string& name);

// Fatal file errors end the program with a BASIC-style error name
// ("Input past end of file", "File not found", ...). The report names the
// error, the file and the line reached, on standard error, after the
// terminal and the port are put back. Exit codes: see FatalErrorCode.
enum class FileError {
  FileNotFound,        // 53
  InputPastEnd,        // 62
  DiskFull,            // 61
  PathAccess,          // 75
  IllegalFunctionCall, // 5
  Overflow,            // 6
  DeviceIo,            // 57
};
// The fatal error of a file that could not be written, from the errno of
// the failure: a full disk or quota is "Disk full", a device that failed
// (EIO) "Device I/O error", anything else "Path/File access error".
FileError WriteFailureError(int error);
const char* FileErrorName(FileError error);
int FatalErrorCode(FileError error);
[[noreturn]] void FatalFileError(FileError error, const std::string& file, int line);
