#include "dropfile_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "support/serial/com_driver.h"
#include "tests/support/door_setup.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const auto& line : lines) text += line + end;
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
    if (text[end] == '\r' && at < text.size() && text[at] == '\n') at++;
  }
  return lines;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string OwnFixture(const std::string& name) {
  return std::string(DOOR_SOURCE_DIR) + "/doorlib/dropfiles/tests/fixtures/" + name;
}

std::vector<std::string> RealWorldFiles(const std::string& endsWith) {
  std::vector<std::string> found;
  std::error_code error;
  std::filesystem::directory_iterator folder(RealWorldFixtures(), error);
  if (error) {
    ADD_FAILURE() << "the fixture folder " << RealWorldFixtures() << " cannot be read: " << error.message();
    return found;
  }
  for (const auto& entry : folder) {
    std::string name = entry.path().filename().string();
    if (name.size() >= endsWith.size() && name.compare(name.size() - endsWith.size(), endsWith.size(), endsWith) == 0)
      found.push_back(entry.path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void DropFileTest::SetUp() {
  TearDown();
  // A port a reader opened in an earlier part of the test. (The driver has
  // two channels, bound to the first two ports it is asked about: the
  // tests' callers are on COM1 and COM2.)
  for (int port = 1; port <= 2; port++) {
    int16_t error = 0;
    ComClose(port, error);
  }
  ResetRecords();
  Output.LocalEcho = false;  // the readers turn it on
  Output.CurrentForeground = 3;
  ClockSetFake(2026, 12, 1, TestSecondOfDay);
  ResetLocalScreen();
  Caller.SysopFirstName = "JANE";
  Caller.SysopLastName = "SYSOP";
  Caller.BoardName = "Kestrel's Nest BBS";
  folder = MakeTempFolder();
}

void DropFileTest::TearDown() {
  if (!folder.empty()) std::filesystem::remove_all(folder);
  folder.clear();
}

void DropFileTest::Place(const std::string& name, const std::string& bytes, const std::string& kind) {
  path = folder + "/" + name;
  WriteBytes(path, bytes);
  Caller.DropFilePath = path;
  Caller.DropFileKind = kind;
}

namespace {
struct KindEntry {
  const char* prefix;
  void (*reader)(const std::string&, const std::string&);
  void (*writer)();
};
const KindEntry kinds[] = {
    {"PCB1", ReadPcboardSys, WritePcboardSys},
    {"DOORSYS", ReadDoorSys, WriteDoorSys},
    {"WILDCAT", ReadCallinfoBbs, WriteCallinfoBbs},
    {"RBBS", ReadDorinfoDef, WriteDorinfoDef},
};
const KindEntry& KindOf(const std::string& kind) {
  for (const auto& entry : kinds)
    if (kind.rfind(entry.prefix, 0) == 0) return entry;
  throw std::runtime_error("no such kind " + kind);
}
}  // namespace

int DropFileTest::Read() {
  return ExitCodeOf([&] { KindOf(Caller.DropFileKind).reader(Door.IrqOption, Door.AddressOption); });
}

int DropFileTest::Write() {
  return ExitCodeOf([&] { KindOf(Caller.DropFileKind).writer(); });
}

std::string DropFileTest::DropFileNow() const { return ReadBytes(path); }

PseudoLine::PseudoLine(int port) : port(port) {
  int slave = -1;
  std::string name;
  if (!OpenRawPseudoTerminal(master, slave, name)) return;
  close(slave);
  setenv(("COM" + std::to_string(port)).c_str(), name.c_str(), 1);
}

PseudoLine::~PseudoLine() {
  int16_t error = 0;
  ComClose(port, error);
  if (master >= 0) close(master);
  unsetenv(("COM" + std::to_string(port)).c_str());
}

AbsentPort::AbsentPort(int port) : port(port) {
  setenv(("COM" + std::to_string(port)).c_str(), "/nonexistent/port", 1);
}

AbsentPort::~AbsentPort() { unsetenv(("COM" + std::to_string(port)).c_str()); }
