// Help for unit tests: the program's end becomes an exception that a test
// can catch, so that CloseDoor and the fatal errors can be tested.
#pragma once
#include <stdexcept>
#include <string>

struct ProgramEnded {
  int code;
};

// Installs the exit hook (done once for every test program by a global
// test environment in test_support.cpp).
void InstallTestExitHook();

// Runs fn and gives the exit code it ended the program with; -1000 if it
// returned normally.
template <typename Fn>
int ExitCodeOf(Fn fn) {
  try {
    fn();
  } catch (const ProgramEnded& ended) {
    return ended.code;
  }
  return -1000;
}

// The folder of the shared real-world drop files.
std::string RealWorldFixtures();
// A new empty temporary folder, removed by the caller or left in /tmp.
std::string MakeTempFolder();
