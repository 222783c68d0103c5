// Output state shared by the output pipeline, the colour codes, the pause
// prompts, the file display, clear screen and the time warnings; and the
// shared strings of the door string service.
#pragma once
#include <cstdint>
#include <string>

constexpr int KeepColour = -5;  // colour value that leaves the colours as they are

struct OutputState {
  float CurrentForeground = 0;
  float CurrentBackground = 0;
  float LineCount = 0;       // line ends since the last pause prompt or clear screen
  float PageMode = 0;        // 0 none, 1 More prompt, 2 Press-any-key prompt
  float CentreColumn = 0;    // one-shot centring column for the next PrintLine
  std::string TimeCheckGuard;  // "N": the next PrintLine skips the time check
  bool LocalEcho = true;     // output is shown in the local window
  // Key of the string service's CODE command. A door program sets its own
  // (from its configuration, say); it starts empty, which leaves texts
  // unchanged. Kept apart from TimeCheckGuard, whose value flips with every
  // time warning, so that a text coded earlier in the call still decodes.
  std::string CodeKey;
  uint8_t CodeMask = 0x4B;   // CODE's mask byte, XORed into every byte with the key
};

extern OutputState Output;

// Shared strings of the door string service.
extern std::string StringCommand;
extern std::string StringArgument;
extern std::string StringResult;
