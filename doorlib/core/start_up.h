#pragma once
#include <string>

// The command tail as DOS gives it: the arguments after the program name
// joined with blanks. Set by main before StartUp; leading blanks are dropped
// and the letters a to z made capitals here.
void SetCommandTail(const std::string& tail);
// The same from main's arguments: argv[1] onwards joined with blanks.
void SetCommandLine(int argc, char** argv);
std::string CommandTailOf(int argc, char** argv);
// The door's start: defines the local screen's two windows (rows 1 to 23
// and the status lines on 24 and 25), reads the command tail and lines 1 to
// 4 of the configuration file (drop-file path, board name, sysop's first and
// last name) into Caller, sets Door's defaults, and then either asks for the
// caller's name (LOCAL) or reads the drop file and opens the caller's line.
// Caller is filled and the time limit runs when it returns. Its failures (no
// configuration file, no drop file, no port) are shown on the local screen
// and end the program with exit code 0.
void StartUp();
bool FileExists(const std::string& name);
// FileExists, but a name whose folder is missing is absent too: for the
// sysop a configuration or drop file in a folder that does not exist is
// as missing as one absent from its folder, and both end alike.
bool FileFound(const std::string& name);

// The configuration file, left open by StartUp after its fourth line. The
// door reads its own lines from here (TextFileReadLineOrFail) and closes it
// (TextFileClose); the reminder reads lines 5 to 9.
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
// Whether the tail asks for network mode: NETWORK in a word of it that is
// neither a path nor a line option's value.
bool NetworkOptionGiven(const std::string& optionTail);
