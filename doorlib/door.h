// The door library: everything a door program needs, in one header.
//
//   #include "doorlib/door.h"      (installed: include/kestreldoor/doorlib/door.h)
//
// A door is a program that a bulletin-board system starts for one caller.
// The board leaves the caller's data in a drop file and names the caller's
// line; the door talks to the caller over that line while the sysop watches
// the same screen, with two status lines under it, on the local console.
// The library does the rest: it reads and writes back the drop file, keeps
// the caller's time limit and an inactivity limit, watches the carrier,
// answers the sysop's keys (chat, shell, hang-up, time), and renders @X
// colour codes and @macros for both screens.
//
// ORDER OF CALLS
//
//   1. SetCommandLine(argc, argv)   the command line as the board gave it
//   2. StartUp()                    reads the configuration and the drop file,
//                                   opens the caller's line
//   3. (optional) read the door's own configuration lines, then close the
//      file: ConfigFile(), TextFileReadLineOrFail, TextFileClose
//   4. set what the door may set (see DOOR STATE below), for instance
//      Door.ProgramName and Door.ProgramVersion for the status line
//   5. output and input, as often as the door likes: PrintLine, ClearScreen,
//      DisplayFile, GetInput, Delay, ...
//      PrintLine gathers the caller's bytes of several lines into one
//      write; they go out by the door's next wait (GetInput, Delay, a More
//      prompt), its next look at the caller's keys, its next SendToCaller,
//      or once a few kilobytes or milliseconds have gathered. A door about
//      to work a long while on its own after printing ("Please wait...")
//      sends them first with SendToCaller("").
//   6. CloseDoor()                  says goodbye, writes the drop file back,
//                                   puts the line back and ends the program
//
// The smallest door that works:
//
//   #include "doorlib/door.h"
//   int main(int argc, char** argv) {
//     SetCommandLine(argc, argv);
//     StartUp();
//     TextFileClose(ConfigFile());
//     PrintLine("@X0EHello, @X0F@FIRST@@X0E!", 0, 1, 14);
//     CloseDoor();
//   }
//
// Run it as a board would: `mydoor DOORCONF.CFG` (the drop file named in
// line 1 of the configuration), or `mydoor DOORCONF.CFG LOCAL` for a try on
// the sysop's own terminal (it asks for a name). The options of the command
// line (LOCAL, DOORSYS, LOCKED:38400, ...) are the same for every door.
//
// THE CONFIGURATION FILE
//
// Its first four lines belong to StartUp: the drop file's full path, the
// board's name, the sysop's first name and the sysop's last name. StartUp
// leaves the file open after line 4. A door reads lines of its own from
// there on (TextFileReadLineOrFail(ConfigFile()) gives the next line, and
// ends the program with "Input past end of file" when there is none) and
// then closes it with TextFileClose(ConfigFile()). A door with no lines of
// its own only closes it; a file with more lines than a door reads is fine.
//
// WHERE THINGS END
//
// Nothing throws and nothing returns an error to the door. The ends of a
// call all go through CloseDoor and end the program with exit code 0: the
// door's own end, the time running out, the inactivity limit, the carrier
// dropping, the sysop's return key and the board's hang-up signals. So any
// PrintLine, GetInput or Delay may not return: what must be kept goes into
// Caller (written back to the drop file) before the call goes on. A file that cannot be read or written ends
// the program with the error's name on standard error and a nonzero code.
//
// THE RECORDS
//
// Caller (doorlib/dropfiles/caller_record.h): the caller, the line and the
//   board, filled by StartUp from the drop file (or the local log-on).
//   A door reads UserName, FirstName, BoardName, SysopFirstName,
//   SysopLastName, City, SecurityLevel, MinutesLeft (kept up to date while
//   the door prints and waits), GraphicsMode (0 plain text, 1 ANSI) and
//   BaudRate (1: a local caller, nothing goes to a line). Switches hold
//   SwitchOn (-1) or SwitchOff (0). What the door changes in Caller is
//   written back to the drop file by CloseDoor, for the board to see.
// Door (doorlib/core/door_state.h): the library's state. A door sets
//   ProgramName, ProgramVersion  shown in the middle of status line 25
//   StatusBrand                  the left of status line 25 (" Kestrelcord 4.0B")
//   InputColour                  the colour of what is typed (11)
//   EchoMask                     shown for each typed character (empty: the
//                                character itself; "*" for a password)
//   InactivityLimit              seconds without a key before the call ends (300)
//   AllowedKeys                  the characters GetInput accepts (all of 1 to 255)
//   StayOnLine                   1: the next GetInput writes no line end after
//                                the answer (one-shot)
//   and reads InputLine, GetInput's answer.
// Output (doorlib/output/output_state.h): the output pipeline's state.
//   CurrentForeground and CurrentBackground are the colours now; PageMode
//   (0 none, 1 More prompt, 2 Press-any-key prompt) pauses after every 24
//   lines; LineCount counts the lines since the last pause or clear.
//
// COLOURS AND TEXT
//
// Colours are the 16 PC colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 white, 8 to 15 their bright forms; KeepColour (-5)
// leaves the colour as it is. In a text, @Xbf sets background b and
// foreground f as two hexadecimal digits (@X0E yellow on black, @X1F white
// on blue). Macros stand for caller data: @USER@, @FIRST@, @BOARDNAME@,
// @CITY@, @MINLEFT@, @TIMELEFT@, @SECURITY@, @NODE@, @SYSDATE@, @SYSTIME@
// and more (doorlib/output/macros.cpp); @BEEP@, @CLS@, @MORE@ and @WAIT@
// act instead (a bell, a clear screen, a pause prompt). A caller without
// ANSI gets the text without colour sequences. Texts are bytes of code
// page 437, as a caller's terminal shows them.
//
// Never pass what the caller typed to PrintLine as the text: an @ in it
// would be read as a colour code or a macro (@CLS@, @WAIT@).
#pragma once

#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/core/remote_io.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/core/start_up.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/display_file.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/pause_prompts.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/screen_control.h"
#include "platform/files.h"
