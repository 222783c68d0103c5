// Door state of the door library: set by start-up, read by the input editor,
// the local windows' wrappers and the shut-down.
#pragma once
#include <cstdint>
#include <string>

struct DoorState {
  int16_t CurrentWindow = 1;        // local window that Local* output goes to
  uint16_t VideoSegment = 0xB800;   // B000h monochrome, B800h colour
  float NetworkFlag = 0;            // 1 with SHARE loaded or NETWORK given
  float InputColour = 11;
  std::string EchoMask;             // shown in place of typed characters
  float InactivityLimit = 300;      // seconds
  std::string AllowedKeys;          // characters GetInput accepts
  std::string FullKeySet;           // characters 1 to 255, for chat
  std::string IrqOption;            // "IRQ=5" from the command line, or empty
  std::string AddressOption;        // "ADDR=&H2F8" from the command line, or empty
  // The caller's line as the command line names it (STDIO, SOCKET=n,
  // CONNECT=...), over what the drop file says; empty when not given.
  std::string LineOption;           // "STDIO", "SOCKET" or "CONNECT"
  std::string LineOptionTarget;     // the text after "=" of SOCKET= and CONNECT=
  std::string InputLine;            // GetInput's answer
  float WarnLevel = 0;              // last time warning shown: 0, 5, 3, 1, 99
  float StayOnLine = 0;             // one-shot: next GetInput ends without a line end
  std::string ProgramName;
  std::string ProgramVersion;
  // The left of status line 25, in blue on white; the program's name and
  // version follow it. A door puts its own there, or keeps this one.
  std::string StatusBrand = " Kestrelcord 4.0B";
};

extern DoorState Door;

// The characters 1 to 255 in order: the start value of AllowedKeys and FullKeySet.
std::string AllCharacters();
