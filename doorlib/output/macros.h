#pragma once
#include <string>

// The value of one @NAME@ token (both @ included); empty for no macro.
// Action macros (@BEEP@, @CLS@, @MORE@, @WAIT@) act and give empty.
std::string ExpandMacro(const std::string& token);
