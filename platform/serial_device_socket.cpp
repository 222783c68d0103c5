// The socket kind of serial line: a caller on a TCP or UNIX-domain stream
// socket, either inherited from the board ("fd:N") or connected to at open
// ("tcp:HOST:PORT", "unix:PATH").
//
// An inherited socket belongs to the board: the door never changes its
// blocking mode (every read and write passes MSG_DONTWAIT instead), never
// shuts it down, and at the end puts back the one option it sets (TCP
// no-delay, so that an echoed key goes out at once) and closes only its own
// descriptor. Writes pass MSG_NOSIGNAL, so that a caller who has gone
// gives EPIPE instead of SIGPIPE.
//
// A connection is made at once: the board listens before it starts the
// door and waits for it for a while (WWIV 20 seconds), so a refused one
// fails at once; one that is neither taken nor refused is given up after
// SerialConnectTimeoutMs.
//
// A socket has no modem lines: the carrier counts as on until a read gives
// end of file, the connection is reset, a write finds the pipe broken, or
// poll reports the far end hung up.
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/serial_device.h"

namespace {
struct SocketState {
  bool inherited = false;
  bool tcp = false;
  int savedFlags = 0;     // file status flags as found
  int savedNoDelay = -1;  // TCP_NODELAY as found; -1 not read
};

// A long send's writes: a socket takes each as a few large buffers and
// wakes its reader once for them, so a write of 64 KB costs both ends far
// less than eight of 8 KB.
constexpr long SocketBestWrite = 65536;

SocketState& StateOf(SerialDevice& device) { return *static_cast<SocketState*>(device.state); }

bool IsTcp(int fd) {
  struct sockaddr_storage address;
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return false;
  return address.ss_family == AF_INET || address.ss_family == AF_INET6;
}

bool IsStream(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

// Waits for a non-blocking connect to finish, up to the deadline.
bool FinishConnect(int fd, int64_t deadlineMs) {
  for (;;) {
    int64_t left = deadlineMs - ClockMonotonicMs();
    if (left <= 0) return false;
    struct pollfd wait = {fd, POLLOUT, 0};
    int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
  }
}

bool ConnectTo(int fd, const struct sockaddr* address, socklen_t length, int64_t deadlineMs) {
  if (connect(fd, address, length) == 0) return true;
  if (errno != EINPROGRESS && errno != EINTR) return false;
  return FinishConnect(fd, deadlineMs);
}

int ConnectUnix(const std::string& name, int64_t deadlineMs) {
  // The path is found as every file name is, whatever its letter case.
  std::string path = DosPathName(name);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (ConnectTo(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address, deadlineMs)) return fd;
  close(fd);
  return -1;
}

int ConnectTcp(const std::string& target, int64_t deadlineMs) {
  size_t colon = target.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = target.substr(0, colon), port = target.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) host = "127.0.0.1";
  struct addrinfo hints = {}, *found = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (struct addrinfo* at = found; at && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    if (!ConnectTo(fd, at->ai_addr, at->ai_addrlen, deadlineMs)) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

bool SocketOpen(SerialDevice& device, const std::string& path) {
  SocketState* state = new SocketState{};
  int fd = -1;
  int64_t deadline = ClockMonotonicMs() + SerialConnectTimeoutMs;
  if (path.compare(0, 3, "fd:") == 0) {
    char* end = nullptr;
    long number = strtol(path.c_str() + 3, &end, 10);
    if (end != path.c_str() + 3 && *end == '\0' && number >= 0 && number <= 65535 &&
        DescriptorIsSocket(static_cast<int>(number)) && IsStream(static_cast<int>(number))) {
      fd = static_cast<int>(number);
      state->inherited = true;
    }
  } else if (path.compare(0, 4, "tcp:") == 0) {
    fd = ConnectTcp(path.substr(4), deadline);
  } else if (path.compare(0, 5, "unix:") == 0) {
    fd = ConnectUnix(path.substr(5), deadline);
  }
  if (fd < 0) {
    delete state;
    return false;
  }
  state->savedFlags = fcntl(fd, F_GETFL);
  state->tcp = IsTcp(fd);
  device.path = path;
  device.fd = fd;
  device.outFd = -1;
  device.changeFd = -1;
  device.modemPollMs = -1;
  device.bestWrite = SocketBestWrite;
  device.state = state;
  return true;
}

// Rate and format mean nothing on a socket; the only setting is TCP's
// no-delay, so that each key echoed and each short line goes out at once.
bool SocketConfigure(SerialDevice& device, long, int, int, int) {
  SocketState& state = StateOf(device);
  if (!state.tcp) return true;
  int value = 0;
  socklen_t length = sizeof value;
  if (state.savedNoDelay < 0 && getsockopt(device.fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0)
    state.savedNoDelay = value;
  int on = 1;
  setsockopt(device.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

void SocketSetCtsFlow(SerialDevice&, bool) {}

bool LineGoneError(int error) { return error != EAGAIN && error != EWOULDBLOCK && error != EINTR; }

long SocketRead(SerialDevice& device, uint8_t* bytes, long count) {
  for (;;) {
    ssize_t got = recv(device.fd, bytes, static_cast<size_t>(count), MSG_DONTWAIT);
    if (got > 0) return got;
    if (got == 0) return -1;  // the far end closed
    if (errno == EINTR) continue;
    return LineGoneError(errno) ? -1 : 0;  // ECONNRESET, ENOTCONN, ...
  }
}

long SocketWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
                 long secondCount) {
  struct iovec pieces[2] = {{const_cast<uint8_t*>(first), static_cast<size_t>(firstCount)},
                            {const_cast<uint8_t*>(second), static_cast<size_t>(secondCount)}};
  struct msghdr message = {};
  message.msg_iov = pieces;
  message.msg_iovlen = secondCount > 0 ? 2 : 1;
  for (;;) {
    ssize_t put = sendmsg(device.fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (put >= 0) return put;
    if (errno == EINTR) continue;
    return LineGoneError(errno) ? -1 : 0;  // EPIPE, ECONNRESET, ...
  }
}

ModemRead SocketModemStatus(SerialDevice&, uint8_t&) { return ModemRead::NoModemLines; }
void SocketSetModemLine(SerialDevice&, uint8_t, bool) {}
bool SocketLineErrors(SerialDevice&, SerialLineErrors&) { return false; }
// An XOFF from the caller stops the pump's writes; nothing more to hold.
void SocketHoldOutput(SerialDevice&, bool) {}
// What the caller sent before the door started is kept: on a socket it is
// often the client's answer to the board's telnet negotiation.
void SocketFlushInput(SerialDevice&) {}

long SocketOutputQueued(SerialDevice& device) {
  // TCP: bytes not yet sent or not yet acknowledged. A UNIX-domain socket
  // counts what the far end has not read yet, which is not ours to wait for.
  if (!StateOf(device).tcp) return 0;
  int queued = 0;
  if (ioctl(device.fd, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

bool SocketHasFifo(SerialDevice&) { return false; }

void SocketRestore(SerialDevice& device) {
  if (device.fd < 0) return;
  SocketState& state = StateOf(device);
  if (state.inherited) {
    if (state.savedNoDelay >= 0)
      setsockopt(device.fd, IPPROTO_TCP, TCP_NODELAY, &state.savedNoDelay, sizeof state.savedNoDelay);
    if (state.savedFlags >= 0 && fcntl(device.fd, F_GETFL) != state.savedFlags) fcntl(device.fd, F_SETFL, state.savedFlags);
  }
  close(device.fd);  // the door's own descriptor only: never shut down
  device.fd = -1;
  delete &state;
  device.state = nullptr;
}

const SerialDeviceKind socketKind = {
    SocketOpen,         SocketConfigure,    SocketSetCtsFlow,  SocketRead,       SocketWrite,
    SocketModemStatus,  SocketSetModemLine, SocketLineErrors,  SocketHoldOutput, SocketFlushInput,
    SocketOutputQueued, SocketHasFifo,      SocketRestore,
    nullptr,  // a socket's close does not wait for its unsent bytes
    true,
};
}  // namespace

const SerialDeviceKind* SerialSocketKind() { return &socketKind; }
