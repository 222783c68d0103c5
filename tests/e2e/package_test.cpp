// A door author's three ways to build a door on the library, each from an
// empty folder with a build description of a few lines: find_package of
// the installed library, add_subdirectory of the source tree, and a
// pkg-config command line. Each builds the hello-caller example and runs
// it for a caller on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "e2e_support.h"

namespace {
const std::string Question = "Do you like the colours here (Y/N)? ";

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command with its output in the folder's build.log; true
// when it succeeded. The log is shown when it did not.
bool Shell(const TempFolder& folder, const std::string& command) {
  std::string log = folder.File("build.log");
  int status = std::system(("(" + command + ") > " + Quote(log) + " 2>&1").c_str());
  if (status != 0) ADD_FAILURE() << command << "\n" << folder.Read("build.log");
  return status == 0;
}

// The compiler and flags of this build (a sanitizer build's library needs
// its runtime in the door too).
std::string CompilerFlags() { return DOOR_EXTRA_FLAGS; }

std::string CMakeConfigure(const std::string& source, const std::string& build, const std::string& more) {
  std::string flags = CompilerFlags();
  return Quote(DOOR_CMAKE) + " -S " + Quote(source) + " -B " + Quote(build) + " -G Ninja -DCMAKE_CXX_COMPILER=" +
         Quote(DOOR_CXX) + " -DCMAKE_CXX_FLAGS=" + Quote(flags) + " -DCMAKE_EXE_LINKER_FLAGS=" + Quote(flags) + " " +
         more;
}

// The library as this build installs it, into a folder of the test's own.
// (A build that makes no install rules, DOOR_INSTALL off, has no folder.)
std::string Install(const TempFolder& folder) {
  std::string prefix = folder.File("prefix");
  Shell(folder, Quote(DOOR_CMAKE) + " --install " + Quote(DOOR_BUILD_DIR) + " --prefix " + Quote(prefix));
  return prefix;
}

// The door's source as an author has it: one file in an empty folder.
std::string DoorFolder(const TempFolder& folder) {
  std::string door = folder.File("hello");
  Shell(folder, "mkdir -p " + Quote(door) + " && cp " + Quote(SourceDir() + "/examples/hello_caller/hello_caller.cpp") +
                    " " + Quote(door + "/hello.cpp"));
  return door;
}

// The built door for an ANSI-less caller who answers Y.
void ExpectTheDoorRuns(const std::string& program) {
  TempFolder folder;
  CallerLine caller;
  folder.Write("DOOR.SYS", DoorSysText("NG"));
  folder.Write("DOOR.CFG", folder.File("DOOR.SYS") + "\r\nKestrel's Nest BBS\r\nJane\r\nSysop\r\n");
  HeadlessDoor door(folder, {"DOOR.CFG"}, "", {"COM1=" + caller.slaveName}, program);
  ASSERT_TRUE(caller.ReadUntil(Question, 15000)) << caller.received;
  caller.Send("y");
  EXPECT_TRUE(caller.ReadUntil("Please wait . . .", 15000)) << caller.received;
  EXPECT_EQ(door.Wait(10000), 0) << door.Err();
  EXPECT_NE(caller.received.find("Hello, John, and welcome to Kestrel's Nest BBS!\r\n\r\n" + Question +
                                 "y\r\nSo do we!\r\n"),
            std::string::npos)
      << caller.received;
}
}  // namespace

TEST(DoorAuthor, BuildsADoorWithFindPackageOfTheInstalledLibrary) {
  if (std::string(DOOR_BUILD_DIR).empty()) GTEST_SKIP() << "this build installs nothing";
  TempFolder folder;
  std::string prefix = Install(folder);
  std::string door = DoorFolder(folder);
  folder.Write("hello/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\n"
               "project(HelloDoor CXX)\n"
               "find_package(KestrelDoor 4.0 REQUIRED)\n"
               "add_executable(hello hello.cpp)\n"
               "target_link_libraries(hello PRIVATE KestrelDoor::doorlib)\n");
  ASSERT_TRUE(Shell(folder, CMakeConfigure(door, door + "/build", "-DCMAKE_PREFIX_PATH=" + Quote(prefix)) +
                                " && " + Quote(DOOR_CMAKE) + " --build " + Quote(door + "/build")));
  ExpectTheDoorRuns(door + "/build/hello");
}

TEST(DoorAuthor, BuildsADoorWithTheLibrarysSourceAddedAsASubdirectoryWithoutItsTests) {
  TempFolder folder;
  std::string door = DoorFolder(folder);
  // The author's project has tests of its own (BUILD_TESTING on); the
  // library's own tests and their GoogleTest stay out of the build.
  folder.Write("hello/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.25)\n"
               "project(HelloDoor CXX)\n"
               "include(CTest)\n"
               "add_subdirectory(" + SourceDir() + " kestreldoor)\n"
               "add_executable(hello hello.cpp)\n"
               "target_link_libraries(hello PRIVATE KestrelDoor::doorlib)\n");
  ASSERT_TRUE(Shell(folder, CMakeConfigure(door, door + "/build", "") + " && " + Quote(DOOR_CMAKE) + " --build " +
                                Quote(door + "/build") + " --target hello"));
  EXPECT_EQ(::Run("grep -ci gtest " + Quote(door + "/build/build.ninja")), "0\n");
  EXPECT_EQ(::Run("grep -c _tests " + Quote(door + "/build/build.ninja")), "0\n");
  ExpectTheDoorRuns(door + "/build/hello");
}

TEST(DoorAuthor, BuildsADoorWithPkgConfig) {
  if (std::string(DOOR_BUILD_DIR).empty()) GTEST_SKIP() << "this build installs nothing";
  TempFolder folder;
  std::string prefix = Install(folder);
  std::string door = DoorFolder(folder);
  // The file lies in the library folder the build chose (lib, or lib/<machine> for /usr).
  ASSERT_TRUE(Shell(folder, "cd " + Quote(door) + " && export PKG_CONFIG_PATH=$(dirname $(find " + Quote(prefix) +
                                " -name kestreldoor.pc)) && " + Quote(DOOR_CXX) + " -std=c++20 " + CompilerFlags() +
                                " hello.cpp $(pkg-config --cflags --libs kestreldoor) -o hello"));
  ExpectTheDoorRuns(door + "/hello");
}
