// Every end of the program: the ordinary exit, fatal errors and the signals
// of a board whose caller has gone. Whatever the route, the restore actions
// (console, serial port) run first, in the reverse order of registration.
#pragma once
#include <atomic>
#include <string>

// Registers an action that puts something back (the terminal, the port).
// Each runs at most once, at the program's end.
void AtProgramEnd(void (*restore)());

// Runs the restore actions and ends the program with the code.
[[noreturn]] void ProgramExit(int code);

// One line "door: <text>" on standard error at once. Boards log a door's
// standard error: every start-up failure, fatal error and carrier loss
// leaves such a line, so that a sysop reading the log finds why a node did
// nothing, also when the door ran without a local screen.
void LogLine(const std::string& text);
// The lines given so far, for tests.
std::string LoggedLines();

// Runs the restore actions, writes the report on a line of its own to
// standard error (where the restored terminal shows it), and ends.
[[noreturn]] void ProgramExitWithReport(int code, const std::string& report);
// The last report given, for tests.
std::string LastExitReport();

// Tests: ProgramExit calls this hook instead of ending the process, after
// running the restore actions. The hook must not return (it throws).
void SetProgramExitHook(void (*hook)(int code));

// SIGHUP, SIGTERM, SIGINT and SIGQUIT (the sysop's Ctrl-C and Ctrl-\) mean
// the call is over. The handlers only set a flag and wake WaitForEvent; the
// door acts on the flag. Installing them also unblocks the four, should the
// program have been started with them blocked. Only the first call does
// this; later ones find it done and return.
void SignalsInstall();
// Set by the handlers; read inline, as every carrier test looks at it.
extern std::atomic<bool> CallOverFlag;
inline bool CallOverSignalled() { return CallOverFlag.load(); }
// Readable once one of the four has come (the handler writes to it after
// setting the flag), so that a wait that tested the flag and then polls
// this descriptor cannot miss one; -1 before SignalsInstall.
int CallOverWakeFd();
// Tests: raise or clear the flag as a signal would.
void SetCallOverSignalled(bool on);
