// What every format shares: the missing drop file at start-up and at exit,
// too few lines, and the safe replacement of the file.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "doorlib/dropfiles/caller_record.h"
#include "dropfile_fixture.h"
#include "tests/support/failing_disk.h"
#include "tests/support/test_support.h"
#include "platform/process.h"

namespace {
struct KindCase {
  const char* kind;
  const char* name;
  int linesNeeded;      // the reader's lines
};
// A local caller's drop file of each kind.
std::string LocalFile(const std::string& kind) {
  if (kind == "DOORSYS") {
    std::vector<std::string> lines = SplitLines(FixtureBytes(OwnFixture("typical-DOOR.SYS")));
    lines[0] = "COM0:";
    return Lines(lines);
  }
  if (kind == "WILDCAT") {
    std::vector<std::string> lines = SplitLines(FixtureBytes(OwnFixture("typical-CALLINFO.BBS")));
    lines[27] = "LOCAL";
    return Lines(lines);
  }
  if (kind == "RBBS") {
    std::vector<std::string> lines = SplitLines(FixtureBytes(OwnFixture("typical-DORINFO1.DEF")));
    lines[4] = "0 BAUD,N,8,1";
    return Lines(lines);
  }
  std::string record(128, ' ');
  record.replace(0, 8, "-1 0-1 0");
  record.replace(84, 10, "MARY JONES");
  record[125] = '0';  // PCBoard 14: no port
  record[10] = 'L';   // PCBoard 12: rate "L", local (other data in the 14 layout)
  return record;
}

const KindCase textKinds[] = {
    {"DOORSYS", "DOOR.SYS", 31},
    {"WILDCAT", "CALLINFO.BBS", 29},
    {"RBBS", "DORINFO1.DEF", 12},
};
const char* allKinds[] = {"PCB14", "PCB121", "PCB122", "DOORSYS", "WILDCAT", "RBBS"};

using DropFileCommon = DropFileTest;

// Only the red line on the local screen, exit code 0, nothing created.
TEST_F(DropFileCommon, MissingFileAtStartUpIsReportedOnTheLocalScreen) {
  for (const char* kind : allKinds) {
    SCOPED_TRACE(kind);
    SetUp();
    Caller.DropFileKind = kind;
    Caller.DropFilePath = folder + "/NOSUCH.SYS";
    EXPECT_EQ(Read(), 0);
    std::string expected = "Could not find ( " + folder + "/NOSUCH.SYS )!";
    EXPECT_EQ(ScreenRow(1), expected);
    EXPECT_EQ(ScreenAttribute(1, 1), 0x0C);  // light red on black
    EXPECT_EQ(ScreenAttribute(1, int(expected.size())), 0x0C);
    EXPECT_FALSE(std::filesystem::exists(Caller.DropFilePath));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(Caller.DataBits, 8);  // the first steps ran
    EXPECT_EQ(Caller.SysopName, "JANE SYSOP");
    TearDown();
  }
}

// A drop file in a folder that does not exist is as missing for the sysop
// as one absent from its folder: the same red line, exit code 0, and the
// standard-error line that names it.
TEST_F(DropFileCommon, MissingFileOrFolderAtStartUpEndsAlikeWithALogLine) {
  for (const char* name : {"/NOSUCH.SYS", "/nofolder/DOOR.SYS"}) {
    SCOPED_TRACE(name);
    SetUp();
    Caller.DropFileKind = "DOORSYS";
    Caller.DropFilePath = folder + name;
    std::string before = LoggedLines();
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(ScreenRow(1), "Could not find ( " + folder + name + " )!");
    EXPECT_EQ(LoggedLines().substr(before.size()), "door: no drop file " + folder + name + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    TearDown();
  }
}

// The board removed the file during the call: "File not found", and no
// file made up in its place.
TEST_F(DropFileCommon, MissingFileAtExitIsFileNotFound) {
  for (const char* kind : allKinds) {
    SCOPED_TRACE(kind);
    SetUp();
    Place("DROP.FILE", LocalFile(kind), kind);
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    std::filesystem::remove(path);
    EXPECT_EQ(Write(), 53);
    EXPECT_NE(LastExitReport().find("File not found"), std::string::npos) << LastExitReport();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    TearDown();
  }
}

// Too few lines: "Input past end of file" (exit code 62), the file as it was.
TEST_F(DropFileCommon, TooFewLinesIsInputPastEndOfFile) {
  for (const auto& c : textKinds) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> lines = SplitLines(LocalFile(c.kind));
    for (int count = 0; count < c.linesNeeded; count++) {
      SetUp();
      std::string text = Lines(std::vector<std::string>(lines.begin(), lines.begin() + count));
      Place(c.name, text, c.kind);
      EXPECT_EQ(Read(), 62) << count << " lines";
      EXPECT_NE(LastExitReport().find("Input past end of file"), std::string::npos);
      EXPECT_NE(LastExitReport().find("line " + std::to_string(count + 1)), std::string::npos) << LastExitReport();
      EXPECT_EQ(DropFileNow(), text);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
      TearDown();
    }
  }
}

TEST_F(DropFileCommon, WriteBackKeepsThePermissionsAndLeavesNoTemporaryFile) {
  for (const char* kind : allKinds) {
    SCOPED_TRACE(kind);
    SetUp();
    Place("DROP.FILE", LocalFile(kind), kind);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    ASSERT_EQ(Write(), -1000) << LastExitReport();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    TearDown();
  }
}

// The write-back on a disk that fails: the error the failure names, and
// the old file whole with no temporary file beside it.
TEST_F(DropFileCommon, AWriteBackThatFailsEndsWithTheErrorOfTheFailure) {
  struct ErrorCase {
    int error;
    int code;
    const char* name;
  };
  const ErrorCase errors[] = {
      {EIO, 57, "Device I/O error"},
      {ENOSPC, 61, "Disk full"},
      {EDQUOT, 61, "Disk full"},
      {EFBIG, 75, "Path/File access error"},
  };
  for (const char* kind : allKinds) {
    for (const ErrorCase& c : errors) {
      SCOPED_TRACE(std::string(kind) + " " + c.name);
      SetUp();
      std::string old = LocalFile(kind);
      Place("DROP.FILE", old, kind);
      ASSERT_EQ(Read(), -1000) << LastExitReport();
      int code;
      {
        FailingDisk disk(folder, c.error);
        code = Write();
      }
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(LastExitReport().find(c.name), 0u) << LastExitReport();
      EXPECT_NE(LastExitReport().find("DROP.FILE"), std::string::npos) << LastExitReport();
      EXPECT_EQ(DropFileNow(), old);
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
      TearDown();
    }
  }
}

// The name as the configuration gives it: a trailing blank, other case.
TEST_F(DropFileCommon, DropFileNameIsFoundAsDosWouldFindIt) {
  Place("door.sys", LocalFile("DOORSYS"), "DOORSYS");
  Caller.DropFilePath = folder + "/DOOR.SYS ";
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  ASSERT_EQ(Write(), -1000) << LastExitReport();
  EXPECT_EQ(SplitLines(ReadBytes(folder + "/door.sys")).size(), 31u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// A drop file name that is a folder: an access error, not a crash.
TEST_F(DropFileCommon, FolderInPlaceOfTheFileIsAnAccessError) {
  for (const char* kind : allKinds) {
    SCOPED_TRACE(kind);
    SetUp();
    std::filesystem::create_directory(folder + "/DROP.SYS");
    Caller.DropFileKind = kind;
    Caller.DropFilePath = folder + "/DROP.SYS";
    EXPECT_EQ(Read(), 75);
    TearDown();
  }
}
}  // namespace
