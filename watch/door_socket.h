// door-watch's way to the doors: the sockets in the run folder, and one
// connection's greeting.
#pragma once
#include <string>
#include <vector>

#include "platform/watch_protocol.h"

// A door's socket in the run folder: its name without ".sock" and its node
// (0 for a door without one).
struct DoorSocket {
  std::string name;
  std::string path;
  int node = 0;
};

// The door sockets in the folder, by node and then name.
std::vector<DoorSocket> DoorSockets(const std::string& folder);

// Connects to the socket and says hello for the purpose; gives the
// connected descriptor (non-blocking) and the door's Welcome, or -1 with
// the reason in problem. Waits at most timeoutMs for the door's answer.
int DoorConnect(const std::string& path, WatchPurpose purpose, int timeoutMs, WatchReader& reader,
                WatchWelcomeMessage& welcome, std::string& problem);

// Code page 437 text as UTF-8, for the terminal.
std::string Cp437Text(const std::string& text);
