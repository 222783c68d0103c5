#pragma once
#include <string>

void DisplayFile(const std::string& name, int graphics, int paging, int pressAtEnd);
