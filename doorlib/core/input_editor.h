#pragma once
#include <string>

void GetInput(const std::string& prompt, int lineEnds, int maxLength, int colour);
void EchoKey(const std::string& s);
void RubOut();
std::string ReadRemoteKey();

// The colour for both screens: the local attribute and the caller's colour
// sequence, on the current background.
void SetBothColours(int foreground);
