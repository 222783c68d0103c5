// Every wait of the door blocks here: in poll() on the keyboard, the serial
// pump's wake-up descriptor and the signal pipe, with a timeout, so that a
// waiting door uses no processor time. The console is redrawn before
// blocking.
#pragma once
#include <poll.h>

// Adds or removes a descriptor whose readability ends a wait early. Sources
// are non-blocking wake-up descriptors (pipes, eventfds); a wait drains them.
void WaitAddSource(int fd);
void WaitRemoveSource(int fd);

// A service that waits with the door (the watchers' sockets): before a wait
// blocks, prepare adds up to `room` descriptors with the events it wants
// and may shorten the timeout, a negative one being none (it gives how
// many it added); once poll()
// is back, handle is given the same entries with their results (none set
// after a time-out or a signal). Services run in real waits only.
struct WaitService {
  int (*prepare)(struct pollfd* fds, int room, int& timeoutMs);
  void (*handle)(const struct pollfd* fds, int count);
};
void WaitAddService(const WaitService* service);
void WaitRemoveService(const WaitService* service);

// Runs at the start of every wait, the fake ones too, before the console
// is redrawn: the door library sends the caller what it holds back, so
// that nothing waits with the door. nullptr removes it.
void WaitSetBeforeHook(void (*hook)());

// Blocks until a source is readable, a signal arrives, or timeoutMs passes
// (a negative timeout: no time limit). Returns early too when a source was
// already readable. With the fake clock (clock.h) it does not block but
// advances the fake clock by timeoutMs (at least one millisecond).
void WaitForEvent(int timeoutMs);

// Tests: with the fake clock, every wait calls this hook after it has moved
// the clock on, so that a test can type keys at a moment of fake time.
// nullptr removes it.
void WaitSetFakeHook(void (*hook)());
// Tests: the milliseconds of fake time until the test's next event (a key
// it types at a given moment), or a negative number for none. A wait with
// the fake clock then moves the clock on only that far, as a real key would
// end a real wait. nullptr removes it.
void WaitSetFakeNextEvent(long (*msUntilNext)());

// Descriptors that wait sources read to drain their wake-ups.
void WaitDrainFd(int fd);
