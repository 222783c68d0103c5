// Chat: sysop and caller type into the same input loop, each in a colour of
// their own; a word that reaches the screen edge moves whole to the next line.
#include "doorlib/core/chat.h"

#include "doorlib/core/door_state.h"
#include "doorlib/core/sysop_keys.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"

void StartChat(InputCall& call) {
  NewLines(3);
  PrintLine("Sysop started chat at " + ClockTimeText().substr(0, 5), 0, 1, 15);
  NewLines(1);
  std::string greeting = "Hello, " + Caller.UserName + ". This is " + Caller.SysopName + ". ";
  PrintLine(greeting, 0, 0, 10);
  // The line buffer holds the current screen line, which ChatWrap reads.
  call.savedLine = Door.InputLine;
  Door.InputLine = greeting;
  call.savedMaxLength = call.maxLength;
  call.maxLength = 0;
  call.savedAllowedKeys = Door.AllowedKeys;
  Door.AllowedKeys = Door.FullKeySet;
  call.savedEchoMask = Door.EchoMask;
  Door.EchoMask.clear();
  call.chatMode = 1;
  call.chatStart = ClockSecondsOfDay();
}

void EndChat(InputCall& call) {
  call.chatMode = 0;
  NewLines(3);
  PrintLine("Sysop ended chat at " + ClockTimeText().substr(0, 5), 0, 1, 15);
  Door.InputLine.clear();
  NewLines(2);
  Door.AllowedKeys = call.savedAllowedKeys;
  Door.EchoMask = call.savedEchoMask;
  call.maxLength = call.savedMaxLength;
  CreditChatTime(call.chatStart);
  Door.InputLine = call.savedLine;
}

bool ChatWrap() {
  // Positions in the line buffer are screen columns: a chat line always
  // starts in column 1.
  size_t blank = Door.InputLine.rfind(' ');
  if (blank == std::string::npos) {
    Door.InputLine.clear();
    return false;
  }
  EraseBack(int(blank) + 1);  // the blank and the unfinished word, both screens
  NewLines(1);
  Door.InputLine = Door.InputLine.substr(blank + 1);
  PrintLine(Door.InputLine, 0, 0, KeepColour);
  return true;
}
