// The sysop's chat with the caller, run inside GetInput's polling loop.
// The chat state belongs to the running GetInput call.
#pragma once
#include <string>

struct InputCall {
  int maxLength = 0;          // 0 no limit, -1 one-key mode
  long deadline = 0;          // inactivity deadline, a second of the day
  std::string minuteShown;    // hh:mm last shown on the status lines
  float leftShown = 0;        // minutes left last shown
  int chatMode = 0;           // 1 while a chat runs
  long chatStart = 0;         // second of the day the chat began
  std::string savedLine;      // the answer, limit, keys and mask of the input
  int savedMaxLength = 0;     // that the chat interrupted
  std::string savedAllowedKeys;
  std::string savedEchoMask;
};

void StartChat(InputCall& call);
// Ends the chat; GetInput then shows its prompt again with the answer typed
// before the chat.
void EndChat(InputCall& call);
// The local cursor has reached column 79 during a chat: the unfinished word
// moves to the next line. False when the line holds no blank (the word then
// runs on over the screen edge and the line buffer is emptied).
bool ChatWrap();
