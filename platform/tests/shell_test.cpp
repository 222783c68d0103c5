// The shell to DOS, with standard output not a terminal: the shell runs
// on standard input and output as they are.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/shell.h"
#include "tests/support/test_support.h"

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class SysopShell : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = MakeTempFolder();
    const char* shell = getenv("SHELL");
    hadShell = shell != nullptr;
    if (shell) oldShell = shell;
  }
  void TearDown() override {
    if (hadShell) setenv("SHELL", oldShell.c_str(), 1);
    else unsetenv("SHELL");
  }
  std::string Script(const std::string& body) {
    std::string path = folder + "/shell.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return path;
  }
  std::string folder, oldShell;
  bool hadShell = false;
};

TEST_F(SysopShell, RunsTheShellAndGivesItNoDescriptorOfTheDoor) {
  // A descriptor the door holds open, such as the caller's line.
  int line = open("/dev/null", O_RDONLY);
  ASSERT_GE(line, 0);
  ASSERT_EQ(dup2(line, 57), 57);
  setenv("SHELL", Script("ls /proc/$$/fd > " + folder + "/fds; exit 3").c_str(), 1);
  EXPECT_TRUE(RunSysopShell());  // it ran; its exit code is its own business
  std::string fds = ReadAll(folder + "/fds");
  EXPECT_NE(fds.find("0\n"), std::string::npos);
  EXPECT_EQ(fds.find("57\n"), std::string::npos) << fds;
  close(57);
  close(line);
}

TEST_F(SysopShell, AShellThatCannotStartGivesFalse) {
  setenv("SHELL", (folder + "/no-such-shell").c_str(), 1);
  EXPECT_FALSE(RunSysopShell());
}

TEST_F(SysopShell, WithoutShellSetBinShReadsStandardInput) {
  unsetenv("SHELL");
  std::string commands = "echo ran > " + folder + "/ran\nexit 0\n";
  bool ran = false;
  WithStandardInput(commands, [&] { ran = RunSysopShell(); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(ReadAll(folder + "/ran"), "ran\n");
}

volatile sig_atomic_t interrupts = 0;
void CountInterrupt(int) { interrupts = interrupts + 1; }

// The sysop's Ctrl-C in the shell reaches the whole foreground group; the
// door must not take it as the end of the call.
TEST_F(SysopShell, InterruptsWhileTheShellRunsAreNotTheDoors) {
  struct sigaction count = {}, old;
  count.sa_handler = CountInterrupt;
  sigemptyset(&count.sa_mask);
  sigaction(SIGINT, &count, &old);
  interrupts = 0;
  setenv("SHELL", Script("kill -INT $PPID").c_str(), 1);
  EXPECT_TRUE(RunSysopShell());
  EXPECT_EQ(interrupts, 0);
  raise(SIGINT);  // the door's own handler is back afterwards
  EXPECT_EQ(interrupts, 1);
  sigaction(SIGINT, &old, nullptr);
}
}  // namespace
