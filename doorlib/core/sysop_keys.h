#pragma once
#include <string>

// deadline: GetInput's inactivity deadline, which the shell key sets anew.
void SysopKey(const std::string& key, long& deadline);
void EraseBack(int column);
void SaveScreen();
void RestoreScreen();
// F5: the sysop's shell with the screen saved and put back.
void ShellToDosAndBack();
