// The sysop's console. When standard output is a terminal it is drawn with
// ncursesw from video memory page 0 (code page 437 shown as Unicode, the 16
// PC colours, blink, the hardware cursor) and the keyboard is read without
// waiting, as DOS keys. Otherwise nothing is drawn and the keyboard is empty.
#pragma once
#include <string>

// Takes over the terminal when standard output is one; registers the
// restore action. Safe to call more than once.
void ConsoleStart();
bool ConsoleActive();
// Whether standard output is a terminal, which ConsoleStart takes over;
// without one, ConsoleStart draws nothing and reads no keyboard.
bool ConsoleHasTerminal();
// Draws video memory onto the terminal now (does nothing when inactive).
void ConsoleRefresh();
// Redraws when the last redraw is more than a few milliseconds old.
void ConsoleRefreshSoon();
// Puts the terminal back as it was before ConsoleStart.
void ConsoleStop();
// The terminal's bell, when the console runs.
void ConsoleBell();
// Around the shell to DOS: give the terminal back, then take it again.
void ConsoleSuspend();
void ConsoleResume();

// The local keyboard, read without waiting: "" when no key waits, one
// character for a typed key (Enter 13, Backspace 8, Esc 27), or NUL and the
// scan code for function and Alt keys (F1 to F10: 59 to 68, Alt-X 45,
// Alt-N 49). Unicode typed by the sysop becomes its code page 437 byte, or
// is dropped.
std::string ConsoleReadKey();
// The descriptor to poll for keys, or -1.
int ConsoleKeyboardFd();
// A key a watcher typed (a DOS key as ConsoleReadKey gives it): it comes
// after the keys typed at the console itself, as one more keyboard. Keys
// beyond a type-ahead's worth are dropped, as a full BIOS buffer does.
void ConsoleQueueWatcherKey(const std::string& key);

// Plain console output and input (the start-up failures and the local
// log-on questions). Before ConsoleStart or without a terminal, output goes
// to standard output (ANSI colours only on a terminal) and lines are read
// from standard input. Once the console runs, output goes to video memory
// at the hardware cursor in the colour given (PC colour on black) and the
// line is typed on the local keyboard with Backspace editing.
void ConsolePlainWrite(const std::string& text, int colour);
// One line without its line end; false at the end of standard input.
bool ConsolePlainReadLine(std::string& line);

// Tests: keys and lines that the fake keyboard gives before anything else.
void ConsolePushKey(const std::string& key);
void ConsolePushLine(const std::string& line);
void ConsoleClearFakeInput();

// Code page 437 to Unicode, and back (0 when there is none).
char32_t Cp437ToUnicode(unsigned char c);
int UnicodeToCp437(char32_t u);
