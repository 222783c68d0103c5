#include "platform/wait.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"

namespace {
constexpr int MaxSources = 8;
int sources[MaxSources];
int sourceCount = 0;
void (*fakeHook)() = nullptr;
void (*beforeHook)() = nullptr;
long (*fakeNextEvent)() = nullptr;
constexpr int MaxServices = 4;
constexpr int ServiceRoom = 64;  // descriptors all services may add together
const WaitService* services[MaxServices];
int serviceCount = 0;

}  // namespace

void WaitAddSource(int fd) {
  for (int i = 0; i < sourceCount; i++)
    if (sources[i] == fd) return;
  if (fd >= 0 && sourceCount < MaxSources) sources[sourceCount++] = fd;
}

void WaitRemoveSource(int fd) {
  for (int i = 0; i < sourceCount; i++) {
    if (sources[i] == fd) {
      sources[i] = sources[--sourceCount];
      return;
    }
  }
}

void WaitAddService(const WaitService* service) {
  for (int i = 0; i < serviceCount; i++)
    if (services[i] == service) return;
  if (serviceCount < MaxServices) services[serviceCount++] = service;
}

void WaitRemoveService(const WaitService* service) {
  for (int i = 0; i < serviceCount; i++) {
    if (services[i] == service) {
      services[i] = services[--serviceCount];
      return;
    }
  }
}

void WaitSetFakeHook(void (*hook)()) { fakeHook = hook; }
void WaitSetFakeNextEvent(long (*msUntilNext)()) { fakeNextEvent = msUntilNext; }

void WaitSetBeforeHook(void (*hook)()) { beforeHook = hook; }

void WaitForEvent(int timeoutMs) {
  if (beforeHook) beforeHook();
  if (ClockIsFake()) {
    long step = timeoutMs;
    long untilEvent = fakeNextEvent ? fakeNextEvent() : -1;
    if (untilEvent >= 0 && (step < 0 || untilEvent < step)) step = untilEvent;
    ClockAdvanceFakeMs(step > 0 ? step : 1);
    if (fakeHook) fakeHook();
    return;
  }
  ConsoleRefresh();
  struct pollfd fds[MaxSources + 1 + ServiceRoom];
  int count = 0;
  for (int i = 0; i < sourceCount; i++) fds[count++] = {sources[i], POLLIN, 0};
  int keyboard = ConsoleKeyboardFd();
  if (keyboard >= 0) fds[count++] = {keyboard, POLLIN, 0};
  int serviceStart[MaxServices], serviceCountOf[MaxServices];
  const WaitService* waiting[MaxServices];
  int waitingCount = 0;
  // A service that a prepare adds (the serial pump, starting, opens the
  // watchers' socket) takes part in this wait already.
  for (int i = 0; i < serviceCount; i++) {
    waiting[i] = services[i];  // a handler may add or remove services
    serviceStart[i] = count;
    serviceCountOf[i] = waiting[i]->prepare(fds + count, MaxSources + 1 + ServiceRoom - count, timeoutMs);
    count += serviceCountOf[i];
    waitingCount = i + 1;
  }
  int result = poll(fds, count, timeoutMs);
  if (result <= 0)
    for (int i = 0; i < count; i++) fds[i].revents = 0;
  for (int i = 0; i < waitingCount; i++) waiting[i]->handle(fds + serviceStart[i], serviceCountOf[i]);
  if (result <= 0) return;  // timeout, or EINTR from a signal: an event too
  // Sources are wake-up descriptors that mean only "look again": drain them,
  // so that the next wait blocks until something new happens. Callers always
  // look at the state itself after a wait.
  for (int i = 0; i < sourceCount; i++)
    if (fds[i].revents & POLLIN) WaitDrainFd(fds[i].fd);
}

// A read that gives less than it asked for has taken all that waited: an
// eventfd gives its whole count in one read of 8 bytes, a pipe what it
// holds. Anything written after that makes the next wait return at once.
void WaitDrainFd(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) == static_cast<ssize_t>(sizeof buffer)) {
  }
}
