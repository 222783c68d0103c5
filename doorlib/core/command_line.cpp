// The command tail from a program's arguments, as DOS would give it: the
// words after the program's name, joined with blanks.
#include <string>

#include "doorlib/core/start_up.h"

std::string CommandTailOf(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; i++) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void SetCommandLine(int argc, char** argv) { SetCommandTail(CommandTailOf(argc, argv)); }
