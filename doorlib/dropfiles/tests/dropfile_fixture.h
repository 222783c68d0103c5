// Help for the drop-file tests: a fresh caller record and screen, the fake
// clock, a temporary folder for the drop file, the fixtures' folders, and
// a caller's line on a pseudo-terminal for the remote cases.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/local_screen.h"

// Clock time of every test: 2026-12-01 10:30:15, minute of the day 630.
constexpr long TestSecondOfDay = 10 * 3600 + 30 * 60 + 15;
constexpr int TestMinuteOfDay = 630;

// Lines joined with an end after each.
std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n");
// The lines of a text split at CR LF, LF or a lone CR (a last line
// without an end counts).
std::vector<std::string> SplitLines(const std::string& text);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// This folder's fixtures, and those of the real-world drop files.
std::string OwnFixture(const std::string& name);
std::vector<std::string> RealWorldFiles(const std::string& endsWith);

// The local screen is read with ScreenRow and ScreenAttribute of
// tests/support/local_screen.h.

// Each test: the records at their start values (the sysop's names and
// the kind set as the start-up sets them), the two windows defined, the
// fake clock at TestSecondOfDay, and a folder for the drop file.
class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts bytes in the folder under the name and makes it the drop file of
  // the kind.
  void Place(const std::string& name, const std::string& bytes, const std::string& kind);
  // The reader of the kind, as the start-up runs it; the exit code when it
  // ended the program, -1000 when it returned.
  int Read();
  // The writer of the kind, as the shut-down runs it.
  int Write();
  std::string DropFileNow() const;
  std::string folder;
  std::string path;
};

// The caller's end of a pseudo-terminal named by COMn, so that the reader's
// comm-port opening really opens it; the port is closed at the end.
struct PseudoLine {
  int port;
  int master = -1;
  explicit PseudoLine(int port);
  ~PseudoLine();
};

// The caller's ends that a test hands a reader: a socket on each of the
// given descriptor numbers, and standard input and output on one socket
// when asked (otherwise standard input is /dev/null, which is no socket);
// the numbers in closed are not open at all. The low descriptors a board
// hands over (WWIV's 4, Talisman's 8) are held by placeholders from the
// program's start, so that the test program's own never take them. All is
// put back when it goes, after port 1 is closed.
struct Handles {
  std::vector<int> numbers;
  bool stdio = false;
  std::vector<int> absent;
  int saved[2] = {-1, -1};
  std::vector<int> callers;  // the caller's ends
  Handles(std::vector<int> sockets, bool onStdio, std::vector<int> closed = {});
  ~Handles();
};

// COMn names a device that does not exist, for as long as it lives.
struct AbsentPort {
  int port;
  explicit AbsentPort(int port);
  ~AbsentPort();
};
