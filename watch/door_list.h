// door-watch without a node: the doors running now.
#pragma once
#include <string>

// Prints one line for each door that answers in the folder (node, socket
// name, caller, program, minutes left, since when); gives the exit code.
int ListDoors(const std::string& folder);
