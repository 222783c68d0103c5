// The door library's part of the watchers: what the list of doors shows.
#include "doorlib/core/watchers.h"

#include <cmath>

#include "doorlib/core/door_state.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/process.h"
#include "platform/watch_service.h"
#include "support/serial/com_driver.h"

namespace {
void Describe(WatchWelcomeMessage& welcome) {
  welcome.callerName = Caller.UserName;
  welcome.program = Door.ProgramName;
  if (!Door.ProgramVersion.empty()) welcome.program += " " + Door.ProgramVersion;
  welcome.minutesLeft = int32_t(std::floor(GetMinutesLeft()));
}

bool prepared = false;

void OpenSocket() {
  PrepareWatchers();
  // The local log-on puts every local caller on node 1; such a door claims
  // no node, so that it is told apart from the board's node 1. A node
  // outside 1 to 65535 counts as none too.
  float node = Caller.DropFileKind == "LOCAL" ? 0 : Caller.Node;
  WatchServiceStart(node >= 1 && node <= 65535 ? int(node) : 0, Describe);
}
}  // namespace

void PrepareWatchers() {
  if (prepared) return;
  prepared = true;
  WatchServicePrepare();
}

void StartWatchers() {
  // Its end keeps its place among the program's ends, before the port's
  // and after whatever comes later (the held output).
  AtProgramEnd(WatchServiceStop);
  // The caller's first byte does not wait for the socket: with a port open
  // it opens once the line is served, right after that byte is written
  // (or at the first wait, where watchers are first served).
  ComWhenServed(OpenSocket);
}
