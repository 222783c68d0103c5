#pragma once
#include <string>

// Shows a text file to the caller and locally, with @X codes and macros.
// graphics 1: an ANSI caller (GraphicsMode exactly 1) gets the file's
// graphics version, the name followed by "G." (BULLETIN: BULLETING.), when
// it exists; name then holds that name. paging not 0: a More prompt every
// 24 lines. pressAtEnd 1: a Press-any-key prompt at the end.
void DisplayFile(std::string& name, int graphics, int paging, int pressAtEnd);
