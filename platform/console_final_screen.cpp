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
}  // namespace

void ConsoleWriteFinalScreen() {
  const uint8_t* page = VideoMemory();
  std::string out;
  for (int row = 0; row < VideoRows; row++) {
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
