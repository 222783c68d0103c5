#pragma once

// The end of every call: the goodbye lines ("Closing Door . . . Click!",
// "Returning you to <board>"), the drop file written back with what changed
// in Caller, the port put back, and the program ended with exit code 0.
[[noreturn]] void CloseDoor();
// Waits whole seconds (between seconds - 1 and seconds), watching the
// carrier; a carrier loss ends the call through CloseDoor.
void Delay(int seconds);
// True while CloseDoor runs (it may be entered again from inside itself).
bool InsideCloseDoor();
