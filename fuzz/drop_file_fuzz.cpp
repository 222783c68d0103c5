#include "drop_file_fuzz.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"

namespace {
struct ProgramEnded {
  int code;
};
void ThrowOnExit(int code) { throw ProgramEnded{code}; }

std::string folder;

void SetUpOnce() {
  if (!folder.empty()) return;
  SetProgramExitHook(ThrowOnExit);
  // tmpfs when there is one: the write-back syncs every file it replaces.
  char shm[] = "/dev/shm/doorfuzz.XXXXXX";
  char tmp[] = "/tmp/doorfuzz.XXXXXX";
  const char* made = mkdtemp(shm);
  if (!made) made = mkdtemp(tmp);
  if (!made) abort();
  folder = made;
  for (int port = 1; port <= 16; port++) setenv(("COM" + std::to_string(port)).c_str(), "/nonexistent/port", 1);
  // A DOOR.SYS of "COM0:STDIO" puts the caller on standard input and
  // output: give the readings /dev/null there, never the fuzzer's terminal.
  int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) abort();
  if (null > 1) close(null);
  atexit([] {
    std::string command = "rm -rf '" + folder + "'";
    if (system(command.c_str()) != 0) return;
  });
}

void ResetDoor() {
  // A reading that opened a line (standard I/O) leaves it open: close it,
  // as the end of the door would, before the next reading opens it again.
  for (int port = 1; port <= 16; port++) {
    int16_t error = 0;
    ComClose(port, error);
  }
  Caller = CallerRecord();
  Door = DoorState();
  Output = OutputState();
  Caller.SysopFirstName = "JANE";
  Caller.SysopLastName = "SYSOP";
  ClockSetFake(2026, 12, 1, 10 * 3600 + 30 * 60 + 15);
  WinResetAll();
  int16_t error = 0;
  WinDefine(1, 0, 1, 1, 23, 80, error);
  WinOpen(1, error);
  Door.CurrentWindow = 1;
}

struct Kind {
  const char* prefix;
  void (*reader)(const std::string&, const std::string&);
  void (*writer)();
};
const Kind kinds[] = {
    {"PCB1", ReadPcboardSys, WritePcboardSys},
    {"DOORSYS", ReadDoorSys, WriteDoorSys},
    {"WILDCAT", ReadCallinfoBbs, WriteCallinfoBbs},
    {"RBBS", ReadDorinfoDef, WriteDorinfoDef},
};

template <typename Fn>
bool Runs(Fn fn) {
  try {
    fn();
    return true;
  } catch (const ProgramEnded&) {
    return false;
  }
}

[[noreturn]] void Broken(const char* what) {
  fprintf(stderr, "drop-file fuzz: %s\n", what);
  abort();
}

// Reads bytes as the kind and, when the reading returns, writes the file
// back. False when the reading ended the program; the written bytes in out.
bool ReadAndWrite(const Kind& kind, const std::string& kindWord, const std::string& path, const std::string& bytes,
                  std::string& out) {
  ResetDoor();
  Caller.DropFileKind = kindWord;
  Caller.DropFilePath = path;
  if (!FileWriteBytes(path, bytes)) Broken("cannot write the input file");
  if (!Runs([&] { kind.reader("", ""); })) {
    std::string now;
    if (!FileReadBytes(path, now) || now != bytes) Broken("a failed reading changed the file");
    return false;
  }
  if (!Runs([&] { kind.writer(); })) Broken("the writer failed after a good reading");
  if (!FileReadBytes(path, out)) Broken("the written file cannot be read");
  return true;
}
}  // namespace

void FuzzDropFile(const std::string& kindWord, const std::string& fileName, const uint8_t* data, size_t size) {
  SetUpOnce();
  const Kind* kind = nullptr;
  for (const Kind& entry : kinds)
    if (kindWord.rfind(entry.prefix, 0) == 0) kind = &entry;
  if (!kind) abort();
  std::string path = folder + "/" + fileName;
  std::string first, second, third;
  if (!ReadAndWrite(*kind, kindWord, path, std::string(reinterpret_cast<const char*>(data), size), first)) return;
  if (!ReadAndWrite(*kind, kindWord, path, first, second)) Broken("the writer's output does not read");
  if (!ReadAndWrite(*kind, kindWord, path, second, third)) Broken("the writer's output does not read");
  if (second != third) Broken("the writer's form is not stable");
}
