// Plain console output and line input, for the start-up failures and the
// local log-on. Before the console runs (or without a terminal) they are
// standard output and standard input; once it runs, they are the BIOS
// teletype on video memory page 0 and the local keyboard.
#include <errno.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_state.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/video.h"
#include "platform/wait.h"

namespace {
// Taken from the front; a vector, unlike a deque, makes nothing at start-up.
std::vector<std::string> fakeLines;
int lastColour = 7;


// On a terminal: the colour as an ANSI sequence and the PC's characters
// as UTF-8. Into a file or a pipe: the bytes as they are.
void WriteToStandardOutput(const std::string& text, int colour) {
  if (!isatty(STDOUT_FILENO)) {
    WriteAll(STDOUT_FILENO, text);
    return;
  }
  std::string out;
  bool coloured = colour >= 0 && colour <= 15;
  if (coloured)
    out += "\x1b[0;" + std::string(colour & 8 ? "1;" : "") + std::to_string(30 + PcToAnsi[colour & 7]) + "m";
  for (char c : text) {
    unsigned char byte = c;
    if (byte >= 0x80) AppendUtf8(out, Cp437ToUnicode(byte));
    else out += c;
  }
  if (coloured) out += "\x1b[0m";
  WriteAll(STDOUT_FILENO, out);
}

// The BIOS teletype on page 0: CR, LF, BS and BEL act, everything else is
// a cell in the colour given on black; the whole screen scrolls.
void Teletype(const std::string& text, int colour) {
  int page = 0, row = 0, column = 0;
  VideoGetCursor(page, row, column);
  if (page != 0 || row < 0 || row >= VideoRows || column < 0 || column >= VideoColumns) row = column = 0;
  uint8_t attribute = uint8_t(colour & 0x0F);
  uint8_t* memory = VideoMemory();
  for (char c : text) {
    unsigned char byte = c;
    bool newLine = false;
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      newLine = true;
    } else if (byte == '\b') {
      if (column > 0) column--;
    } else if (byte == 7) {
      VideoBell();
    } else {
      memory[2 * (row * VideoColumns + column)] = byte;
      memory[2 * (row * VideoColumns + column) + 1] = attribute;
      if (++column == VideoColumns) {
        column = 0;
        newLine = true;
      }
    }
    if (newLine) {
      if (row < VideoRows - 1) row++;
      else VideoScrollUp(0, 0, 0, VideoRows - 1, VideoColumns - 1, attribute);
    }
  }
  VideoSetCursor(0, row, column);
  VideoChanged();
}

bool ReadStandardInputLine(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    char c;
    ssize_t count = read(STDIN_FILENO, &c, 1);
    if (count < 0 && errno == EINTR) {
      if (CallOverSignalled()) return false;
      continue;
    }
    if (count <= 0) return any;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Typed on the local keyboard, echoed into video memory, with Backspace
// taking back the last character. Function and Alt keys do nothing. Once
// a terminal that hung up has given its last keys, the input has ended, as
// at the end of standard input.
bool ReadKeyboardLine(std::string& line) {
  line.clear();
  for (;;) {
    if (CallOverSignalled()) return false;
    std::string key = ConsoleReadKey();
    if (key.empty()) {
      if (ConsoleState.keyboardGone) return false;
      // A key or the terminal's hang-up (or a signal) wakes the wait;
      // nothing else can end the line.
      WaitForEvent(-1);
      continue;
    }
    unsigned char c = key[0];
    if (key.size() != 1) continue;
    if (c == '\r') {
      Teletype("\r\n", lastColour);
      return true;
    }
    if (c == '\b') {
      if (!line.empty()) {
        line.pop_back();
        Teletype("\b \b", lastColour);
      }
      continue;
    }
    if (c < ' ') continue;
    line += char(c);
    Teletype(std::string(1, char(c)), lastColour);
  }
}
}  // namespace

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | (u >> 6));
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | (u >> 12));
    out += char(0x80 | ((u >> 6) & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

const int PcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void ConsolePlainWrite(const std::string& text, int colour) {
  lastColour = colour >= 0 && colour <= 15 ? colour : 7;
  if (ConsoleState.active) Teletype(text, lastColour);
  else WriteToStandardOutput(text, colour);
}

bool ConsolePlainReadLine(std::string& line) {
  if (!fakeLines.empty()) {
    line = fakeLines.front();
    fakeLines.erase(fakeLines.begin());
    return true;
  }
  if (ConsoleState.active && ConsoleState.keyboard >= 0 && !ConsoleState.keyboardGone)
    return ReadKeyboardLine(line);
  if (ConsoleState.active) {
    // The screen is ours but the answers come from a file or a pipe: they
    // are shown as if typed.
    if (!ReadStandardInputLine(line)) return false;
    Teletype(line + "\r\n", lastColour);
    return true;
  }
  return ReadStandardInputLine(line);
}

void ConsolePushLine(const std::string& line) { fakeLines.push_back(line); }

void ConsoleClearFakeLines() { fakeLines.clear(); }
