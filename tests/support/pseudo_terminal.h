// Test help: a pseudo-terminal pair standing in for the caller's line. The
// test is the caller at the master end; the door opens the slave by its
// name (COMn names it).
#pragma once
#include <string>

// Opens a pair whose line is raw (no echo, no line editing, no character
// translated), so that bytes pass through as a modem line passes them.
// False when the machine gives no pseudo-terminal.
bool OpenRawPseudoTerminal(int& master, int& slave, std::string& slaveName);
