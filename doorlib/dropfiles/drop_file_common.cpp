#include "doorlib/dropfiles/drop_file_common.h"

#include <errno.h>

#include "doorlib/core/door_state.h"
#include "doorlib/core/start_up.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/screen/local_output.h"
#include "doorlib/core/comm_port.h"

void ReaderFirstSteps() {
  Caller.DataBits = 8;
  Caller.SysopName = Caller.SysopFirstName + " " + Caller.SysopLastName;
  if (!FileFound(Caller.DropFilePath))
    ReaderFailure("Could not find ( " + Caller.DropFilePath + " )!", "no drop file " + Caller.DropFilePath);
  // A write-back an earlier door was killed in is finished before the file
  // is read, and the leftovers of doors that no longer run are removed.
  FileFinishEarlierReplaces(Caller.DropFilePath);
}

void ReaderFailure(const std::string& text, const std::string& log, const std::string& second) {
  LocalColour(12, 0);
  LocalPrint(text, 1);
  if (!second.empty()) LocalPrint(second, 1);
  LogLine(log);
  ProgramExit(0);
}

namespace {
// A line without a rate of its own (standard I/O, a socket) whose drop
// file gives none either is shown at this rate.
constexpr int32_t UnknownLineRate = 38400;

// The command line's STDIO, SOCKET= or CONNECT= says where the caller is,
// over the drop file's port line (which often lies: ENiGMA writes telnet
// with no descriptor, WWIV local with a live one), and makes even a drop
// file's local caller a caller on that line.
void ChooseCallerLine() {
  if (!Door.LineOption.empty()) {
    Caller.LineKind = Door.LineOption;
    Caller.LineTarget = Door.LineOptionTarget;
  }
  if (!Caller.LineKind.empty()) {
    if (Caller.BaudRate <= 1) Caller.BaudRate = UnknownLineRate;
    return;
  }
  // Port 0 names no port at all: every format writes it for a caller at
  // the local keyboard (DORINFOx.DEF "COM0", CALLINFO.BBS "COM0", DOOR.SYS
  // "COM0:"), also when its rate field holds a rate. Opening port 0 can
  // only fail, so such a caller is local.
  if (Caller.BaudRate != 1 && Caller.CommPort == 0) Caller.BaudRate = 1;
}
}  // namespace

void ReaderLastSteps(const std::string& irqOption, const std::string& addressOption) {
  ChooseCallerLine();
  if (Caller.BaudRate != 1) OpenCommPort(irqOption, addressOption);
  StartTimeDeadline(Caller.MinutesAtStart);
  Caller.MinutesLeft = GetMinutesLeft();
  Caller.DoorStartTime = ClockTimeText().substr(0, 5);
  Output.LocalEcho = true;
  Output.CurrentForeground = 7;
}

const std::string& OldFile::Line(int n) const {
  static const std::string none;
  return n >= 1 && size_t(n) <= lines.size() ? lines[size_t(n) - 1] : none;
}

DropLine OldFile::At(int n) const { return DropLine{Line(n), path, n}; }

namespace {
// Missing at exit: end before anything is written. A name that exists but
// cannot be read (a folder, no permission) is an access error.
void FailUnlessPresent() {
  if (!FileExists(Caller.DropFilePath)) FatalFileError(FileError::FileNotFound, Caller.DropFilePath, 0);
}
}  // namespace

OldFile ReadOldFile(int linesNeeded) {
  FailUnlessPresent();
  TextFile file;
  if (!TextFileOpen(file, Caller.DropFilePath)) FatalFileError(FileError::PathAccess, Caller.DropFilePath, 0);
  OldFile old;
  old.path = file.path;
  std::string line;
  while (TextFileReadLine(file, line)) old.lines.push_back(line);
  TextFileClose(file);
  if (old.lines.size() < size_t(linesNeeded))
    FatalFileError(FileError::InputPastEnd, old.path, int(old.lines.size()) + 1);
  return old;
}

std::string ReadOldBytes() {
  FailUnlessPresent();
  std::string bytes;
  if (!FileReadBytes(Caller.DropFilePath, bytes)) FatalFileError(FileError::PathAccess, Caller.DropFilePath, 0);
  return bytes;
}

void ReplaceDropFile(const std::string& bytes) {
  errno = 0;
  if (FileReplace(Caller.DropFilePath, bytes)) return;
  FatalFileError(WriteFailureError(errno), Caller.DropFilePath, 0);
}
