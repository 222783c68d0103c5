// The door library's part of the watchers: what the list of doors shows.
#include "doorlib/core/watchers.h"

#include <cmath>

#include "doorlib/core/door_state.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/watch_service.h"

namespace {
void Describe(WatchWelcomeMessage& welcome) {
  welcome.callerName = Caller.UserName;
  welcome.program = Door.ProgramName;
  if (!Door.ProgramVersion.empty()) welcome.program += " " + Door.ProgramVersion;
  welcome.minutesLeft = int32_t(std::floor(GetMinutesLeft()));
}
}  // namespace

void PrepareWatchers() { WatchServicePrepare(); }

void StartWatchers() {
  // The local log-on puts every local caller on node 1; such a door claims
  // no node, so that it is told apart from the board's node 1. A node
  // outside 1 to 65535 counts as none too.
  float node = Caller.DropFileKind == "LOCAL" ? 0 : Caller.Node;
  WatchServiceStart(node >= 1 && node <= 65535 ? int(node) : 0, Describe);
}
