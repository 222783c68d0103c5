/*
 * Checks CommandTailOf against argument lists laid out as main receives them, with the program
 * name first and a null pointer last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorlib/core/start_up.h"

namespace {
TEST(CommandLine, TheArgumentsAfterTheProgramsNameAreJoinedWithBlanks) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
  };
  const Case cases[] = {
      {{"door"}, ""},
      {{"door", "doorconf.cfg"}, "doorconf.cfg"},
      {{"door", "DOORCONF.CFG", "LOCAL"}, "DOORCONF.CFG LOCAL"},
      {{"door", "conf", "", "IRQ=5"}, "conf  IRQ=5"},  // an empty argument keeps its place
  };
  for (const Case& c : cases) {
    // argv holds pointers to writable characters, so they point into copies that live until the
    // call is done.
    std::vector<std::string> copies = c.args;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(CommandTailOf(int(copies.size()), argv.data()), c.tail);
  }
}
}  // namespace
