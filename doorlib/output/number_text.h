// Numbers written as text the way the door shows them to callers and on the
// status lines: one leading blank when not negative (a minus sign
// otherwise), no trailing blank, no decimal point for whole values.
#pragma once
#include <string>

std::string NumberText(double value);
