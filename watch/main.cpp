// door-watch: the sysop's screen and keyboard of a running door, from any
// terminal of the sysop's account.
//   door-watch          lists the doors running now
//   door-watch N        watches node N (or a socket's name from the list)
// Ctrl-] leaves the door running.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "door_list.h"
#include "door_socket.h"
#include "platform/process.h"
#include "platform/run_folder.h"
#include "watch_view.h"

namespace {
const char* const Usage =
    "Usage: door-watch         list the doors running now\n"
    "       door-watch NODE    watch a node's local screen (or a name from the list);\n"
    "                          keys go to the door, Ctrl-] leaves it running\n";

bool AllDigits(const std::string& text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The door the argument names: a node number (one door on it, answering)
// or a socket's name. Gives 0 with the door, or an exit code.
int FindDoor(const std::string& folder, const std::string& wanted, DoorSocket& door) {
  std::vector<DoorSocket> matches;
  for (const DoorSocket& candidate : DoorSockets(folder)) {
    bool match = AllDigits(wanted) ? candidate.node == std::stoi(wanted) && candidate.node > 0
                                   : candidate.name == wanted || candidate.name + ".sock" == wanted;
    if (match) matches.push_back(candidate);
  }
  if (matches.size() > 1) {
    // Two doors claim the node: the sysop names one.
    std::string names;
    for (const DoorSocket& m : matches) names += " " + m.name;
    fprintf(stderr, "door-watch: more than one door runs on node %s:%s; name one of them.\n", wanted.c_str(),
            names.c_str());
    return 1;
  }
  if (matches.empty()) {
    fprintf(stderr, "door-watch: no door runs on %s%s.\n", AllDigits(wanted) ? "node " : "", wanted.c_str());
    return 1;
  }
  door = matches[0];
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0))) {
    fputs(Usage, argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  std::string folder = RunFolderPath(), problem;
  if (!RunFolderReady(folder, false, problem)) {
    if (argc == 1 && problem.find("cannot be read") != std::string::npos) {
      printf("No doors are running.\n");
      return 0;
    }
    fprintf(stderr, "door-watch: %s\n", problem.c_str());
    return 1;
  }
  if (argc == 1) return ListDoors(folder);
  DoorSocket door;
  int code = FindDoor(folder, argv[1], door);
  if (code != 0) return code;
  ProgramExit(WatchDoor(door));
}
