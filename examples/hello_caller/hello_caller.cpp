// Hello caller: a door that greets the caller by name, asks one question
// and answers it, in colour, then hands the caller back to the board.
//
//   hello_caller DOORCONF.CFG          for the caller the board's drop file names
//   hello_caller DOORCONF.CFG LOCAL    on the sysop's own terminal
//
// The configuration file needs only the four lines every door has: the
// drop file's path, the board's name, the sysop's first and last name.
#include "doorlib/door.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  StartUp();
  TextFileClose(ConfigFile());  // no lines of its own
  Door.ProgramName = "Hello Caller";
  Door.ProgramVersion = "1.0";

  ClearScreen();
  PrintLine("@X0EHello, @X0F@FIRST@@X0E, and welcome to @X0B@BOARDNAME@@X0E!", 0, 2, 14);

  // One key, Y or N (either case), right behind the question.
  Door.AllowedKeys = "YyNn";
  GetInput("Do you like the colours here (Y/N)? ", 0, -1, 10);
  Door.AllowedKeys = AllCharacters();
  if (Door.InputLine == "Y" || Door.InputLine == "y") {
    PrintLine("@X0CSo @X0Ddo @X09we@X0F!", 0, 1, 15);
  } else {
    PrintLine("@X07Grey it is, then.", 0, 1, 7);
  }
  PrintLine("You have @X0F@MINLEFT@@X07 minutes left today, @USER@.", 0, 2, 7);
  CloseDoor();
}
