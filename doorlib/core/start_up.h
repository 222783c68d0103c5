#pragma once
#include <string>

// The command tail as DOS gives it: the arguments after the program name
// joined with blanks. Set by main before StartUp.
void SetCommandTail(const std::string& tail);
void StartUp();
bool FileExists(const std::string& name);

// The configuration file, left open by StartUp after its fourth line for
// the main program to read lines 5 to 9.
struct TextFile;
TextFile& ConfigFile();
