#pragma once
#include <string>

// Reads StringCommand and StringArgument, writes StringResult; leaves
// StringCommand upper-cased.
void StringService();
// StringService with the command given (and StringArgument as it is).
void RunStringCommand(const std::string& command);
