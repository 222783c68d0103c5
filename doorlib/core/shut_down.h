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
// At start-up, once the drop file is read: a drop file that will be written
// back but that the door's user may not write ends the door at once with
// "Path/File access error" naming it, before the call begins, the file
// untouched (rather than at the end of the call, after the caller's time).
void RequireWritableDropFile();
