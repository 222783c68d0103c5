/*
 * Plays the caller at the master end of a raw pseudo-terminal. Send and Receive poll the
 * non-blocking master, while Settings reads the line's state through the separate slave
 * descriptor. WaitUntil shares the same monotonic clock for its deadline.
 */
#include "support/serial/tests/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>

#include "platform/wait.h"
#include "tests/support/pseudo_terminal.h"

namespace {
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PtyLine::PtyLine() {
  if (!OpenRawPseudoTerminal(far, watch, path)) return;
  // Non-blocking, so a full or empty line sends Send and Receive back to poll instead of holding
  // them in write or read.
  fcntl(far, F_SETFL, fcntl(far, F_GETFL) | O_NONBLOCK);
}

PtyLine::~PtyLine() {
  if (far >= 0) close(far);
  if (watch >= 0) close(watch);
}

void PtyLine::NameAsPort(int port) const { setenv(("COM" + std::to_string(port)).c_str(), path.c_str(), 1); }

// Returns only once the line has taken the whole text; a partial write goes on from done.
void PtyLine::Send(const std::string& bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = write(far, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += put;
    } else {
      struct pollfd fd = {far, POLLOUT, 0};
      poll(&fd, 1, 1000);
    }
  }
}

std::string PtyLine::Receive(size_t count, int timeoutMs) const {
  std::string got;
  // One deadline for the whole call, so bytes that trickle in do not extend it.
  int64_t end = NowMs() + timeoutMs;
  while (got.size() < count) {
    int64_t left = end - NowMs();
    if (left <= 0) break;
    struct pollfd fd = {far, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char bytes[65536];
    ssize_t n = read(far, bytes, sizeof bytes);
    if (n > 0) got.append(bytes, n);
    // EAGAIN and EINTR only mean try again; other errors and an end of file return what came so
    // far.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
  }
  return got;
}

// The largest size_t is a count never reached, so the time limit ends the read.
std::string PtyLine::ReceiveFor(int timeoutMs) const { return Receive(static_cast<size_t>(-1), timeoutMs); }

void PtyLine::HangUp() {
  if (far >= 0) close(far);
  // Keeps the destructor from closing the descriptor number again.
  far = -1;
}

struct termios PtyLine::Settings() const {
  struct termios settings = {};
  tcgetattr(watch, &settings);
  return settings;
}

std::string SettingsText(const struct termios& s) {
  std::string text = "i" + std::to_string(s.c_iflag) + " o" + std::to_string(s.c_oflag) + " c" +
                     std::to_string(s.c_cflag) + " l" + std::to_string(s.c_lflag) + " in" +
                     std::to_string(cfgetispeed(&s)) + " out" + std::to_string(cfgetospeed(&s)) + " cc";
  for (int i = 0; i < NCCS; i++) text += " " + std::to_string(s.c_cc[i]);
  return text;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  int64_t end = NowMs() + timeoutMs;
  while (!condition()) {
    int64_t left = end - NowMs();
    // A last look, for a condition that came true during the final wait.
    if (left <= 0) return condition();
    // At most 100 ms a time, so a change that raises no event is still noticed.
    WaitForEvent(left < 100 ? static_cast<int>(left) : 100);
  }
  return true;
}
