// The harness of the drop-file fuzz targets: the input bytes become the drop
// file of one kind in a temporary folder, and the kind's reader runs on it
// with the fake clock, every comm port naming nothing, and the program's
// end turned into an exception. A reading that ends the program ("Input past
// end of file", "Overflow", the port refused) is a valid outcome; a crash,
// a sanitizer report or a broken promise below is not.
//
// When the reader returns, the writer must succeed, and the writer's output
// must read back: read and written again twice, the second and the third
// output are the same bytes (the writer's form is stable).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

void FuzzDropFile(const std::string& kind, const std::string& fileName, const uint8_t* data, size_t size);
