// The watchers' socket of the door, served from WaitForEvent through a
// WaitService and from VideoChanged. Nothing here ever blocks: the
// listening socket and every connection are non-blocking, and a screen
// that cannot be written whole waits in its connection's own buffer.
#include "platform/watch_service.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/run_folder.h"
#include "platform/video.h"
#include "platform/wait.h"

namespace {
constexpr int MaxClients = 32;
constexpr int UpdateIntervalMs = 34;  // at most 30 screens a second
constexpr int WholeMessageMs = 2000;  // a client's Hello, or the rest of a message, is due by then
constexpr int AcceptsPerWake = 64;
const std::string ShellKey = std::string{'\0', 63};  // F5

struct Client {
  int fd = -1;
  WatchClientState state;
  int64_t connectedMs = 0;
  int64_t partialSinceMs = -1;  // an unfinished message began then
  std::string out;              // what is still to be written of one message
  size_t outSent = 0;
  bool screenDue = false;
  int64_t lastScreenMs = 0;
  bool closeWhenSent = false;  // a Welcome for a list: then the connection ends
};

Client clients[MaxClients];
int listenFd = -1;
std::string folder;
bool folderUsable = false;
std::string socketPath;
ino_t socketInode = 0;
int doorNode = 0;
int64_t startedAt = 0;
void (*describer)(WatchWelcomeMessage&) = nullptr;
int preparedClient[MaxClients + 1];  // the client of each prepared entry after the listener
int preparedCount = 0;

void Report(const std::string& problem) {
  std::string line = problem + " The door runs without watchers.\n";
  ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  (void)ignored;
}

void Drop(Client& c) {
  if (c.fd >= 0) close(c.fd);
  c = Client{};
}

std::string ScreenMessage() {
  WatchScreenMessage screen;
  memcpy(screen.cells, VideoMemory(), WatchScreenCellBytes);
  int page = 0, row = 0, column = 0;
  VideoGetCursor(page, row, column);
  bool inside = page == 0 && row >= 0 && row < VideoRows && column >= 0 && column < VideoColumns;
  screen.cursorRow = uint8_t(inside ? row : 0);
  screen.cursorColumn = uint8_t(inside ? column : 0);
  screen.cursorShown = inside && VideoCursorVisible();
  return WatchEncodeScreen(screen);
}

// Writes what the connection has pending, then a due screen when its time
// has come. False when the connection is gone.
bool Flush(Client& c, int64_t now) {
  for (;;) {
    if (c.outSent == c.out.size()) {
      c.out.clear();
      c.outSent = 0;
      if (c.closeWhenSent) return false;
      if (!c.screenDue || now - c.lastScreenMs < UpdateIntervalMs) return true;
      c.out = ScreenMessage();
      c.screenDue = false;
      c.lastScreenMs = now;
    }
    ssize_t n = send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c.outSent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void Greet(Client& c) {
  WatchWelcomeMessage welcome;
  welcome.node = uint16_t(doorNode);
  welcome.pid = uint32_t(getpid());
  welcome.startedAt = startedAt;
  if (describer) describer(welcome);
  welcome.version = WatchVersion;
  c.out = WatchEncodeWelcome(welcome);
  c.outSent = 0;
  // A list asks once; a watcher of another version hears ours and goes.
  c.closeWhenSent = !c.state.watching || !c.state.versionMatches;
  c.screenDue = !c.closeWhenSent;
  c.lastScreenMs = -UpdateIntervalMs;  // the first screen goes at once
}

void ReadFrom(Client& c, int64_t now) {
  for (int reads = 0; reads < 16; reads++) {
    char buffer[4096];
    ssize_t n = read(c.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      Drop(c);
      return;
    }
    bool wasGreeted = c.state.greeted;
    if (!WatchServiceTakeBytes(c.state, std::string_view(buffer, size_t(n)))) {
      Drop(c);
      return;
    }
    if (!wasGreeted && c.state.greeted) {
      Greet(c);
      if (!Flush(c, now)) {
        Drop(c);
        return;
      }
    }
  }
  if (c.state.reader.buffer.empty()) {
    c.partialSinceMs = -1;
  } else if (c.partialSinceMs < 0) {
    c.partialSinceMs = now;
  }
}

// When the client must have sent a whole message, or -1.
int64_t MessageDueMs(const Client& c) {
  if (!c.state.greeted) return c.connectedMs + WholeMessageMs;
  if (c.partialSinceMs >= 0) return c.partialSinceMs + WholeMessageMs;
  return -1;
}

// Only the same user, or root, is served; others are closed before
// anything they sent is read.
bool PeerAllowed(int fd) {
  struct ucred peer;
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

void AcceptClients(int64_t now) {
  for (int i = 0; i < AcceptsPerWake; i++) {
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    Client* slot = nullptr;
    for (Client& c : clients)
      if (c.fd < 0) {
        slot = &c;
        break;
      }
    if (slot == nullptr || !PeerAllowed(fd)) {
      close(fd);
      continue;
    }
    *slot = Client{};
    slot->fd = fd;
    slot->connectedMs = now;
  }
}

int Prepare(struct pollfd* fds, int room, int& timeoutMs) {
  preparedCount = 0;
  if (listenFd < 0 || room < 1) return 0;
  fds[0] = {listenFd, POLLIN, 0};
  int count = 1;
  int64_t now = ClockMonotonicMs();
  for (int i = 0; i < MaxClients && count < room; i++) {
    Client& c = clients[i];
    if (c.fd < 0) continue;
    bool pending = c.outSent < c.out.size();
    fds[count++] = {c.fd, short(POLLIN | (pending ? POLLOUT : 0)), 0};
    preparedClient[preparedCount++] = i;
    int64_t due = MessageDueMs(c);
    if (!pending && c.screenDue) {
      int64_t next = c.lastScreenMs + UpdateIntervalMs;
      if (due < 0 || next < due) due = next;
    }
    if (due >= 0) {
      int64_t wait = due - now;
      if (wait < 0) wait = 0;
      if (timeoutMs < 0 || wait < timeoutMs) timeoutMs = int(wait);  // negative: no limit yet
    }
  }
  return count;
}

void Handle(const struct pollfd* fds, int count) {
  if (listenFd < 0 || count < 1) return;
  int64_t now = ClockMonotonicMs();
  for (int k = 1; k < count && k - 1 < preparedCount; k++) {
    Client& c = clients[preparedClient[k - 1]];
    if (c.fd != fds[k].fd) continue;
    if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(c, now);
    if (c.fd >= 0 && (fds[k].revents & POLLOUT) && !Flush(c, now)) Drop(c);
  }
  for (Client& c : clients) {
    if (c.fd < 0) continue;
    int64_t due = MessageDueMs(c);
    if (due >= 0 && now >= due) {
      Drop(c);
      continue;
    }
    if (c.out.empty() && c.screenDue && !Flush(c, now)) Drop(c);
  }
  if (fds[0].revents & POLLIN) AcceptClients(now);
}

const WaitService service = {Prepare, Handle};

bool FillAddress(const std::string& path, struct sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether a door answers on the socket at path.
bool SocketAnswers(const std::string& path) {
  struct sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answers = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  close(fd);
  return answers;
}

// Binds the listening socket at path, replacing a socket that nothing
// answers on (left by a door that was killed). False when the name is
// taken by a live door or by something that is no socket.
bool BindAt(int fd, const std::string& path) {
  struct sockaddr_un address;
  if (!FillAddress(path, address)) return false;
  for (int attempt = 0; attempt < 2; attempt++) {
    mode_t old = umask(0177);  // the socket is made 0600
    int result = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(old);
    if (result == 0) return true;
    if (errno != EADDRINUSE) return false;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || SocketAnswers(path)) return false;
    unlink(path.c_str());
  }
  return false;
}
}  // namespace

void WatchServicePrepare() {
  folder = RunFolderPath();
  std::string problem;
  folderUsable = RunFolderReady(folder, true, problem);
  if (!folderUsable) Report(problem);
}

void WatchServiceStart(int node, void (*describe)(WatchWelcomeMessage&)) {
  if (listenFd >= 0 || !folderUsable) return;
  describer = describe;
  doorNode = node > 0 && node <= 65535 ? node : 0;
  startedAt = int64_t(time(nullptr));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  std::string path = folder + "/" + RunFolderSocketName(doorNode, getpid(), false);
  bool bound = BindAt(fd, path);
  if (!bound && doorNode > 0) {
    // Another door claims this node: this one is told apart by its pid.
    path = folder + "/" + RunFolderSocketName(doorNode, getpid(), true);
    bound = BindAt(fd, path);
  }
  struct stat info;
  if (!bound || chmod(path.c_str(), 0600) != 0 || stat(path.c_str(), &info) != 0 || listen(fd, 64) != 0) {
    if (bound) unlink(path.c_str());
    close(fd);
    Report("The watchers' socket " + path + " cannot be opened: " + strerror(errno) + ".");
    return;
  }
  listenFd = fd;
  socketPath = path;
  socketInode = info.st_ino;
  AtProgramEnd(WatchServiceStop);
  WaitAddService(&service);
}

void WatchServiceStop() {
  if (listenFd < 0) return;
  WaitRemoveService(&service);
  // Watchers get the last screen (the goodbye) if their socket has room.
  int64_t now = ClockMonotonicMs();
  for (Client& c : clients) {
    if (c.fd < 0) continue;
    if (c.state.watching && c.outSent == c.out.size()) {
      c.screenDue = true;
      c.lastScreenMs = now - UpdateIntervalMs;
      Flush(c, now);
    }
    Drop(c);
  }
  close(listenFd);
  listenFd = -1;
  // Only our own socket: a door that took the name since is left alone.
  struct stat info;
  if (lstat(socketPath.c_str(), &info) == 0 && info.st_ino == socketInode) unlink(socketPath.c_str());
  socketPath.clear();
}

void WatchServiceScreenChanged() {
  if (listenFd < 0) return;
  int64_t now = -1;
  for (Client& c : clients) {
    if (c.fd < 0 || !c.state.watching || c.closeWhenSent) continue;
    c.screenDue = true;
    if (now < 0) now = ClockMonotonicMs();
    if (!Flush(c, now)) Drop(c);
  }
}

std::string WatchServiceSocketPath() { return socketPath; }

int WatchServiceWatcherCount() {
  int n = 0;
  for (const Client& c : clients)
    if (c.fd >= 0 && c.state.watching) n++;
  return n;
}

bool WatchServiceTakeBytes(WatchClientState& client, std::string_view bytes) {
  WatchReaderFeed(client.reader, bytes);
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    WatchRead result = WatchReaderNext(client.reader, type, payload);
    if (result == WatchRead::NeedMore) return true;
    if (result == WatchRead::Bad) return false;
    if (type == WatchHello) {
      WatchHelloMessage hello;
      if (client.greeted || !WatchDecodeHello(payload, hello)) return false;
      client.greeted = true;
      client.watching = hello.purpose == WatchPurposeWatch;
      client.versionMatches = hello.version == WatchVersion;
      continue;
    }
    // A key: only from a watcher that has said hello.
    std::string key;
    if (!client.watching || !client.versionMatches || !WatchDecodeKey(payload, key)) return false;
    // The shell to DOS would take the door's own terminal, which the
    // watcher is not at: it opens nothing.
    if (key != ShellKey) ConsoleQueueWatcherKey(key);
  }
}
