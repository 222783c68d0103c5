// The sysop's function keys at the local keyboard: the BBS switches that go
// back in the drop file, the shell to DOS, and the caller's return.
#include "doorlib/core/sysop_keys.h"

#include "doorlib/core/door_state.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/status_lines.h"
#include "platform/clock.h"
#include "support/screen/local_output.h"
#include "support/screen/windows.h"
#include "doorlib/core/remote_io.h"

namespace {
void Toggle(float& flag) { flag = flag == SwitchOn ? SwitchOff : SwitchOn; }

void TogglePrinter(long&) {
  Toggle(Caller.PrinterOn);
  UpdateStatusLines();
}
void TogglePageBell(long&) {
  Toggle(Caller.PageBell);
  UpdateStatusLines();
}
void ToggleCallerAlarm(long&) {
  Toggle(Caller.CallerAlarm);
  UpdateStatusLines();
}
// Exit to DOS after the call and sysop next exclude each other.
void ToggleExitToDos(long&) {
  Toggle(Caller.ExitToDos);
  Caller.SysopNext = SwitchOff;
  UpdateStatusLines();
}
void ToggleSysopNext(long&) {
  Toggle(Caller.SysopNext);
  Caller.ExitToDos = SwitchOff;
  UpdateStatusLines();
}

void ReturnCaller(long&) {
  NewLines(3);
  PrintLine("Sysop requested you return to " + Caller.BoardName + "...", 1, 1, 12);
  CloseDoor();
}

void ShellToDos(long& deadline) {
  ShellToDosAndBack();
  deadline = ClockSecondsOfDay() + long(Door.InactivityLimit);
}

// The extended keys by scan code. F10 starts a chat in GetInput; ESC ends
// it there. Every other extended key is ignored.
struct SysopKeyEntry {
  int scanCode;
  void (*action)(long& deadline);
};
const SysopKeyEntry sysopKeys[] = {
    {61, TogglePrinter},      // F3
    {62, TogglePageBell},     // F4
    {63, ShellToDos},         // F5
    {65, ToggleCallerAlarm},  // F7
    {66, ReturnCaller},       // F8
    {45, ToggleExitToDos},    // Alt-X
    {49, ToggleSysopNext},    // Alt-N
};
}  // namespace

void SysopKey(const std::string& key, long& deadline) {
  if (key.size() != 2 || key[0] != '\0') return;
  int scanCode = static_cast<unsigned char>(key[1]);
  for (const SysopKeyEntry& entry : sysopKeys) {
    if (entry.scanCode == scanCode) {
      entry.action(deadline);
      return;
    }
  }
}

void EraseBack(int column) {
  int row = 0, cursorColumn = 0;
  int16_t error = 0;
  WinGetCursor(Door.CurrentWindow, row, cursorColumn, error);
  for (int c = column; c <= cursorColumn - 1; c++) {
    LocalPrint("\b \b", 0);
    if (Caller.BaudRate != 1) SendToCaller("\b \b");
  }
}
