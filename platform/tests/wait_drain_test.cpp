// Draining a wake-up descriptor: after the drain nothing is left to read,
// whatever the descriptor held, so that the next wait blocks until
// something new is written.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/wait.h"

TEST(WaitDrain, NothingIsLeftToReadAfterADrain) {
  struct Case {
    const char* what;
    bool eventfd;
    size_t bytes;  // written to a pipe, or the eventfd's count
  } cases[] = {
      {"an eventfd signalled once", true, 1},  {"an eventfd signalled many times", true, 1000},
      {"a pipe with one byte", false, 1},      {"a pipe with a multiple of the read size", false, 128},
      {"a pipe with 200 bytes", false, 200},   {"a pipe with 5000 bytes", false, 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2] = {-1, -1};
    if (c.eventfd) {
      fds[0] = fds[1] = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      uint64_t count = c.bytes;
      ASSERT_EQ(write(fds[1], &count, sizeof count), static_cast<ssize_t>(sizeof count));
    } else {
      ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
      std::string bytes(c.bytes, 'w');
      ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    WaitDrainFd(fds[0]);
    char left[64];
    errno = 0;
    EXPECT_EQ(read(fds[0], left, sizeof left), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(fds[0]);
    if (fds[1] != fds[0]) close(fds[1]);
  }
}
