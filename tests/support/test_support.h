// Help for unit tests: the program's end becomes an exception that a test
// can catch, so that CloseDoor and the fatal errors can be tested.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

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

// The folder of the drop files that real boards wrote (tests/fixtures/realworld).
std::string RealWorldFixtures();
// A fixture file's bytes; a file that cannot be read fails the test with
// its name (and gives an empty text).
std::string FixtureBytes(const std::string& path);
// A new empty temporary folder, removed by the caller or left in /tmp.
std::string MakeTempFolder();

// Runs fn with standard input reading the given bytes (and then its end);
// standard input is put back afterwards.
template <typename Fn>
void WithStandardInput(const std::string& bytes, Fn fn) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  ASSERT_EQ(write(pipeFds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(pipeFds[1]);
  int saved = dup(STDIN_FILENO);
  dup2(pipeFds[0], STDIN_FILENO);
  close(pipeFds[0]);
  fn();
  dup2(saved, STDIN_FILENO);
  close(saved);
}

// A parameterised test's name from the case it runs: its number and its
// text with every character that a test name cannot hold made '_' (an
// empty text is "none"), so that the summary says the case.
std::string CaseName(size_t index, const std::string& text);
