// A disk that fails: while a FailingDisk lives, every write() to a file in
// its folder fails with the given errno (EIO for a disk that reports an
// I/O error, ENOSPC for a full one), as the kernel reports a failing
// device. Writes anywhere else go through unchanged.
#pragma once
#include <string>

struct FailingDisk {
  FailingDisk(const std::string& folder, int error);
  ~FailingDisk();
  FailingDisk(const FailingDisk&) = delete;
  FailingDisk& operator=(const FailingDisk&) = delete;
};
