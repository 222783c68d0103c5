// DOOR32.SYS: the drop file of boards whose doors reach the caller through
// a socket or standard I/O. Eleven lines: comm type (0 local, 1 serial,
// 2 telnet), comm or socket handle, rate, board software, user record
// number, real name, alias, security level, minutes left, emulation (0
// ASCII; 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics: all ANSI here), node.
//
// No board reads DOOR32.SYS back after the door, so the door never writes
// it: the file is left byte for byte as the board wrote it.
#include <cmath>

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/dropfiles/text_line_table.h"
#include "platform/serial_device.h"

namespace {
int16_t commType = 0;
int32_t handle = 0;
bool fromWwiv = false;
float minutesLine = 0;

// WWIV writes line 9 in seconds (60 times the minutes) and names itself on
// line 4.
void ReadSoftware(const DropLine& line) { fromWwiv = ItemText(line.text).compare(0, 4, "WWIV") == 0; }

const TextLineEntry door32Lines[] = {
    {1, [](const DropLine& l) { commType = LineInt16(l); }, CopiedLine},
    {2, [](const DropLine& l) { handle = LineInt32(l); }, CopiedLine},
    {3, [](const DropLine& l) { Caller.BaudRate = LineInt32(l); }, CopiedLine},
    {4, ReadSoftware, CopiedLine},
    {5, [](const DropLine& l) { Caller.UserRecordNo = LineSingle(l); }, CopiedLine},
    {6, [](const DropLine& l) { Caller.UserName = ItemText(l.text); }, CopiedLine},
    {7, [](const DropLine& l) { Caller.Alias = ItemText(l.text); }, CopiedLine},
    {8, [](const DropLine& l) { Caller.SecurityLevel = LineInt32(l); }, CopiedLine},
    {9, [](const DropLine& l) { minutesLine = LineSingle(l); }, CopiedLine},
    {10, [](const DropLine& l) { Caller.GraphicsMode = LineSingle(l) == 0 ? 0 : 1; }, CopiedLine},
    {11, [](const DropLine& l) { Caller.Node = LineSingle(l); }, CopiedLine},
};

void LocalCaller() {
  Caller.BaudRate = 1;
  Caller.CommPort = 0;
}

// Where the caller is, from lines 1 and 2. Type 1: the handle is the serial
// port. Type 2: a handle of 0 or more is a socket the door inherited, -1
// the caller on standard I/O. Type 0 (and any other) is a local caller,
// unless the handle is an open socket: WWIV writes 0 with its caller's
// live socket.
void ChooseLine() {
  Caller.LineKind.clear();
  Caller.LineTarget.clear();
  if (commType == 1) {
    Caller.CommPort = float(handle);
    if (handle == 0) LocalCaller();
    return;
  }
  if (commType == 2 && handle < 0) {
    Caller.LineKind = "STDIO";
  } else if ((commType == 2 && handle >= 0) || DescriptorIsSocket(handle)) {
    Caller.LineKind = "SOCKET";
    Caller.LineTarget = std::to_string(handle);
  } else {
    LocalCaller();
  }
}
}  // namespace

void ReadDoor32Sys(const std::string& irqOption, const std::string& addressOption) {
  ReaderFirstSteps();
  ReadTextLines(door32Lines);
  // A caller without a real name goes by the alias.
  if (Caller.UserName.empty()) Caller.UserName = Caller.Alias;
  Caller.FirstName = FirstNameOf(Caller.UserName);
  // Seconds: only whole minutes count, so the caller gets no time that the
  // board did not grant.
  Caller.MinutesAtStart = fromWwiv ? std::floor(minutesLine / 60) : minutesLine;
  Caller.PageBell = SwitchOff;
  Caller.CallerAlarm = SwitchOff;
  ChooseLine();
  ReaderLastSteps(irqOption, addressOption);
}
