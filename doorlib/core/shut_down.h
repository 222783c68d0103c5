#pragma once

[[noreturn]] void CloseDoor();
void Delay(int seconds);
// True while CloseDoor runs (it may be entered again from inside itself).
bool InsideCloseDoor();
