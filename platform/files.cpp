#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/process.h"

namespace {
std::string DropTrailingBlanks(const std::string& name) {
  size_t end = name.size();
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\0')) end--;
  return name.substr(0, end);
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name equals component without regard to case.
bool FindCaseless(const std::string& folder, const std::string& component, std::string& found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool ok = false;
  while (struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, component.c_str()) == 0) {
      found = entry->d_name;
      ok = true;
      break;
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

namespace {
// The search of DosPathName, component by component: each one as written
// where it exists, otherwise its match without regard to case. From the
// first component that matches nothing the rest stays as written, after
// the folders found so far: a new file named in a folder of other letter
// case goes into that folder. found: every component was there, so that
// the path given exists. A path that exists as written comes back as
// written.
std::string SearchComponents(const std::string& path, bool& found) {
  found = false;
  std::string built = path[0] == '/' ? "/" : "";
  size_t start = path[0] == '/' ? 1 : 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string component = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!component.empty()) {
      std::string candidate = built + component;
      if (!Exists(candidate)) {
        std::string match;
        if (!FindCaseless(built, component, match)) return built + path.substr(start);
        candidate = built + match;
      }
      built = candidate;
      if (slash != std::string::npos) built += '/';
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  found = true;
  return built;
}
}  // namespace

std::string DosNameAsWritten(const std::string& name) { return DropTrailingBlanks(name); }

std::string DosPathName(const std::string& name) {
  std::string path = DropTrailingBlanks(name);
  return path.empty() || Exists(path) ? path : DosPathNameSearched(path);
}

std::string DosPathNameSearched(const std::string& name) {
  std::string path = DropTrailingBlanks(name);
  if (path.empty()) return path;
  bool found;
  return SearchComponents(path, found);
}

int DosFindFirstFile(const std::string& name, int attribute) {
  (void)attribute;  // every entry counts: Linux has no hidden or system bits
  std::string path = DropTrailingBlanks(name);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  bool wildcard = pattern.find_first_of("*?") != std::string::npos;
  if (!wildcard) {
    if (pattern.empty()) return 2;
    bool found = Exists(path);
    if (!found) SearchComponents(path, found);
    if (found) return 0;
  }
  std::string realFolder = folder.empty() ? "." : DosPathName(folder);
  DIR* dir = opendir(realFolder.c_str());
  if (!dir) return 3;
  int result = wildcard ? 18 : 2;
  while (struct dirent* entry = readdir(dir)) {
    if (wildcard && fnmatch(pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0 &&
        std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") {
      result = 0;
      break;
    }
  }
  closedir(dir);
  return result;
}

bool TextFileOpen(TextFile& file, const std::string& name) {
  file = TextFile();
  file.path = DropTrailingBlanks(name);
  if (!FileReadBytes(name, file.data)) return false;
  // Ctrl-Z (1Ah) ends a DOS text file; what follows it (padding, a SAUCE
  // record after ANSI art) is not text.
  size_t end = file.data.find('\x1a');
  if (end != std::string::npos) file.data.resize(end);
  file.open = true;
  return true;
}

bool TextFileReadLine(TextFile& file, std::string& line) {
  line.clear();
  if (!file.open || file.position >= file.data.size()) return false;
  size_t end = file.data.find_first_of("\r\n", file.position);
  if (end == std::string::npos) {
    line = file.data.substr(file.position);
    file.position = file.data.size();
  } else {
    line = file.data.substr(file.position, end - file.position);
    file.position = end + 1;
    if (file.data[end] == '\r' && file.position < file.data.size() && file.data[file.position] == '\n')
      file.position++;
  }
  file.lineNumber++;
  return true;
}

std::string TextFileReadLineOrFail(TextFile& file) {
  std::string line;
  if (!TextFileReadLine(file, line)) FatalFileError(FileError::InputPastEnd, file.path, file.lineNumber + 1);
  return line;
}

void TextFileClose(TextFile& file) {
  file.open = false;
  file.data.clear();
}

bool FileReadBytes(const std::string& name, std::string& bytes) {
  bytes.clear();
  // The name as written first: where it opens, DosPathName gives it too.
  std::string written = DosNameAsWritten(name);
  int fd = open(written.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::string path = DosPathNameSearched(name);
    if (path == written) return false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
  }
  // A folder opens too, but its read fails (EISDIR): it is no file.
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return true;
}

bool FileWriteBytes(const std::string& name, const std::string& bytes) {
  std::string path = DosPathName(name);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  return close(fd) == 0 && ok;
}

bool FileDelete(const std::string& name) { return unlink(DosPathName(name).c_str()) == 0; }

namespace {
struct FileErrorEntry {
  FileError error;
  const char* name;
  int code;  // the BASIC error number, used as the exit code
};
const FileErrorEntry fileErrors[] = {
    {FileError::FileNotFound, "File not found", 53},
    {FileError::InputPastEnd, "Input past end of file", 62},
    {FileError::DiskFull, "Disk full", 61},
    {FileError::PathAccess, "Path/File access error", 75},
    {FileError::IllegalFunctionCall, "Illegal function call", 5},
    {FileError::Overflow, "Overflow", 6},
    {FileError::DeviceIo, "Device I/O error", 57},
};
const FileErrorEntry& EntryOf(FileError error) {
  for (const auto& entry : fileErrors)
    if (entry.error == error) return entry;
  return fileErrors[0];
}
}  // namespace

FileError WriteFailureError(int error) {
  if (error == ENOSPC || error == EDQUOT) return FileError::DiskFull;
  if (error == EIO) return FileError::DeviceIo;
  return FileError::PathAccess;
}

const char* FileErrorName(FileError error) { return EntryOf(error).name; }
int FatalErrorCode(FileError error) { return EntryOf(error).code; }

void FatalFileError(FileError error, const std::string& file, int line) {
  // Put the terminal back before the report, so that it can be read.
  const FileErrorEntry& entry = EntryOf(error);
  std::string report = std::string(entry.name) + " in " + file;
  if (line > 0) report += " line " + std::to_string(line);
  ProgramExitWithReport(entry.code, report);
}
