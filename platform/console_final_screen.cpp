// The door draws on the terminal's alternate screen, which the terminal
// puts away when the door ends. A PC's text screen stays as the program
// left it, and a sysop needs its last lines ("Carrier Dropped...", a
// start-up failure, the goodbye): so once the terminal is given back, the
// door's last screen is written onto the ordinary screen, in its colours.
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/console_state.h"
#include "platform/files.h"
#include "platform/video.h"

namespace {
std::string Colour(uint8_t attribute) {
  int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
  return "\x1b[0;" + std::string(foreground & 8 ? "1;" : "") + (attribute & 0x80 ? "5;" : "") +
         std::to_string(30 + PcToAnsi[foreground & 7]) + ";" + std::to_string(40 + PcToAnsi[background]) + "m";
}

bool Blank(const uint8_t* cell) { return (cell[0] == ' ' || cell[0] == 0) && (cell[1] & 0x70) == 0; }

// A row is blank when every cell is a blank on a black background.
bool BlankRow(const uint8_t* cells) {
  for (int column = 0; column < VideoColumns; column++)
    if (!Blank(cells + column * 2)) return false;
  return true;
}
}  // namespace

void ConsoleWriteFinalScreen() {
  const uint8_t* page = VideoMemory();
  // Only down to the last row that is not blank, with the cursor after
  // it: written whole, the blank rows under a short message (a start-up
  // failure on row 1) would push it out of view into the scroll-back.
  int rows = VideoRows;
  while (rows > 0 && BlankRow(page + (rows - 1) * VideoColumns * 2)) rows--;
  std::string out;
  for (int row = 0; row < rows; row++) {
    const uint8_t* cells = page + row * VideoColumns * 2;
    int end = VideoColumns;
    while (end > 0 && Blank(cells + (end - 1) * 2)) end--;
    int shown = -1;
    for (int column = 0; column < end; column++) {
      const uint8_t* cell = cells + column * 2;
      if (cell[1] != shown) {
        out += Colour(cell[1]);
        shown = cell[1];
      }
      unsigned char c = cell[0] ? cell[0] : ' ';
      AppendUtf8(out, c < 0x20 || c >= 0x7F ? Cp437ToUnicode(c) : char32_t(c));
    }
    out += "\x1b[0m\r\n";
  }
  WriteAll(STDOUT_FILENO, out);
}
