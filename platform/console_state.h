// What the console's files share: whether the terminal is ours, and the
// descriptor the keyboard is read from.
#pragma once
#include <string>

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

// A character as UTF-8, and the PC's colour order (blue first) in ANSI
// colour order (red first).
void AppendUtf8(std::string& out, char32_t u);
extern const int PcToAnsi[8];

// After the console has given the terminal back: the door's last screen
// written onto it, so that it stays readable once the door has ended.
void ConsoleWriteFinalScreen();
