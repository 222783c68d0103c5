// GetInput: the door's only way of reading the caller, and its heartbeat
// while it waits: each pass of the loop checks the time limit, the
// inactivity limit, the carrier, the sysop's keys and the status lines.
#include "doorlib/core/input_editor.h"

#include "doorlib/core/chat.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/held_output.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/core/sysop_keys.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/status_lines.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/screen/local_output.h"
#include "support/screen/windows.h"
#include "doorlib/core/remote_io.h"

namespace {

const std::string ChatKey = std::string("\0\x44", 2);  // F10
const std::string Escape = "\x1b";
const std::string Enter = "\r";
const std::string Backspace = "\b";
const std::string RubOutBytes = "\b \b";

// What the screens show for typed text: the text, or the mask for each
// character of it.
std::string Echoed(const std::string& typed) {
  if (Door.EchoMask.empty()) return typed;
  std::string shown;
  for (size_t i = 0; i < typed.size(); i++) shown += Door.EchoMask;
  return shown;
}

long InactivityDeadline() { return ClockSecondsOfDay() + long(Door.InactivityLimit); }

// The deadline is a second of the day, InactivityLimit after the last
// accepted key, and may lie beyond 86399. Compared with the plain second of
// the day it would never come once the clock has passed midnight. So the
// time since that key is counted modulo a day: the door ends once no
// accepted key has come for InactivityLimit seconds, whenever that is.
// A clock set back a little after the key (summer time ending, a time
// server's correction) would read as a quiet time of nearly a day; the loop
// looks several times a second, so a quiet time of more than half a day
// means the clock went back, and the count waits until it has come round
// to the key's second again.
constexpr long HalfADay = 43200;

// The quiet time since the key that set the deadline, in seconds, or -1
// while the clock is read as set back.
long QuietSeconds(long deadline, long secondOfDay) {
  long limit = long(Door.InactivityLimit);
  long keyAt = deadline - limit;
  long quiet = ((secondOfDay - keyAt) % 86400 + 86400) % 86400;
  if (quiet > HalfADay && limit <= HalfADay) return -1;
  return quiet;
}

bool InactivityDeadlinePassed(long deadline) {
  long quiet = QuietSeconds(deadline, ClockSecondsOfDay());
  return quiet >= 0 && quiet >= long(Door.InactivityLimit);
}

// How long a pass may sleep when no key came: until the next thing that
// the loop must see without being woken for it, the next clock minute (the
// status lines' clock, the minutes left, the time warnings and the time
// limit all change only then) or the second in which the inactivity
// deadline passes. Keys, received bytes, the carrier and signals wake the
// wait themselves. One millisecond more, so that the wait ends inside the
// second or minute it waits for.
int PassWaitMs(long deadline) {
  long nowMs = ClockMsOfDay();
  long wait = 60000 - nowMs % 60000;
  long quiet = QuietSeconds(deadline, nowMs / 1000);
  // A clock set back: look again when it has come round by a second.
  long toDeadline = quiet < 0 ? 1000 - nowMs % 1000
                              : (long(Door.InactivityLimit) - quiet) * 1000 - nowMs % 1000;
  if (toDeadline > 0 && toDeadline < wait) wait = toDeadline;
  return int(wait + 1);
}

// The prompt, the answer kept from before a chat, and the input colour.
void ShowPrompt(const std::string& prompt, int lineEnds, int colour) {
  Output.LineCount = 0;
  PrintLine(prompt, 0, 0, colour);
  if (lineEnds > 0) NewLines(lineEnds);
  // An answer kept from before a chat is shown as it was echoed: a hidden
  // entry (a password) stays hidden behind the mask.
  PrintLine(Echoed(Door.InputLine), 0, 0, int(Door.InputColour));
  SetBothColours(int(Door.InputColour));
}

// The call is over by a board's signal: a remote call ends as after a
// carrier loss, a local one through CloseDoor. Inside CloseDoor (a pause
// prompt in its goodbye lines) the input ends at once instead.
bool CallOver() {
  if (!CallOverSignalled()) return false;
  if (InsideCloseDoor()) return true;
  if (!CarrierUp()) CarrierLost();
  CloseDoor();
}
}  // namespace

void SetBothColours(int foreground) {
  SendToCaller(ColourCode(foreground, int(Output.CurrentBackground)));
  LocalColour(foreground, int(Output.CurrentBackground));
}

void GetInput(const std::string& prompt, int lineEnds, int maxLength, int colour) {
  InputCall call;
  call.maxLength = maxLength;
  call.deadline = InactivityDeadline();
  Door.InputLine.clear();
  ShowPrompt(prompt, lineEnds, colour);

  bool wrapRanOver = false;  // ChatWrap found no blank at this edge
  for (;;) {
    if (CallOver()) return;
    Caller.MinutesLeft = GetMinutesLeft();
    if (Caller.MinutesLeft < 7) CheckTimeLimit(Caller.MinutesLeft);
    if (InactivityDeadlinePassed(call.deadline)) {
      PrintLine("Sorry, but your keyboard time has expired!", 1, 1, 12);
      CloseDoor();
    }

    int row = 0, column = 0;
    int16_t error = 0;
    WinGetCursor(Door.CurrentWindow, row, column, error);
    if (column != 79) wrapRanOver = false;
    // A line without a blank is not wrapped; the loop must then go on
    // reading keys at the edge instead of trying to wrap it again.
    if (call.chatMode == 1 && column == 79 && !wrapRanOver) {
      if (!ChatWrap()) wrapRanOver = true;
      continue;
    }

    std::string minute = ClockTimeText().substr(0, 5);
    if (minute != call.minuteShown || Caller.MinutesLeft != call.leftShown) {
      call.minuteShown = minute;
      call.leftShown = Caller.MinutesLeft;
      UpdateStatusLines();
    }

    std::string key = ConsoleReadKey();
    if (key == ChatKey && call.chatMode == 0) {
      StartChat(call);
      continue;
    }
    if (!key.empty() && key[0] == '\0') {
      SysopKey(key, call.deadline);
      continue;
    }
    if (key == Escape && call.chatMode == 1) {
      EndChat(call);
      ShowPrompt(prompt, lineEnds, colour);
      continue;
    }
    bool fromCaller = false;
    if (key.empty()) {
      key = ReadRemoteKey();
      fromCaller = true;
    }
    if (key.empty()) {
      WaitForEvent(PassWaitMs(call.deadline));
      continue;
    }

    bool endOfLine = false;
    if (key == Enter) {
      endOfLine = true;
    } else if (key == Backspace) {
      RubOut();
      continue;
    } else if (Door.AllowedKeys.find(key[0]) == std::string::npos) {
      continue;
    } else if (call.maxLength == -1) {
      Door.InputLine = key;
      EchoKey(key);
      endOfLine = true;
    } else if (call.maxLength > 0 && int(Door.InputLine.size()) >= call.maxLength) {
      continue;
    } else {
      if (call.chatMode == 1) SetBothColours(fromCaller ? int(Door.InputColour) : 10);
      Door.InputLine += key;
      call.deadline = InactivityDeadline();
      EchoKey(key);
      continue;
    }

    if (endOfLine) {
      if (call.chatMode == 1) {
        // In a chat Enter only starts a new line.
        Door.InputLine.clear();
        Output.LineCount -= 1;
        NewLines(1);
        continue;
      }
      if (Door.StayOnLine == 0) {
        NewLines(1);
      } else {
        Door.StayOnLine = 0;
      }
      SendHeldOutput();  // the answer's line end goes out with the answer
      return;
    }
  }
}

void EchoKey(const std::string& s) {
  const std::string& shown = Door.EchoMask.empty() ? s : Door.EchoMask;
  LocalPrint(shown, 0);
  SendToCaller(shown);
}

void RubOut() {
  if (Door.InputLine.empty()) return;
  Door.InputLine.pop_back();
  LocalPrint(RubOutBytes, 0);
  SendToCaller(RubOutBytes);
}

// GetCallerKey makes the same checks as CallerKeysWaiting (the carrier,
// the held output, the window size, the count) and takes a key only when
// one waits: one look at the line instead of two.
std::string ReadRemoteKey() {
  if (Caller.BaudRate == 1) return std::string();
  std::string key;
  GetCallerKey(key);
  return key;
}
