/*
 * Helpers shared by the test programs: program exits become exceptions, and fixtures, temporary
 * folders and case names are provided.
 */
#include "tests/support/test_support.h"

#include <cctype>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/process.h"

// Throwing unwinds to the test, which can check the code, where a real exit would end the whole
// test program.
static void ThrowOnExit(int code) { throw ProgramEnded{code}; }

void InstallTestExitHook() { SetProgramExitHook(ThrowOnExit); }

namespace {
struct ExitHookEnvironment : ::testing::Environment {
  void SetUp() override { InstallTestExitHook(); }
};
// Registered during static initialisation, so the hook is in place before the first test;
// GoogleTest owns and deletes the environment.
const auto* registered = ::testing::AddGlobalTestEnvironment(new ExitHookEnvironment);
}  // namespace

std::string RealWorldFixtures() { return std::string(DOOR_SOURCE_DIR) + "/tests/fixtures/realworld"; }

std::string FixtureBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "the fixture " << path << " cannot be read: " << strerror(errno);
    return "";
  }
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string MakeTempFolder() {
  char pattern[] = "/tmp/doortest.XXXXXX";
  char* made = mkdtemp(pattern);
  return made ? std::string(made) : std::string("/tmp");
}

// GoogleTest wants unique names of letters, digits and underscores: the index keeps equal or cut
// texts apart, and 2 with "A-b" gives "2_A_b".
std::string CaseName(size_t index, const std::string& text) {
  std::string name = std::to_string(index) + "_";
  std::string shown = text.empty() ? "none" : text.substr(0, 40);
  for (char c : shown) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}
