// The local keyboard, read without waiting, as DOS keys. The terminal's
// bytes are taken in as they come (a type-ahead buffer, as the BIOS keeps
// one) and decoded one key at a time through the key table of
// console_keys.cpp. Tests type on a fake keyboard that comes first.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_keys.h"
#include "platform/console_state.h"

namespace {
// The queues of keys are vectors, taken from the front: they hold a few
// keys at most, and a vector, unlike a deque, makes nothing at start-up.
std::vector<std::string> fakeKeys;
bool fakeKeysNew = false;
std::string typedAhead;  // the terminal's bytes not yet decoded
bool typedAheadNew = false;
int64_t lastByteMs = 0;
// Beyond this the typed-ahead bytes are dropped, as a full BIOS buffer
// drops keys: a sysop leaning on a key while the door waits loses some.
constexpr size_t TypeAheadLimit = 512;
int readyPipe[2] = {-1, -1};
std::vector<std::string> watcherKeys;
bool watcherKeysNew = false;
constexpr size_t WatcherKeyLimit = 256;

bool KeyboardReadable(int timeoutMs) {
  if (!ConsoleTerminalOn() || ConsoleState.keyboard < 0 || ConsoleState.keyboardGone) return false;
  struct pollfd fd = {ConsoleState.keyboard, POLLIN, 0};
  return poll(&fd, 1, timeoutMs) > 0;
}

// Takes in what the terminal has. A terminal that hung up gives end of
// file (or an error) at once, for ever; it is then read no more, so that
// waits do not wake for it again and again.
void TakeInBytes(int timeoutMs) {
  bool first = true;
  while (KeyboardReadable(first ? timeoutMs : 0)) {
    first = false;
    char buffer[256];
    ssize_t count = read(ConsoleState.keyboard, buffer, sizeof buffer);
    if (count <= 0) {
      ConsoleState.keyboardGone = true;
      return;
    }
    size_t room = TypeAheadLimit - typedAhead.size();
    typedAhead.append(buffer, size_t(count) < room ? size_t(count) : room);
    typedAheadNew = true;
    lastByteMs = ClockMonotonicMs();
  }
}

// A descriptor that is always readable: a wait returns at once for keys
// that are already in.
int ReadyDescriptor() {
  if (readyPipe[0] < 0 && pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    char byte = 1;
    ssize_t ignored = write(readyPipe[1], &byte, 1);
    (void)ignored;
  }
  return readyPipe[0];
}

std::string DecodeTypedAhead() {
  while (!typedAhead.empty()) {
    std::string key;
    size_t used = DecodeTerminalKey(typedAhead, false, key);
    while (used == 0) {
      // The start of a longer sequence: wait a little for its rest; a lone
      // Esc is the Esc key once that time has gone by.
      int64_t left = LoneEscapeMs - (ClockMonotonicMs() - lastByteMs);
      size_t before = typedAhead.size();
      if (left > 0) TakeInBytes(int(left));
      if (typedAhead.size() == before) {
        used = DecodeTerminalKey(typedAhead, true, key);
      } else {
        used = DecodeTerminalKey(typedAhead, false, key);
      }
    }
    typedAhead.erase(0, used);
    if (!key.empty()) return key;
  }
  return "";
}
}  // namespace

void ConsoleKeyboardForget() {
  typedAhead.clear();
  typedAheadNew = false;
}

std::string ConsoleReadKey() {
  if (!fakeKeys.empty()) {
    std::string key = fakeKeys.front();
    fakeKeys.erase(fakeKeys.begin());
    return key;
  }
  TakeInBytes(0);
  std::string key = DecodeTypedAhead();
  typedAheadNew = !typedAhead.empty();  // what was read needs no wake-up
  if (key.empty() && !watcherKeys.empty()) {
    key = watcherKeys.front();
    watcherKeys.erase(watcherKeys.begin());
  }
  return key;
}

// Called by every wait before it blocks. Keys that came in since the last
// wait end this one at once (a key typed just before the wait is not
// overlooked); keys already waiting then do not end further waits, so a
// wait that does not read the keyboard (Delay) blocks as it should.
// A hang-up found here is news too: it ends the wait, which would
// otherwise no longer look at the keyboard.
int ConsoleKeyboardFd() {
  bool goneBefore = ConsoleState.keyboardGone;
  TakeInBytes(0);
  if (typedAheadNew || fakeKeysNew || watcherKeysNew || (ConsoleState.keyboardGone && !goneBefore)) {
    typedAheadNew = fakeKeysNew = watcherKeysNew = false;
    return ReadyDescriptor();
  }
  if (!ConsoleTerminalOn() || ConsoleState.keyboard < 0 || ConsoleState.keyboardGone) return -1;
  return ConsoleState.keyboard;
}

void ConsoleQueueWatcherKey(const std::string& key) {
  if (watcherKeys.size() >= WatcherKeyLimit) return;
  watcherKeys.push_back(key);
  watcherKeysNew = true;
}

void ConsolePushKey(const std::string& key) {
  fakeKeys.push_back(key);
  fakeKeysNew = true;
}

void ConsoleClearFakeInput() {
  fakeKeys.clear();
  fakeKeysNew = false;
  watcherKeys.clear();
  watcherKeysNew = false;
  ConsoleClearFakeLines();
}
