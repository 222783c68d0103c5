// door-watch on one door: its local screen drawn by the door's own console
// code, and the sysop's keys sent to it as DOS keys.
#pragma once
#include <string>

#include "door_socket.h"

// Watches the door at the socket until it ends (then "Node N has ended."),
// the sysop leaves with Ctrl-], or a signal ends the watcher; the terminal
// is put back at every end. Gives the exit code.
int WatchDoor(const DoorSocket& door);
