#pragma once
#include <string>

// The door's only way of reading the caller, who types over the line or
// the sysop at the local keyboard. Prints prompt in colour, then lineEnds
// line ends (0: the answer is typed on the prompt's line; 1: on the next
// line), and reads a line of up to maxLength characters (0: no limit; -1:
// one key, which is the answer at once) in Door.InputColour, with Backspace
// editing it. Only characters in Door.AllowedKeys are taken; Door.EchoMask,
// when not empty, is shown for each one. The answer is left in
// Door.InputLine, and one line end follows it (none when Door.StayOnLine
// was 1). While it waits it keeps the time and inactivity limits, watches
// the carrier and answers the sysop's keys and chat; each of those may end
// the call through CloseDoor, so it may not return.
void GetInput(const std::string& prompt, int lineEnds, int maxLength, int colour);
void EchoKey(const std::string& s);
void RubOut();
std::string ReadRemoteKey();

// The colour for both screens: the local attribute and the caller's colour
// sequence, on the current background.
void SetBothColours(int foreground);
