#pragma once

[[noreturn]] void CloseDoor();
void Delay(int seconds);
