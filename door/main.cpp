// Cadger Bell: the donation reminder. The door names the board, tells the
// caller of being an unregistered user, says how much to send and where
// (lines 5 to 9 of the configuration file), waits ten seconds and returns
// the caller to the board.
#include <strings.h>

#include <cstdio>
#include <string>

#include "doorlib/core/door_state.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/core/start_up.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/screen_control.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {
const char* const ProgramName = "Cadger Bell";
const char* const ProgramVersion = "1.o";
std::string PayLines[5];

// The command line's own help, before anything else is done. As
// everything on the door's command line, the words are taken whatever
// their letter case.
const char* const Usage[] = {
    "Usage: door CONFIGFILE [options]",
    "",
    "A BBS door: the board starts it for one caller. Options, anywhere after it:",
    "  LOCAL                   local mode: no drop file nor port; asks for a name",
    "  PCB121, PCB122          the drop file is PCBOARD.SYS in the PCBoard 12 layout,",
    "                          caller on COM1 or COM2",
    "  DOORSYS, WILDCAT, RBBS  the drop file is DOOR.SYS, CALLINFO.BBS, DORINFOx.DEF",
    "  IRQ=n, ADDR=&Hxxx       the port's IRQ and base address",
    "  LOCKED:rate             open the port at this locked rate",
    "  PS2                     use the PS/2 port table",
    "  NETWORK                 network mode: the status line shows the node number",
    "",
    "Without a kind option the kind comes from the drop file's name (configuration",
    "line 1). Port n is the device named by the environment variable COMn (for",
    "example COM1=/dev/pts/4), otherwise /dev/ttyS<n-1>.",
    "",
    "  -h, --help              show this text",
    "  --version               show the program's name and version",
};

bool SameWord(const char* argument, const char* word) { return strcasecmp(argument, word) == 0; }

// True when the first argument asked for the help or the version, which
// are then on standard output.
bool HelpAsked(int argc, char** argv) {
  if (argc < 2) return false;
  std::string text;
  if (SameWord(argv[1], "--help") || SameWord(argv[1], "-h")) {
    for (const char* line : Usage) text += std::string(line) + "\n";
  } else if (SameWord(argv[1], "--version")) {
    text = std::string("door (") + ProgramName + ") " + ProgramVersion + "\n";
  } else {
    return false;
  }
  fwrite(text.data(), 1, text.size(), stdout);
  return true;
}

std::string Rule() {
  const std::string line(1, '\xC4');  // the single horizontal line of code page 437
  auto run = [&](int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += line;
    return s;
  };
  return "@X08" + run(13) + "@X07" + run(11) + "@X0F" + run(7) + "@X07" + run(11) + "@X08" + run(12);
}

// One row of the reminder: one PrintLine call, centred first when marked.
struct ReminderRow {
  const std::string* text;
  bool centred;
  int lineEnds;
  int colour;
};

// The reminder's rows, printed once the screen is cleared: they are made
// only then, so that the caller's first byte (the clear) does not wait for
// them.
void PrintReminder() {
  const std::string empty;
  const std::string bell = "@BEEP@";
  const std::string title = "@X04C@X0Ca@X0Fdg@X0Ce@X04r B@X0Ce@X0Fl@X04l@X0F!";
  const std::string rule = Rule();
  const std::string unregistered =
      "@X05Y@X0Do@X0Fu @X05a@X0Dr@X0Fe @X05a@X0Dn @X0CUNREGISTERED @X05u@X0Ds@X0Fe@X0Dr @X05o@X0Dn "
      "@X0E@BOARDNAME@@X0D!";
  const std::string donate =
      "@X08P@X07l@X0Fe@X07a@X08se d@X07o@X0Fn@X07a@X08te t@X07o @X08t@X07h@X0Fi@X07s @X08s@X07y@X0Fs@X07t@X08em "
      "a@X07n@X0Fd @X08l@X070@X0Fo@X07Z@X08e t@X07h@X0Fi@X07s @X08a@X07n@X0Fn@X07o@X08ying d@X07e@X0Fl@X07a@X08y...";
  const std::string send = "@X09Send ";
  const std::string dollars = " @X09dollars to:";
  const std::string delay = "@X0F10 @X08second delay...";

  const ReminderRow rows[] = {
      {&bell, false, 0, 10},          {&title, true, 1, 10},         {&rule, true, 1, 15},
      {&empty, false, 1, 15},         {&unregistered, false, 1, 10}, {&donate, false, 1, 10},
      {&empty, false, 1, 15},         {&send, false, 0, 15},         {&PayLines[0], false, 0, 15},
      {&dollars, false, 1, 15},       {&empty, false, 1, 15},        {&empty, false, 1, 15},
      {&PayLines[2], false, 1, 15},   {&PayLines[3], false, 1, 15},  {&PayLines[4], false, 1, 15},
      {&empty, false, 1, 15},         {&empty, false, 1, 15},        {&PayLines[1], false, 1, 9},
      {&empty, false, 1, 9},          {&delay, false, 1, 10},
  };
  for (const ReminderRow& row : rows) {
    if (row.centred) CentreNext(*row.text);
    PrintLine(*row.text, 0, row.lineEnds, row.colour);
  }
}

void ReminderScreen() {
  StartUp();
  Door.ProgramName = ProgramName;
  Door.ProgramVersion = ProgramVersion;
  for (std::string& line : PayLines) line = TextFileReadLineOrFail(ConfigFile());
  ClearScreen();
  TextFileClose(ConfigFile());
  PrintReminder();
  Delay(10);
  CloseDoor();
}

// The board's SIGHUP, SIGTERM and SIGINT, and the sysop's SIGQUIT, are caught
// before anything else of the program runs (its pre-initialisers come before
// every library's and its own initialisers and main): a call ended while the
// door is still starting ends through the shut-down, not by the signal's
// default action.
void InstallSignalsFirst(int, char**, char**) { SignalsInstall(); }
__attribute__((section(".preinit_array"), used)) void (*const installSignalsFirst)(int, char**, char**) =
    InstallSignalsFirst;
}  // namespace

int main(int argc, char** argv) {
  if (HelpAsked(argc, argv)) return 0;
  // The command tail as DOS would give it: the words after the program's
  // name, joined with blanks.
  std::string tail;
  for (int i = 1; i < argc; i++) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  SetCommandTail(tail);
  ReminderScreen();
}
