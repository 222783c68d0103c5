#include "dropfile_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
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
    {"DOOR32", ReadDoor32Sys, nullptr},  // never written back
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
  return ExitCodeOf([&] {
    if (KindOf(Caller.DropFileKind).writer) KindOf(Caller.DropFileKind).writer();
  });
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

namespace {
// The low descriptors a board hands over (WWIV's 4, Talisman's 8) must not
// be the test program's own: they are held by placeholders from the start,
// so that the driver's descriptors come above them.
constexpr int LowestFree = 10;
void PlaceHolder(int n) {
  int none = open("/dev/null", O_RDONLY);
  if (none != n) {
    dup2(none, n);
    close(none);
  }
}
const bool reserved = [] {
  for (int n = 3; n < LowestFree; n++)
    if (fcntl(n, F_GETFD) == -1) PlaceHolder(n);
  return true;
}();

// The caller's ends that a test hands the door: a socket on the given
// descriptor numbers, and standard input and output on a socket when asked
// (otherwise standard input is /dev/null, which is no socket). All are put
// back at the end of the scope, after the port is closed.
}  // namespace

Handles::Handles(std::vector<int> sockets, bool onStdio, std::vector<int> closed)
    : numbers(std::move(sockets)), stdio(onStdio), absent(std::move(closed)) {
  EXPECT_TRUE(reserved);
  for (int n : absent) close(n);
  for (int n : numbers) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    dup2(pair[0], n);
    close(pair[0]);
    callers.push_back(pair[1]);
  }
  fflush(stdout);
  saved[0] = dup(STDIN_FILENO);
  saved[1] = dup(STDOUT_FILENO);
  if (stdio) {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    dup2(pair[0], STDIN_FILENO);
    dup2(pair[0], STDOUT_FILENO);
    close(pair[0]);
    callers.push_back(pair[1]);
  } else {
    int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    close(none);
  }
}

Handles::~Handles() {
  int16_t error;
  ComClose(1, error);
  dup2(saved[0], STDIN_FILENO);
  dup2(saved[1], STDOUT_FILENO);
  close(saved[0]);
  close(saved[1]);
  for (int n : numbers) n < LowestFree ? PlaceHolder(n) : void(close(n));
  for (int n : absent) PlaceHolder(n);
  for (int c : callers) close(c);
}

AbsentPort::AbsentPort(int port) : port(port) {
  setenv(("COM" + std::to_string(port)).c_str(), "/nonexistent/port", 1);
}

AbsentPort::~AbsentPort() { unsetenv(("COM" + std::to_string(port)).c_str()); }
