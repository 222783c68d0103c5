// The door's side of the watchers (door-watch): a UNIX-domain socket in the
// run folder (run_folder.h) on which watchers of the same user, or root,
// get the local screen live and send keys as the local keyboard does. It
// is served from the door's own waits (wait.h) and from the video memory's
// change notice; a door without watchers does nothing more than before.
// The protocol is in watch_protocol.h.
//
// Each watcher gets the whole screen when it attaches, then after changes,
// at most 30 times a second: changes in between are folded in. Writes never
// block: a watcher that does not read keeps at most one unfinished screen
// and gets a fresh one once it reads again. A client that sends something
// bad, or no whole message within two seconds, is dropped.
#pragma once
#include <string>

#include "platform/watch_protocol.h"

// Checks (and makes) the run folder; a folder not to be used is reported on
// standard error and the door runs without watchers. Called before the
// console takes the terminal, so that the report can be read.
void WatchServicePrepare();

// Opens the door's socket for its node (0: none) and serves watchers from
// then on; the socket is removed at every end of the program. describe
// fills in the caller, program and minutes left when a watcher asks.
void WatchServiceStart(int node, void (*describe)(WatchWelcomeMessage& welcome));
// Closes every connection and removes the socket.
void WatchServiceStop();

// Video memory changed (called by video.cpp).
void WatchServiceScreenChanged();

// The socket's path, "" while there is none; and the watchers attached.
std::string WatchServiceSocketPath();
int WatchServiceWatcherCount();

// One client's bytes as the service takes them: the messages read, keys
// queued on the console's keyboard (F5 dropped), the purpose set by its
// Hello. False when the client is to be dropped. For the fuzz target.
struct WatchClientState {
  WatchReader reader;
  bool greeted = false;
  bool watching = false;
  bool versionMatches = false;
};
bool WatchServiceTakeBytes(WatchClientState& client, std::string_view bytes);
