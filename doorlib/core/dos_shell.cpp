// The shell to DOS: the screen saved to KC40.BSV, the port left alone while
// the sysop's shell runs, then both put back.
//
// KC40.BSV, as BSAVE writes it:
//   offset 0  1 byte   FDh
//   offset 1  2 bytes  the video segment, little-endian (B000h or B800h)
//   offset 3  2 bytes  the offset in that segment, 0
//   offset 5  2 bytes  the length, 4000
//   offset 7  4000     the text screen of page 0, 80 x 25 cells of
//                      character and attribute
#include <errno.h>

#include <cstdint>
#include <cstring>

#include "doorlib/core/door_state.h"
#include "doorlib/core/held_output.h"
#include "doorlib/core/sysop_keys.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/print_line.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/video.h"
#include "support/serial/com_driver.h"

namespace {
const char* const ScreenSaveFile = "KC40.BSV";
constexpr uint8_t SaveMark = 0xFD;
constexpr int HeaderBytes = 7;
constexpr int ScreenBytes = VideoColumns * VideoRows * 2;  // 4000

void Put16(std::string& bytes, uint16_t value) {
  bytes += char(value & 0xFF);
  bytes += char(value >> 8);
}

uint16_t Get16(const std::string& bytes, int at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}
}  // namespace

void SaveScreen() {
  std::string bytes;
  bytes += char(SaveMark);
  Put16(bytes, Door.VideoSegment);
  Put16(bytes, 0);
  Put16(bytes, ScreenBytes);
  bytes.append(reinterpret_cast<const char*>(VideoMemory()), ScreenBytes);
  if (!FileWriteBytes(ScreenSaveFile, bytes)) {
    FatalFileError(WriteFailureError(errno), ScreenSaveFile, 0);
  }
}

void RestoreScreen() {
  std::string bytes;
  // Gone when the sysop left the shell in another folder.
  if (!FileReadBytes(ScreenSaveFile, bytes)) FatalFileError(FileError::FileNotFound, ScreenSaveFile, 0);
  if (int(bytes.size()) < HeaderBytes + ScreenBytes)
    FatalFileError(FileError::InputPastEnd, ScreenSaveFile, 0);
  // Only the page this door saved is loaded back: a header that names any
  // other place would write outside the text screen.
  uint16_t segment = Get16(bytes, 1);
  if (uint8_t(bytes[0]) != SaveMark || (segment != 0xB000 && segment != 0xB800) || Get16(bytes, 3) != 0 ||
      Get16(bytes, 5) != ScreenBytes)
    FatalFileError(FileError::IllegalFunctionCall, ScreenSaveFile, 0);
  std::memcpy(VideoMemory() + Get16(bytes, 3), bytes.data() + HeaderBytes, ScreenBytes);
  VideoChanged();
  FileDelete(ScreenSaveFile);
}

void ShellToDosAndBack() {
  NewLines(2);
  PrintLine("Sysop has exited to DOS, please wait...", 0, 1, 11);
  SaveScreen();
  int16_t error = 0;
  int port = int(Caller.CommPort);
  SendHeldOutput();  // the notice goes out before the port is suspended
  ComSuspend(port, error);  // its errors are of no interest
  bool ran = RunSysopShell();
  ComResume(port, error);
  if (!ran) {
    // No shell could be started: the door ends with the error, the terminal
    // and the port put back by the program's end, the save file removed.
    FileDelete(ScreenSaveFile);
    FatalFileError(FileError::FileNotFound, "the sysop's shell ($SHELL or /bin/sh)", 0);
  }
  RestoreScreen();
  NewLines(2);
  PrintLine("Thank you for waiting!", 0, 1, 11);
}
