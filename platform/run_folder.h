// The run folder that holds the watchers' sockets, one per running door:
// DOOR_RUN_DIR when it is set, else $XDG_RUNTIME_DIR/door, else
// /tmp/door-<uid>. The door makes it (mode 0700) when it is missing; one
// that belongs to another user, is open to others or is no folder is not
// used, since another user could then read or replace the sockets.
//
// Socket names: node<N>.sock for the door on node N; a second door that
// claims a node whose socket still answers takes node<N>-<pid>.sock, and a
// door without a node (local mode, or a drop file that gives none)
// local-<pid>.sock. door-watch takes a node number or such a name (without
// ".sock").
#pragma once
#include <string>

// The folder's path as the environment gives it.
std::string RunFolderPath();

// Makes the folder when it is missing and checks it. False, with the
// reason in problem (a whole sentence naming the folder), when it is not
// to be used. With create false a missing folder is a problem too.
bool RunFolderReady(const std::string& path, bool create, std::string& problem);

// The socket's name for a node (0: none) and process, and back: the node
// number of a name made so, 0 for a local one, -1 for a name that is not a
// door's.
std::string RunFolderSocketName(int node, int pid, bool second);
int RunFolderNodeOfName(const std::string& name);
