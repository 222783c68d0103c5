// The caller record: the one global set of values that describe the caller,
// the line and the BBS. Filled once at start-up by a drop-file reader or the
// local log-on, written back once at exit by the writer of DropFileKind.
//
// Types follow the drop files' own: single-precision reals that hold whole
// values, 16- and 32-bit integers, doubles, and fixed-length texts. Switches
// hold -1 for on and 0 for off. BaudRate 1 means a local caller.
#pragma once
#include <cstdint>
#include <string>

#include "doorlib/dropfiles/fixed_text.h"

struct CallerRecord {
  // About the caller.
  FixedText<24> City;
  FixedText<12> Password;
  FixedText<13> DataPhone;
  FixedText<13> HomePhone;
  FixedText<20> LastDateOn;
  FixedText<5> LastTimeOn;
  FixedText<1> ExpertFlag;
  FixedText<5> Protocol;
  FixedText<10> CallInfoLine21;
  int32_t SecurityLevel = 0;
  int16_t TimesOn = 0;
  int16_t ScreenLength = 0;
  int16_t UpFiles = 0;
  int16_t DLFiles = 0;
  double BytesLeft = 0;
  int16_t CallInfoLine9 = 0;
  FixedText<20> ExpDate;
  FixedText<50> Conferences;
  double DLBytes = 0;
  double UpBytes = 0;
  FixedText<5> CallInfoLine10;
  int16_t Conference = 0;
  uint8_t MemorizedMsg[4] = {};  // PCBOARD.SYS bytes 121 to 124, carried raw
  int16_t CallInfoLine13 = 0;
  double CallInfoLine14 = 0;
  int16_t CallInfoLine24 = 0;
  double ByteLimit = 0;
  FixedText<10> ExpirationDate;

  // The call.
  std::string DropFilePath;
  std::string BoardName;
  std::string SysopName;
  std::string UserName;
  int32_t BaudRate = 0;
  float MinutesAtStart = 0;
  std::string ComPortName;
  float GraphicsMode = 0;
  std::string DoorStartTime;
  float TimeDeadline = 0;
  std::string FirstName;
  float MinutesLeft = 0;
  float PageBell = 0;
  float CallerAlarm = 0;
  float SysopNext = 0;
  float ExitToDos = 0;
  float UserRecordNo = 0;
  float DisplayOn = 0;
  float PrinterOn = 0;
  float DataBits = 0;
  float TimeCredit = 0;
  std::string SysopFirstName;
  std::string SysopLastName;
  float CommPort = 0;
  std::string DropFileKind;
  float Node = 0;
  int32_t LockedRate = 0;
  std::string Alias;  // DOOR32.SYS line 7

  // The caller's line when it is not the serial port CommPort: "STDIO"
  // (standard input and output), "SOCKET" (LineTarget: the descriptor
  // inherited) or "CONNECT" (LineTarget: host:port, a port on the loopback
  // address, or the path of a UNIX-domain socket). Empty: the serial port.
  std::string LineKind;
  std::string LineTarget;

  // The caller's window in columns and rows as a telnet client last gave
  // it (TELNET on the command line); 0 while it has said nothing.
  int16_t WindowWidth = 0;
  int16_t WindowHeight = 0;
};

extern CallerRecord Caller;

constexpr float SwitchOn = -1;
constexpr float SwitchOff = 0;
