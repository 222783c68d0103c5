// The drop file's write-back, so that the board finds the same file it
// left: its owner, group, permission bits and extended attributes (ACLs),
// its inode where other hard links share it, and the file a symbolic link
// names.
//
// Two ways, chosen for each write:
// - Rename: the new bytes go to a temporary file beside the drop file that
//   is given the old owner, group, mode and attributes, synced and renamed
//   over the old file. Used where that keeps all of the above: the file
//   has one link, the folder takes new files, and the door owns the file
//   or may give the temporary file its owner and group (root, or a member
//   of the file's group writing its own file). A kill at any moment leaves
//   the old file or the new one, whole, at once.
// - In place: otherwise (another user's file, a hard link, a folder the
//   door may not write into). The old and the new bytes are first written
//   and synced to a journal, beside the drop file or, where its folder
//   takes no new files, in the run folder /var/tmp/door-<uid>; only then is
//   the file itself rewritten and synced, and the journal removed. A kill
//   during the rewrite leaves a torn file until the next start of a door on
//   it, which finishes the rewrite from the journal before reading the file.
//   A journal cut short means the file was not touched yet; a file that
//   the board has rewritten since (neither old, nor new, nor a mix of the
//   two) is left alone.
// The temporary files and journals are named after the drop file, the
// program and its pid: ".DOOR.SYS.door-4711.tmp", ".DOOR.SYS.door-4711.journal".
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {
std::string runFolderForTests;
void (*stepHook)() = nullptr;

// A point between two steps of a write-back, where tests may end it.
void Step() {
  if (stepHook) stepHook();
}

std::string RunFolder() {
  if (!runFolderForTests.empty()) return runFolderForTests;
  return "/var/tmp/door-" + std::to_string(geteuid());
}

// The program's name as it appears in the names of its files: no dots, so
// that the drop file's name before it stays unambiguous.
std::string NameForFiles(const std::string& name) {
  std::string out = name.substr(0, 15);  // as long as the kernel keeps it
  for (char& c : out)
    if (c == '.' || c == '/') c = '_';
  return out.empty() ? "door" : out;
}

// The program's name as other processes see it in /proc/<pid>/comm, which
// is what tells a running door from a pid taken by another program.
std::string ProgramForFiles() {
  std::string comm;
  if (FileReadBytes("/proc/self/comm", comm)) {
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (!comm.empty()) return NameForFiles(comm);
  }
  return NameForFiles(program_invocation_short_name);
}

std::string OwnSuffix(const std::string& ending) {
  return ProgramForFiles() + "-" + std::to_string(getpid()) + ending;
}

void SplitPath(const std::string& path, std::string& folder, std::string& base) {
  size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  base = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex64(uint64_t value) {
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// The prefix of the run folder's journals for one drop file.
std::string RunJournalPrefix(const std::string& path, const std::string& base) {
  return base + "-" + Hex64(Fnv1a(path)) + ".";
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool ReadFd(int fd, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buffer, size_t(n));
    at += n;
  }
}

// Writes bytes from the file's start, a piece at a time.
bool WritePieces(int fd, const std::string& bytes) {
  constexpr size_t Piece = 4096;
  if (lseek(fd, 0, SEEK_SET) != 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    size_t size = std::min(Piece, bytes.size() - done);
    ssize_t n = write(fd, bytes.data() + done, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
    Step();
  }
  return true;
}

bool RewriteFd(int fd, const std::string& bytes) {
  if (!WritePieces(fd, bytes) || ftruncate(fd, off_t(bytes.size())) != 0) return false;
  Step();
  return fsync(fd) == 0;
}

// A folder that refuses new files for lack of permission (not for lack of
// room, which no other folder would cure).
bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Unlinks the name, keeping errno as it was.
void RemoveQuietly(const std::string& path) {
  int saved = errno;
  unlink(path.c_str());
  errno = saved;
}

// Gives the temporary file the extended attributes of the old one; false
// where one cannot be set.
bool CopyAttributes(const std::string& from, int to) {
  ssize_t size = llistxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return size == 0 || errno == ENOTSUP;
  std::string names(size_t(size), '\0');
  size = llistxattr(from.c_str(), names.data(), names.size());
  if (size < 0) return false;
  for (size_t at = 0; at < size_t(size); at = names.find('\0', at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t length = lgetxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) return false;
    std::string value(size_t(length), '\0');
    length = lgetxattr(from.c_str(), name, value.data(), value.size());
    if (length < 0 || fsetxattr(to, name, value.data(), size_t(length), 0) != 0) return false;
  }
  return true;
}

enum class Outcome { Done, Failed, CannotKeep };

Outcome ReplaceByRename(const std::string& path, const std::string& bytes, const struct stat* old) {
  if (old && old->st_nlink > 1) return Outcome::CannotKeep;
  std::string folder, base;
  SplitPath(path, folder, base);
  std::string temp = folder + "/." + base + "." + OwnSuffix(".tmp");
  unlink(temp.c_str());  // an earlier process's leftover under this pid
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Refused(errno) ? Outcome::CannotKeep : Outcome::Failed;
  auto giveUp = [&](Outcome outcome) {
    int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    return outcome;
  };
  mode_t mode = old ? old->st_mode & 07777 : 0644;
  if (old) {
    // The owner and group first: a change of owner clears the set-id bits.
    struct stat mine;
    if (fstat(fd, &mine) != 0) return giveUp(Outcome::Failed);
    if ((mine.st_uid != old->st_uid || mine.st_gid != old->st_gid) && fchown(fd, old->st_uid, old->st_gid) != 0)
      return giveUp(Outcome::CannotKeep);
  }
  if (fchmod(fd, mode) != 0) return giveUp(Outcome::CannotKeep);
  if (old) {
    struct stat mine;
    if (fstat(fd, &mine) != 0 || (mine.st_mode & 07777) != mode) return giveUp(Outcome::CannotKeep);
    if (!CopyAttributes(path, fd)) return giveUp(Outcome::CannotKeep);
  }
  Step();
  if (!WritePieces(fd, bytes) || fsync(fd) != 0) return giveUp(Outcome::Failed);
  Step();
  if (close(fd) != 0) {
    RemoveQuietly(temp);
    return Outcome::Failed;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    bool refused = Refused(errno);  // a sticky folder, say
    RemoveQuietly(temp);
    return refused ? Outcome::CannotKeep : Outcome::Failed;
  }
  SyncFolder(folder);  // makes the rename itself durable
  return Outcome::Done;
}

// The journal's bytes: a header naming the file and the two sizes, the
// old and the new bytes, and a check sum over all of it on the last line.
std::string JournalText(const std::string& path, const struct stat& old, const std::string& oldBytes,
                        const std::string& newBytes) {
  std::string text = "door journal 1\n" + path + "\n" + std::to_string(old.st_dev) + " " +
                     std::to_string(old.st_ino) + " " + std::to_string(oldBytes.size()) + " " +
                     std::to_string(newBytes.size()) + "\n" + oldBytes + newBytes;
  return text + Hex64(Fnv1a(text)) + "\n";
}

bool ParseJournal(const std::string& text, std::string& path, dev_t& dev, ino_t& ino, std::string& oldBytes,
                  std::string& newBytes) {
  if (text.size() < 17 || text.back() != '\n') return false;
  std::string body = text.substr(0, text.size() - 17);
  if (Hex64(Fnv1a(body)) != text.substr(text.size() - 17, 16)) return false;  // cut short
  size_t first = body.find('\n'), second = body.find('\n', first + 1), third = body.find('\n', second + 1);
  if (third == std::string::npos || body.substr(0, first) != "door journal 1") return false;
  path = body.substr(first + 1, second - first - 1);
  unsigned long long d = 0, i = 0, oldSize = 0, newSize = 0;
  if (sscanf(body.substr(second + 1, third - second - 1).c_str(), "%llu %llu %llu %llu", &d, &i, &oldSize,
             &newSize) != 4)
    return false;
  if (body.size() - third - 1 != oldSize + newSize) return false;
  dev = dev_t(d);
  ino = ino_t(i);
  oldBytes = body.substr(third + 1, oldSize);
  newBytes = body.substr(third + 1 + oldSize);
  return true;
}

// Writes and syncs the journal; its name, or empty (errno set) when it can
// be made neither beside the file nor in the run folder.
std::string WriteJournal(const std::string& path, const std::string& text) {
  std::string folder, base;
  SplitPath(path, folder, base);
  std::string names[2] = {folder + "/." + base + "." + OwnSuffix(".journal"), ""};
  std::string folders[2] = {folder, RunFolder()};
  for (int place = 0; place < 2; place++) {
    if (place == 1) {
      if (mkdir(folders[1].c_str(), 0700) != 0 && errno != EEXIST) return "";
      // Only a folder of the door's user that no one else may enter.
      struct stat info;
      if (lstat(folders[1].c_str(), &info) != 0) return "";
      if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
        errno = EACCES;
        return "";
      }
      names[1] = folders[1] + "/" + RunJournalPrefix(path, base) + OwnSuffix(".journal");
    }
    const std::string& name = names[place];
    unlink(name.c_str());
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (place == 0 && Refused(errno)) continue;
      return "";
    }
    bool ok = WritePieces(fd, text) && fsync(fd) == 0;
    int saved = errno;
    ok = close(fd) == 0 && ok;
    if (!ok) {
      errno = saved;
      RemoveQuietly(name);
      return "";
    }
    SyncFolder(folders[place]);
    Step();
    return name;
  }
  return "";
}

Outcome ReplaceInPlace(const std::string& path, const std::string& bytes, const struct stat& old) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Outcome::Failed;
  std::string oldBytes;
  if (!ReadFd(fd, oldBytes)) {
    int saved = errno;
    close(fd);
    errno = saved;
    return Outcome::Failed;
  }
  std::string journal = WriteJournal(path, JournalText(path, old, oldBytes, bytes));
  if (journal.empty()) {
    int saved = errno;
    close(fd);
    errno = saved;
    return Outcome::Failed;  // the file untouched
  }
  if (!RewriteFd(fd, bytes)) {
    int saved = errno;
    // Put the old bytes back; if even that fails, the journal stays for
    // the next start to finish.
    if (RewriteFd(fd, oldBytes)) unlink(journal.c_str());
    close(fd);
    errno = saved;
    return Outcome::Failed;
  }
  close(fd);
  Step();
  unlink(journal.c_str());
  return Outcome::Done;
}

// True when every byte of now is the old or the new byte at its place and
// its length lies between theirs: a rewrite cut short.
bool TornBetween(const std::string& now, const std::string& oldBytes, const std::string& newBytes) {
  size_t shortest = std::min(oldBytes.size(), newBytes.size());
  size_t longest = std::max(oldBytes.size(), newBytes.size());
  if (now.size() < shortest || now.size() > longest) return false;
  for (size_t i = 0; i < now.size(); i++) {
    bool isNew = i < newBytes.size() && now[i] == newBytes[i];
    bool isOld = i < oldBytes.size() && now[i] == oldBytes[i];
    if (!isNew && !isOld) return false;
  }
  return true;
}

// Finishes the rewrite the journal describes, where the file shows it was
// cut short. False only when the journal must stay (the rewrite failed).
bool FinishFromJournal(const std::string& journal, const std::string& path) {
  std::string text, journalPath, oldBytes, newBytes;
  dev_t dev;
  ino_t ino;
  if (!FileReadBytes(journal, text) || !ParseJournal(text, journalPath, dev, ino, oldBytes, newBytes)) return true;
  if (journalPath != path) return true;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  struct stat now;
  std::string nowBytes;
  bool ok = true;
  if (fstat(fd, &now) == 0 && now.st_dev == dev && now.st_ino == ino && ReadFd(fd, nowBytes) &&
      nowBytes != newBytes && nowBytes != oldBytes && TornBetween(nowBytes, oldBytes, newBytes))
    ok = RewriteFd(fd, newBytes);
  close(fd);
  return ok;
}

// The writer of a leftover, from the part of its name after the drop
// file's: "<program>-<pid>.tmp" or "<program>-<pid>.journal".
bool ParseLeftover(const std::string& rest, std::string& program, pid_t& pid, bool& journal) {
  const std::string tmp = ".tmp", jnl = ".journal";
  std::string stem;
  if (rest.size() > jnl.size() && rest.compare(rest.size() - jnl.size(), jnl.size(), jnl) == 0) {
    journal = true;
    stem = rest.substr(0, rest.size() - jnl.size());
  } else if (rest.size() > tmp.size() && rest.compare(rest.size() - tmp.size(), tmp.size(), tmp) == 0) {
    journal = false;
    stem = rest.substr(0, rest.size() - tmp.size());
  } else {
    return false;
  }
  size_t dash = stem.rfind('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == stem.size()) return false;
  program = stem.substr(0, dash);
  if (program.find('.') != std::string::npos) return false;  // another drop file's
  std::string digits = stem.substr(dash + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return false;
  pid = pid_t(atol(digits.c_str()));
  return pid > 0;
}

// Whether the program of that name still runs under that pid. Our own pid
// at start-up is an earlier process's; a pid taken since by another
// program shows its own name.
bool StillRunning(const std::string& program, pid_t pid) {
  if (pid == getpid()) return false;
  if (kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::string comm;
  if (!FileReadBytes("/proc/" + std::to_string(pid) + "/comm", comm)) return true;
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return NameForFiles(comm) == program;
}

// Handles the leftovers in one folder whose names begin with prefix.
void SweepFolder(const std::string& folder, const std::string& prefix, const std::string& path) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) {
    std::string program;
    pid_t pid = 0;
    bool journal = false;
    if (!ParseLeftover(name.substr(prefix.size()), program, pid, journal) || StillRunning(program, pid)) continue;
    std::string full = folder + "/" + name;
    if (journal && !FinishFromJournal(full, path)) continue;
    unlink(full.c_str());
  }
}

std::string RealPath(const std::string& name) {
  // A drop file that is a link (a node folder pointing at the board's
  // file) stays a link: the file it names is the one written. The name
  // as written first: where it resolves, DosPathName gives it too.
  char target[PATH_MAX];
  std::string written = DosNameAsWritten(name);
  if (realpath(written.c_str(), target) != nullptr) return target;
  std::string path = DosPathNameSearched(name);
  if (path != written && realpath(path.c_str(), target) != nullptr) path = target;
  return path;
}
}  // namespace

bool FileReplace(const std::string& name, const std::string& bytes) {
  std::string path = RealPath(name);
  struct stat old;
  if (stat(path.c_str(), &old) != 0) {
    if (errno != ENOENT) return false;
    return ReplaceByRename(path, bytes, nullptr) == Outcome::Done;
  }
  if (!S_ISREG(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // The file itself must be writable, not only its folder.
  if (!FileMayWrite(path)) return false;
  Outcome outcome = ReplaceByRename(path, bytes, &old);
  if (outcome == Outcome::CannotKeep) outcome = ReplaceInPlace(path, bytes, old);
  return outcome == Outcome::Done;
}

bool FileMayWrite(const std::string& name) {
  // The name as written first: where it is found, DosPathName gives it too.
  std::string written = DosNameAsWritten(name);
  if (faccessat(AT_FDCWD, written.c_str(), W_OK, AT_EACCESS) == 0) return true;
  int error = errno;  // a write-back reports it
  std::string path = DosPathNameSearched(name);
  if (path != written) return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  errno = error;
  return false;
}

void FileFinishEarlierReplaces(const std::string& name) {
  std::string path = RealPath(name);
  std::string folder, base;
  SplitPath(path, folder, base);
  SweepFolder(folder, "." + base + ".", path);
  struct stat info;
  std::string run = RunFolder();
  if (lstat(run.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid())
    SweepFolder(run, RunJournalPrefix(path, base), path);
}

void SetRunFolderForTests(const std::string& folder) { runFolderForTests = folder; }

void SetFileReplaceStepHookForTests(void (*hook)()) { stepHook = hook; }
