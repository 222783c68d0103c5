#include "tests/support/failing_disk.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
// The folder (its real path, with a slash at the end) and the error; no
// error while no FailingDisk lives.
char failingFolder[PATH_MAX + 2];
int failingError = 0;

bool InFailingFolder(int fd) {
  char link[64], target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, target, PATH_MAX);
  if (length <= 0) return false;
  target[length] = 0;
  return std::strncmp(target, failingFolder, std::strlen(failingFolder)) == 0;
}
}  // namespace

FailingDisk::FailingDisk(const std::string& folder, int error) {
  char real[PATH_MAX + 1];
  if (realpath(folder.c_str(), real) == nullptr) std::snprintf(real, sizeof real, "%s", folder.c_str());
  std::snprintf(failingFolder, sizeof failingFolder, "%s/", real);
  failingError = error;
}

FailingDisk::~FailingDisk() { failingError = 0; }

// Takes the place of the C library's write() in the test programs that link
// this file: the door's own code reaches the disk through it.
extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (failingError != 0 && InFailingFolder(fd)) {
    errno = failingError;
    return -1;
  }
  return syscall(SYS_write, fd, bytes, count);
}
