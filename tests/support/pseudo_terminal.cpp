/*
 * Opens the pair and makes it raw before giving out the slave's name; both descriptors stay open
 * for the caller to close.
 */
#include "tests/support/pseudo_terminal.h"

#include <pty.h>
#include <termios.h>

bool OpenRawPseudoTerminal(int& master, int& slave, std::string& slaveName) {
  char name[256] = {};
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
  struct termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  slaveName = name;
  return true;
}
