#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/process.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
}  // namespace

TEST(DosPathName, DropsTrailingBlanksAndIgnoresLetterCasePerComponent) {
  std::string dir = MakeTempFolder();
  mkdir((dir + "/Boards").c_str(), 0755);
  Write(dir + "/Boards/doorconf.cfg", "x");
  EXPECT_EQ(DosPathName(dir + "/BOARDS/DOORCONF.CFG "), dir + "/Boards/doorconf.cfg");
  EXPECT_EQ(DosPathName(dir + "/boards/DoorConf.Cfg"), dir + "/Boards/doorconf.cfg");
  // A name that matches nothing comes back as written, without its blanks.
  EXPECT_EQ(DosPathName(dir + "/NOPE/X.CFG  "), dir + "/NOPE/X.CFG");
}

// A file that does not exist yet is named in the folder that does, whatever
// the letter case the folder was given in, so that it can be created there.
TEST(DosPathName, ANewFileGoesIntoTheFolderFoundWithoutRegardToCase) {
  std::string dir = MakeTempFolder();
  mkdir((dir + "/Boards").c_str(), 0755);
  mkdir((dir + "/Boards/Node1").c_str(), 0755);
  EXPECT_EQ(DosPathName(dir + "/BOARDS/NODE1/NEW.SYS "), dir + "/Boards/Node1/NEW.SYS");
  EXPECT_EQ(DosPathName(dir + "/BOARDS/NODE2/NEW.SYS"), dir + "/Boards/NODE2/NEW.SYS");
  ASSERT_TRUE(FileWriteBytes(dir + "/BOARDS/NODE1/KC40.BSV", "saved"));
  ASSERT_TRUE(FileReplace(dir + "/boards/node1/DOOR.SYS", "new\r\n"));
  std::string bytes;
  ASSERT_TRUE(FileReadBytes(dir + "/Boards/Node1/KC40.BSV", bytes));
  EXPECT_EQ(bytes, "saved");
  ASSERT_TRUE(FileReadBytes(dir + "/Boards/Node1/DOOR.SYS", bytes));
  EXPECT_EQ(bytes, "new\r\n");
}

TEST(DosFindFirstFile, AnswersTheDosCodes) {
  std::string dir = MakeTempFolder();
  Write(dir + "/PCBOARD.SYS", "x");
  EXPECT_EQ(DosFindFirstFile(dir + "/pcboard.sys", 0x3F), 0);
  EXPECT_EQ(DosFindFirstFile(dir + "/DOOR.SYS", 0x3F), 2);
  EXPECT_EQ(DosFindFirstFile(dir + "/missing/DOOR.SYS", 0x3F), 3);
  EXPECT_EQ(DosFindFirstFile(dir + "/*.SYS", 0x3F), 0);
  EXPECT_EQ(DosFindFirstFile(dir + "/*.DEF", 0x3F), 18);
}

// Every way of naming a file, in any letter case, with or without
// trailing blanks, reaches the same entry in each of the calls that look
// for it; a name that matches nothing, a missing folder, a folder and a
// link to nothing are each told apart as DOS tells them.
TEST(DosNames, EachCallFindsTheEntryTheNameStandsFor) {
  std::string dir = MakeTempFolder();
  mkdir((dir + "/Boards").c_str(), 0755);
  mkdir((dir + "/Boards/Node1").c_str(), 0755);
  mkdir((dir + "/Boards/Node1/Sub").c_str(), 0755);
  Write(dir + "/Boards/Node1/door.sys", "sys");
  ASSERT_EQ(symlink((dir + "/Boards/Node1/door.sys").c_str(), (dir + "/Boards/Node1/link.sys").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/Boards/Node1/gone.sys").c_str(), (dir + "/Boards/Node1/dangling").c_str()), 0);
  struct Case {
    const char* name;
    bool read;         // FileReadBytes gives "sys"
    int findCode;      // DosFindFirstFile
    bool mayWrite;     // FileMayWrite (the test runs as the files' owner)
  };
  const Case cases[] = {
      {"/Boards/Node1/door.sys", true, 0, true},
      {"/Boards/Node1/door.sys   ", true, 0, true},
      {"/Boards/Node1/DOOR.SYS", true, 0, true},
      {"/BOARDS/NODE1/DOOR.SYS ", true, 0, true},
      {"/boards/Node1/door.sys", true, 0, true},
      {"/Boards/Node1/link.sys", true, 0, true},
      {"/BOARDS/node1/LINK.SYS", true, 0, true},
      {"/Boards/Node1/missing.sys", false, 2, false},
      {"/BOARDS/NODE1/MISSING.SYS", false, 2, false},
      {"/Boards/Missing/door.sys", false, 3, false},
      {"/Boards/Node1/Sub", false, 0, true},
      {"/BOARDS/NODE1/SUB", false, 0, true},
      {"/Boards/Node1/dangling", false, 0, false},
      {"/BOARDS/NODE1/DANGLING", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = dir + c.name;
    std::string bytes = "before";
    EXPECT_EQ(FileReadBytes(name, bytes), c.read);
    EXPECT_EQ(bytes, c.read ? "sys" : "");
    EXPECT_EQ(DosFindFirstFile(name, 0x3F), c.findCode);
    EXPECT_EQ(FileMayWrite(name), c.mayWrite);
  }
}

TEST(TextFile, EveryLineEndEndsALineAndALastLineNeedsNone) {
  std::string dir = MakeTempFolder();
  Write(dir + "/t.txt", "one\r\ntwo\nthree\rfour\r\n\r\nsix");
  TextFile file;
  ASSERT_TRUE(TextFileOpen(file, dir + "/T.TXT"));
  std::string line;
  std::vector<std::string> lines;
  while (TextFileReadLine(file, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));
}

TEST(TextFile, CtrlZEndsTheFileAsOnDos) {
  std::string dir = MakeTempFolder();
  Write(dir + "/t.txt", "one\r\ntwo\x1a\r\nafter\r\n");
  TextFile file;
  ASSERT_TRUE(TextFileOpen(file, dir + "/t.txt"));
  std::string line;
  std::vector<std::string> lines;
  while (TextFileReadLine(file, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

TEST(TextFile, ReadingPastTheEndIsInputPastEndOfFileNamingTheFile) {
  std::string dir = MakeTempFolder();
  Write(dir + "/t.txt", "only\n");
  TextFile file;
  ASSERT_TRUE(TextFileOpen(file, dir + "/t.txt"));
  EXPECT_EQ(TextFileReadLineOrFail(file), "only");
  EXPECT_EQ(ExitCodeOf([&] { TextFileReadLineOrFail(file); }), 62);
  EXPECT_NE(LastExitReport().find("Input past end of file"), std::string::npos);
  EXPECT_NE(LastExitReport().find(dir + "/t.txt"), std::string::npos);
  EXPECT_NE(LastExitReport().find("line 2"), std::string::npos);
}

TEST(FileReplace, KeepsPermissionsAndLeavesNoTemporaryFile) {
  std::string dir = MakeTempFolder();
  std::string path = dir + "/DOOR.SYS";
  Write(path, "old");
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(FileReplace(path, "new\r\n"));
  std::string bytes;
  ASSERT_TRUE(FileReadBytes(path, bytes));
  EXPECT_EQ(bytes, "new\r\n");
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(DosFindFirstFile(dir + "/.DOOR.SYS.*", 0), 18);
}

// A linked drop file stays a link, and the file it names is the one
// written, also when the link is named in another letter case.
TEST(FileReplace, ALinkedDropFileStaysALink) {
  struct Case {
    const char* link;     // where the board's link stands
    const char* replace;  // the name the door writes it back by
  } cases[] = {{"/DOOR.SYS", "/DOOR.SYS"}, {"/Node1/DOOR.SYS", "/NODE1/door.sys "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replace);
    std::string dir = MakeTempFolder();
    mkdir((dir + "/Node1").c_str(), 0755);
    Write(dir + "/board-door.sys", "old");
    ASSERT_EQ(symlink((dir + "/board-door.sys").c_str(), (dir + c.link).c_str()), 0);
    ASSERT_TRUE(FileReplace(dir + c.replace, "new"));
    struct stat info;
    ASSERT_EQ(lstat((dir + c.link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    std::string bytes;
    ASSERT_TRUE(FileReadBytes(dir + "/board-door.sys", bytes));
    EXPECT_EQ(bytes, "new");
  }
}

// No new files in the folder and no run folder for a journal: the file is
// not rewritten without one.
TEST(FileReplace, FailureLeavesTheOldFileAlone) {
  std::string dir = MakeTempFolder();
  std::string path = dir + "/DOOR.SYS";
  Write(path, "old");
  Write(dir + "/plain-file", "");
  SetRunFolderForTests(dir + "/plain-file/run");
  chmod(dir.c_str(), 0500);  // no new files in the folder
  bool replaced = FileReplace(path, "new");
  chmod(dir.c_str(), 0700);
  SetRunFolderForTests("");
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  EXPECT_FALSE(replaced);
  std::string bytes;
  ASSERT_TRUE(FileReadBytes(path, bytes));
  EXPECT_EQ(bytes, "old");
}
