#pragma once
#include <string>

// The command tail as DOS gives it: the arguments after the program name
// joined with blanks. Set by main before StartUp; leading blanks are dropped
// and the letters a to z made capitals here.
void SetCommandTail(const std::string& tail);
void StartUp();
bool FileExists(const std::string& name);
// FileExists, but a name whose folder is missing is absent too: for the
// sysop a configuration or drop file in a folder that does not exist is
// as missing as one absent from its folder, and both end alike.
bool FileFound(const std::string& name);

// The configuration file, left open by StartUp after its fourth line for
// the main program to read lines 5 to 9.
struct TextFile;
TextFile& ConfigFile();

// The steps of StartUp that tests look at one by one.
// ConfigName runs up to and including the first blank; OptionTail is the rest.
void SplitCommandTail(const std::string& tail, std::string& configName, std::string& optionTail);
// The kind that line 1 of the configuration names, whatever its letters'
// case ("PCB14" when none).
std::string DropFileKindOfPath(const std::string& path, const std::string& kind);
// The options of the tail, in the order of their table (not NETWORK).
void ApplyOptions(const std::string& optionTail);
