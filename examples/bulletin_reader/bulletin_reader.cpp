// Bulletin reader: a door that shows the caller a text file, a page at a
// time, then waits for a key and hands the caller back to the board.
//
//   bulletin_reader BULLETIN.CFG [LOCAL]
//
// Its configuration file has the four lines every door has (the drop
// file's path, the board's name, the sysop's first and last name) and one
// of its own: line 5, the bulletin file to show. The file may hold @X
// colour codes and @macros; an ANSI caller gets its graphics version
// (BULLETIN shows BULLETING when there is one).
#include <string>

#include "doorlib/door.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  StartUp();
  std::string bulletin = TextFileReadLineOrFail(ConfigFile());
  TextFileClose(ConfigFile());
  Door.ProgramName = "Bulletin Reader";
  Door.ProgramVersion = "1.0";

  ClearScreen();
  CentreNext("@X1F Today's bulletin @X07");
  PrintLine("@X1F Today's bulletin @X07", 0, 2, 15);
  // The graphics version for ANSI callers; a More prompt every 24 lines,
  // which the caller may answer N to stop; Press any key at the end.
  DisplayFile(bulletin, 1, 1, 1);
  CloseDoor();
}
