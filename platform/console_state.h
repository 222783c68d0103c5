// What the console's files share: whether the terminal is ours, and the
// descriptor the keyboard is read from.
#pragma once

struct ConsoleStateRecord {
  bool active = false;     // ncurses runs on standard output
  bool suspended = false;  // given back for the shell to DOS
  int keyboard = -1;       // standard input when it is a terminal, else -1
  bool keyboardGone = false;  // the terminal hung up: nothing more to read
};
extern ConsoleStateRecord ConsoleState;

// The terminal draws and the keyboard is read now.
inline bool ConsoleTerminalOn() { return ConsoleState.active && !ConsoleState.suspended; }

// Forgets what the keyboard had typed ahead (at start and after the shell).
void ConsoleKeyboardForget();
void ConsoleClearFakeLines();
