// The socket kind of line: an inherited descriptor (a socketpair, as a
// board's UNIX-domain relay, and a loopback TCP connection) and the
// connections it makes itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/serial_device.h"
#include "tests/support/test_support.h"

namespace {
// A loopback TCP listener on a free port.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 4);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() { close(fd); }
};

// A loopback TCP pair: the door's end and the caller's.
void TcpPair(int& door, int& caller) {
  Listener listener;
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(listener.port));
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  door = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(door, 0);
}

// The door's end and the caller's end of a connected socket: TCP on the
// loopback address, or a UNIX-domain pair.
void SocketPair(bool tcp, int& door, int& caller) {
  if (tcp) {
    TcpPair(door, caller);
    return;
  }
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  door = pair[0];
  caller = pair[1];
}

long ReadWithin(SerialDevice& device, uint8_t* bytes, long count) {
  for (int i = 0; i < 200; i++) {
    long got = device.kind->read(device, bytes, count);
    if (got != 0) return got;
    struct pollfd wait = {device.fd, POLLIN | POLLRDHUP, 0};
    poll(&wait, 1, 10);
  }
  return 0;
}

int NoDelay(int fd) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length);
  return value;
}

// Both ways through an open device, then the caller's hang-up.
void Exchange(SerialDevice& device, int caller) {
  const uint8_t out[] = {'h', 'i', 0xFF, 0};
  EXPECT_EQ(device.kind->write(device, out, 2, out + 2, 2), 4);
  char got[8] = {};
  ASSERT_EQ(recv(caller, got, sizeof got, 0), 4);
  EXPECT_EQ(std::string(got, 4), std::string("hi\xFF\0", 4));
  ASSERT_EQ(send(caller, "\r\0", 2, 0), 2);
  uint8_t in[8];
  EXPECT_EQ(ReadWithin(device, in, sizeof in), 2);
  EXPECT_EQ(in[0], '\r');
  EXPECT_EQ(in[1], 0);
  uint8_t status = 0;
  EXPECT_EQ(device.kind->modemStatus(device, status), ModemRead::NoModemLines);
}
}  // namespace

TEST(SocketLine, AnInheritedDescriptorIsLeftAsTheBoardGaveIt) {
  struct Case {
    const char* name;
    bool tcp;
    bool nonBlocking;  // how the board handed it over
  };
  const Case cases[] = {{"unix", false, false}, {"tcp", true, false}, {"tcp non-blocking", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int door = -1, caller = -1;
    SocketPair(c.tcp, door, caller);
    if (c.nonBlocking) fcntl(door, F_SETFL, fcntl(door, F_GETFL) | O_NONBLOCK);
    int flagsBefore = fcntl(door, F_GETFL);
    int noDelayBefore = c.tcp ? NoDelay(door) : -1;
    // The board keeps its own copy; the door's is closed at the end.
    int boardCopy = dup(door);

    SerialDevice device;
    device.kind = SerialSocketKind();
    ASSERT_TRUE(device.kind->open(device, "fd:" + std::to_string(door)));
    ASSERT_TRUE(device.kind->configure(device, 38400, 0, 1, 8));
    EXPECT_EQ(device.bestWrite, 65536) << "a long send may offer a socket large writes";
    if (c.tcp) {
      EXPECT_EQ(NoDelay(door), 1);
    }
    EXPECT_EQ(fcntl(door, F_GETFL), flagsBefore) << "the blocking mode is never changed";
    Exchange(device, caller);
    device.kind->restore(device);

    EXPECT_EQ(fcntl(door, F_GETFD), -1) << "the door's descriptor is closed";
    EXPECT_EQ(fcntl(boardCopy, F_GETFL), flagsBefore);
    if (c.tcp) {
      EXPECT_EQ(NoDelay(boardCopy), noDelayBefore);
    }
    // Not shut down: the board can still talk to its caller.
    ASSERT_EQ(send(boardCopy, "ok", 2, MSG_NOSIGNAL), 2);
    char back[2];
    EXPECT_EQ(recv(caller, back, 2, 0), 2);
    close(boardCopy);
    close(caller);
  }
}

TEST(SocketLine, TheCallersHangUpIsTheLineGoneAndNeverASignal) {
  // Without MSG_NOSIGNAL the write after the hang-up would kill the test.
  struct sigaction before;
  sigaction(SIGPIPE, nullptr, &before);
  ASSERT_EQ(before.sa_handler, SIG_DFL);
  for (bool writeFirst : {false, true}) {
    SCOPED_TRACE(writeFirst ? "write" : "read");
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    SerialDevice device;
    device.kind = SerialSocketKind();
    ASSERT_TRUE(device.kind->open(device, "fd:" + std::to_string(pair[0])));
    uint8_t bytes[16];
    EXPECT_EQ(device.kind->read(device, bytes, sizeof bytes), 0) << "nothing waits yet";
    close(pair[1]);
    if (writeFirst) {
      const uint8_t out[] = "x";
      EXPECT_EQ(device.kind->write(device, out, 1, out, 0), -1);
    } else {
      EXPECT_EQ(device.kind->read(device, bytes, sizeof bytes), -1);
    }
    device.kind->restore(device);
  }
}

TEST(SocketLine, WhatIsNotAnOpenStreamSocketDoesNotOpen) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int datagram = socket(AF_UNIX, SOCK_DGRAM, 0);
  Listener refusing;  // bound, then closed: nobody listens on its port
  int closedPort = refusing.port;
  close(refusing.fd);
  refusing.fd = -1;
  const std::string paths[] = {
      "fd:" + std::to_string(pipeFds[0]), "fd:999", "fd:", "fd:-1", "fd:4x",
      "fd:" + std::to_string(datagram), "tcp:127.0.0.1:" + std::to_string(closedPort), "tcp:nohost",
      "unix:/nonexistent/door.sock", "serial",
  };
  for (const std::string& path : paths) {
    SerialDevice device;
    device.kind = SerialSocketKind();
    EXPECT_FALSE(device.kind->open(device, path)) << path;
    EXPECT_EQ(device.fd, -1) << path;
  }
  EXPECT_NE(fcntl(pipeFds[0], F_GETFD), -1) << "a descriptor that is not taken is not closed";
  close(pipeFds[0]);
  close(pipeFds[1]);
  close(datagram);
}

TEST(SocketLine, ConnectsToATcpPortOrAUnixSocketWhateverTheCaseOfItsPath) {
  Listener listener;
  std::string folder = MakeTempFolder();
  std::string socketPath = folder + "/Node1.sock";
  int unixListener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(unixListener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(unixListener, 4), 0);

  std::string upper = socketPath;
  for (size_t i = folder.size(); i < upper.size(); i++) upper[i] = char(toupper(static_cast<unsigned char>(upper[i])));
  struct Case {
    std::string path;
    int listenFd;
  };
  const Case cases[] = {
      {"tcp:127.0.0.1:" + std::to_string(listener.port), listener.fd},
      {"tcp::" + std::to_string(listener.port), listener.fd},
      {"tcp:LOCALHOST:" + std::to_string(listener.port), listener.fd},
      {"unix:" + upper, unixListener},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SerialDevice device;
    device.kind = SerialSocketKind();
    ASSERT_TRUE(device.kind->open(device, c.path));
    ASSERT_TRUE(device.kind->configure(device, 38400, 0, 1, 8));
    int caller = accept4(c.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(caller, 0);
    Exchange(device, caller);
    device.kind->restore(device);
    // A connection the door made is closed: the caller's end reads its end.
    char byte;
    EXPECT_EQ(recv(caller, &byte, 1, 0), 0);
    close(caller);
  }
  close(unixListener);
  unlink(socketPath.c_str());
  rmdir(folder.c_str());
}

// A line that fills takes part of a write, then nothing (EAGAIN), and what
// it counted as taken is exactly what reaches the caller: the driver
// queues the rest after those bytes and nothing else. The bytes are handed
// over in two pieces, as the driver hands over a ring that wraps.
TEST(SocketLine, AFullLineTakesWhatItHasRoomForAndNotAByteMore) {
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "unix");
    int door = -1, caller = -1;
    SocketPair(tcp, door, caller);
    int small = 4096;
    setsockopt(door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    SerialDevice device;
    device.kind = SerialSocketKind();
    ASSERT_TRUE(device.kind->open(device, "fd:" + std::to_string(door)));
    std::string text(4 << 20, '\0');
    for (size_t i = 0; i < text.size(); i++) text[i] = static_cast<char>(i * 7 + i / 251);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    long taken = 0, writes = 0, last = 1;
    while (last > 0 && taken < static_cast<long>(text.size()) && writes < 100000) {
      long firstCount = std::min(1000L, static_cast<long>(text.size()) - taken);
      last = device.kind->write(device, bytes + taken, firstCount, bytes + taken + firstCount,
                                static_cast<long>(text.size()) - taken - firstCount);
      ASSERT_GE(last, 0);
      taken += last;
      writes++;
    }
    EXPECT_EQ(last, 0) << "the line filled and took nothing more";
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, static_cast<long>(text.size()));
    std::string got;
    char buffer[65536];
    while (static_cast<long>(got.size()) < taken) {
      ssize_t n = recv(caller, buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0);
      got.append(buffer, static_cast<size_t>(n));
    }
    struct pollfd more = {caller, POLLIN, 0};
    EXPECT_EQ(poll(&more, 1, 100), 0) << "no byte beyond those taken";
    EXPECT_TRUE(got == text.substr(0, static_cast<size_t>(taken)));
    device.kind->restore(device);
    close(caller);
  }
}
