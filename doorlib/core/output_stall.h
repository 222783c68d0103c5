// A caller whose terminal has stopped reading, on a line that stays up,
// leaves the door's output waiting for room. The wait keeps the door's
// limits: the start-up makes this the output-stall hook of the remote I/O
// wrappers (SetOutputStallHook).
#pragma once

// Ends the call when the line has taken nothing for a while and the time
// is up, or when it has taken nothing for InactivityLimit seconds; returns
// otherwise. The line is given up as after a carrier loss (BaudRate 1:
// nothing more is sent), the local screen says why, and CloseDoor writes
// the drop file back.
void EndCallOnStalledOutput(long stalledSeconds);
