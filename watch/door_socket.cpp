// Finding the doors' sockets and greeting one.
#include "door_socket.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/console_state.h"
#include "platform/files.h"
#include "platform/run_folder.h"

// Finds doors by the sockets' file names, then proves one alive by connecting and trading
// greetings. DoorSockets never connects, so a path it gives may belong to a door that has ended;
// DoorConnect finds that out. Bytes that arrive behind the Welcome stay in the caller's reader, so
// the caller must go on with that same reader and descriptor.
std::vector<DoorSocket> DoorSockets(const std::string& folder) {
  std::vector<DoorSocket> found;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The size test keeps the subtraction from wrapping below zero and drops a bare ".sock";
    // "ab.sock" has 7 characters and is compared from position 2.
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    int node = RunFolderNodeOfName(name);
    struct stat info;
    std::string path = folder + "/" + name;
    // lstat does not follow links, so a symbolic link to a socket is skipped too.
    if (node < 0 || lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    found.push_back({name.substr(0, name.size() - 5), path, node});
  }
  closedir(dir);
  std::sort(found.begin(), found.end(), [](const DoorSocket& a, const DoorSocket& b) {
    return a.node != b.node ? a.node < b.node : a.name < b.name;
  });
  return found;
}

int DoorConnect(const std::string& path, WatchPurpose purpose, int timeoutMs, WatchReader& reader,
                WatchWelcomeMessage& welcome, std::string& problem) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A path that just fills sun_path is refused as well, because the copy below includes the
  // closing zero.
  if (path.size() >= sizeof address.sun_path) {
    problem = "the socket's name is too long";
    return -1;
  }
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    problem = errno == ECONNREFUSED ? "nothing answers (the door has ended)" : strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  if (!WriteAll(fd, WatchEncodeHello({WatchVersion, purpose}))) {
    problem = "the door does not listen";
    close(fd);
    return -1;
  }
  reader = WatchReader{};
  reader.side = WatchSide::Watcher;
  // One deadline covers the whole greeting, however many pieces it comes in: with 1000 ms allowed
  // and 300 used, the next poll gets 700.
  int64_t end = ClockMonotonicMs() + timeoutMs;
  for (;;) {
    uint8_t type = 0;
    std::string payload;
    WatchRead result = WatchReaderNext(reader, type, payload);
    if (result == WatchRead::Message) {
      if (type == WatchWelcome && WatchDecodeWelcome(payload, welcome)) {
        if (welcome.version == WatchVersion) return fd;
        problem = "the door speaks version " + std::to_string(welcome.version) + " of the watchers' protocol, not " +
                  std::to_string(WatchVersion);
      } else {
        problem = "the door's greeting is broken";
      }
      break;
    }
    if (result == WatchRead::Bad) {
      problem = "the door's greeting is broken: " + reader.problem;
      break;
    }
    int64_t left = end - ClockMonotonicMs();
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
      problem = "the door does not answer";
      break;
    }
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      problem = "the door closed the connection";
      break;
    }
    WatchReaderFeed(reader, std::string_view(buffer, size_t(n)));
  }
  // Every failure after the hello breaks out to here; only an accepted Welcome leaves the
  // descriptor open, for the caller to close.
  close(fd);
  return -1;
}

std::string Cp437Text(const std::string& text) {
  std::string out;
  // The unsigned type keeps bytes from 0x80 up from turning negative; control codes and 0x7F go
  // through the table too.
  for (unsigned char c : text) AppendUtf8(out, c >= 0x20 && c < 0x7F ? char32_t(c) : Cp437ToUnicode(c));
  return out;
}
