// The list of running doors. A socket that nothing answers on was left by
// a door that was killed; it is not listed (the next door on the node
// replaces it).
#include "door_list.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "door_socket.h"

namespace {
std::string Since(int64_t startedAt) {
  time_t when = time_t(startedAt), now = time(nullptr);
  struct tm local, today;
  localtime_r(&when, &local);
  localtime_r(&now, &today);
  char text[32];
  bool sameDay = local.tm_year == today.tm_year && local.tm_yday == today.tm_yday;
  strftime(text, sizeof text, sameDay ? "%H:%M" : "%Y-%m-%d %H:%M", &local);
  return text;
}

// A text padded with blanks to the width in characters on the terminal.
std::string Padded(const std::string& cp437, size_t width) {
  std::string text = cp437.substr(0, width);
  return Cp437Text(text) + std::string(width - text.size(), ' ');
}
}  // namespace

int ListDoors(const std::string& folder) {
  int shown = 0;
  for (const DoorSocket& door : DoorSockets(folder)) {
    WatchReader reader;
    WatchWelcomeMessage welcome;
    std::string problem;
    int fd = DoorConnect(door.path, WatchPurposeDescribe, 1000, reader, welcome, problem);
    if (fd < 0) continue;
    close(fd);
    if (shown++ == 0) printf("NODE  NAME              CALLER                     PROGRAM                LEFT  SINCE\n");
    std::string node = door.node > 0 ? std::to_string(door.node) : "-";
    printf("%4s  %-16s  %s %s %5d  %s\n", node.c_str(), door.name.c_str(), Padded(welcome.callerName, 26).c_str(),
           Padded(welcome.program, 22).c_str(), int(welcome.minutesLeft), Since(welcome.startedAt).c_str());
  }
  if (shown == 0) printf("No doors are running.\n");
  return 0;
}
