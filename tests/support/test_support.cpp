#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/process.h"

static void ThrowOnExit(int code) { throw ProgramEnded{code}; }

void InstallTestExitHook() { SetProgramExitHook(ThrowOnExit); }

namespace {
struct ExitHookEnvironment : ::testing::Environment {
  void SetUp() override { InstallTestExitHook(); }
};
const auto* registered = ::testing::AddGlobalTestEnvironment(new ExitHookEnvironment);
}  // namespace

std::string RealWorldFixtures() {
  return std::string(DOOR_SOURCE_DIR) + "/../shared/fixtures/realworld";
}

std::string MakeTempFolder() {
  char pattern[] = "/tmp/doortest.XXXXXX";
  char* made = mkdtemp(pattern);
  return made ? std::string(made) : std::string("/tmp");
}
