/*
 * Decides which kind of line and which path serve a port number, and waits on several open lines
 * with a single poll. A kind set for tests wins over an attached one, and that over the tty kind,
 * while the path looks at the attachment alone. The lookups read the table as it stands, so a port
 * has to be attached before it is looked up for opening.
 */
#include "platform/serial_device.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "platform/wait.h"

namespace {
const SerialDeviceKind* testKind = nullptr;
constexpr int MaxWaitDevices = 4;
constexpr int Ports = 16;

struct Attached {
  const SerialDeviceKind* kind = nullptr;
  std::string path;
};
// Indexed by the port number itself, 1 to 16; entry 0 stays unused.
Attached attached[Ports + 1];

bool InRange(int port) { return port >= 1 && port <= Ports; }
}  // namespace

const SerialDeviceKind* SerialDeviceKindForPort(int port) {
  if (testKind) return testKind;
  if (InRange(port) && attached[port].kind) return attached[port].kind;
  return SerialTtyKind();
}

// A null kind detaches the port and clears its path, so that both lookups fall back to their
// defaults.
void SerialAttachPort(int port, const SerialDeviceKind* kind, const std::string& path) {
  if (!InRange(port)) return;
  attached[port].kind = kind;
  attached[port].path = kind ? path : std::string();
}

bool SerialPortAttached(int port) { return InRange(port) && attached[port].kind != nullptr; }

bool DescriptorIsSocket(int fd) {
  struct stat info;
  return fd >= 0 && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Port 1 gives the value of COM1 when that is set and not empty, else /dev/ttyS0.
std::string SerialDevicePathForPort(int port) {
  if (InRange(port) && attached[port].kind) return attached[port].path;
  std::string name = "COM" + std::to_string(port);
  const char* named = getenv(name.c_str());
  if (named && *named) return named;
  return "/dev/ttyS" + std::to_string(port - 1);
}

void SerialUseKindForTests(const SerialDeviceKind* kind) { testKind = kind; }

namespace {
std::string openFailure;
}  // namespace

void SerialSetOpenFailure(const std::string& why) { openFailure = why; }
std::string SerialOpenFailure() { return openFailure; }

// Returns what poll returns. The bits in found are filled in only when that is above 0; otherwise
// they stay cleared.
int SerialDeviceWait(SerialDevice* const devices[], const bool wantRead[], const bool wantWrite[], int count,
                     int wakeFd, int timeoutMs, int found[]) {
  // Up to three descriptors for each device and one for the wake: 13 entries at most.
  struct pollfd fds[3 * MaxWaitDevices + 1];
  int slot[MaxWaitDevices];       // index of the device's data descriptor in fds, or -1
  int outSlot[MaxWaitDevices];    // index of its output descriptor, or -1
  int changeSlot[MaxWaitDevices];  // index of its modem-change descriptor, or -1
  int used = 0;
  if (count > MaxWaitDevices) count = MaxWaitDevices;
  for (int i = 0; i < count; i++) {
    found[i] = 0;
    slot[i] = changeSlot[i] = outSlot[i] = -1;
    SerialDevice* device = devices[i];
    bool ownOut = device->outFd >= 0 && device->outFd != device->fd;
    if (device->fd >= 0) {
      slot[i] = used;
      // POLLRDHUP: a socket whose far end shut its side down. POLLHUP and
      // POLLERR come whatever is asked for.
      short events = static_cast<short>(POLLRDHUP | (wantRead[i] ? POLLIN : 0) | (wantWrite[i] && !ownOut ? POLLOUT : 0));
      fds[used++] = {device->fd, events, 0};
    }
    // Listed only while output waits, since poll reports errors on a listed descriptor whatever
    // was asked for.
    if (ownOut && wantWrite[i]) {
      outSlot[i] = used;
      fds[used++] = {device->outFd, POLLOUT, 0};
    }
    if (device->changeFd >= 0) {
      changeSlot[i] = used;
      fds[used++] = {device->changeFd, POLLIN, 0};
    }
    // A device whose modem lines change without telling anyone is looked
    // at again after its interval, as the PC's timer tick did.
    if (device->modemPollMs >= 0 && (timeoutMs < 0 || device->modemPollMs < timeoutMs))
      timeoutMs = device->modemPollMs;
  }
  int wakeSlot = -1;
  if (wakeFd >= 0) {
    wakeSlot = used;
    fds[used++] = {wakeFd, POLLIN, 0};
  }
  // The timeout is now the shortest of the caller's limit and the devices' intervals: -1 from the
  // caller with intervals of 50 and 20 waits 20 ms. A result of 0 can therefore come before the
  // caller's own limit.
  int result = poll(fds, used, timeoutMs);
  if (result <= 0) return result;  // timeout, or EINTR: the caller looks again
  for (int i = 0; i < count; i++) {
    if (slot[i] >= 0) {
      short revents = fds[slot[i]].revents;
      if (revents & POLLIN) found[i] |= SerialReadable;
      if (revents & POLLOUT) found[i] |= SerialWritable;
      // The bits add up, so a line can be readable and hung up at once.
      if (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) found[i] |= SerialHungUp;
    }
    if (outSlot[i] >= 0) {
      short revents = fds[outSlot[i]].revents;
      if (revents & POLLOUT) found[i] |= SerialWritable;
      if (revents & (POLLHUP | POLLERR | POLLNVAL)) found[i] |= SerialHungUp;
    }
    if (changeSlot[i] >= 0 && (fds[changeSlot[i]].revents & POLLIN)) {
      // Emptied here, or the next poll would return at once for the same change.
      WaitDrainFd(devices[i]->changeFd);
      found[i] |= SerialModemChanged;
    }
  }
  // A wake sets no bit in found: the result can be above 0 with every entry 0.
  if (wakeSlot >= 0 && (fds[wakeSlot].revents & POLLIN)) WaitDrainFd(wakeFd);
  return result;
}
