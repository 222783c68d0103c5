// What a sysop meets first: the drop file found and kept whatever the
// letter case of its path, start-up failures that can be seen (on the
// terminal and in the board's log of standard error), and the command
// line's help.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e_support.h"

namespace {
std::string Fixture(const std::string& name) {
  std::ifstream in(SourceDir() + "/doorlib/dropfiles/tests/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fixture with one line (1-based) replaced, so that its caller is at
// the local keyboard and no port is opened.
std::string LocalDropFile(const std::string& fixture, int line, const std::string& text) {
  std::vector<std::string> lines = CrLfLines(Fixture(fixture));
  lines.at(size_t(line - 1)) = text;
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// A PCBoard 14 record of a local caller (port "0").
std::string LocalPcboardSys() {
  std::string r(128, ' ');
  r.replace(0, 8, "-1 0-1 0");
  r[11] = 'Y';
  r.replace(13, 5, "38400");
  r.replace(84, 10, "MARY JONES");
  r[109] = 45;
  r[110] = 0;
  r[125] = '0';
  return r;
}

struct KindCase {
  std::string name;      // as the board writes it, and as line 1 names it
  std::string content;
  size_t nameLine;       // the caller's name line of a text kind (0: the record)
  std::string callerName;
};
}  // namespace

// A board on Linux writes lower-case names. Each kind is still recognised
// from them: the door runs to its end and writes each file back in its own
// format (a text file keeps its lines; the record stays a record).
TEST(StartUpDropFile, LowerCasePathsOfEveryKindAreReadAndWrittenBackAsTheirKind) {
  const KindCase cases[] = {
      {"door.sys", LocalDropFile("typical-DOOR.SYS", 1, "COM0:"), 10, "JOHN SMITH"},
      {"Door.Sys", LocalDropFile("typical-DOOR.SYS", 1, "COM0:"), 10, "JOHN SMITH"},
      {"callinfo.bbs", LocalDropFile("typical-CALLINFO.BBS", 28, "LOCAL"), 1, "JOHN SMITH"},
      {"dorinfo1.def", LocalDropFile("typical-DORINFO1.DEF", 5, "0 BAUD,N,8,1"), 7, "JOHN"},
      {"pcboard.sys", LocalPcboardSys(), 0, "MARY JONES"},
  };
  // All at once: each run lasts the reminder's ten seconds.
  std::vector<std::unique_ptr<TempFolder>> folders;
  std::vector<std::unique_ptr<HeadlessDoor>> doors;
  for (const KindCase& c : cases) {
    folders.push_back(std::make_unique<TempFolder>());
    TempFolder& folder = *folders.back();
    folder.Write(c.name, c.content);
    folder.Write("DOORCONF.CFG", ConfigText(folder.File(c.name)));
    doors.push_back(std::make_unique<HeadlessDoor>(folder, std::vector<std::string>{"DOORCONF.CFG"}, ""));
  }
  for (size_t i = 0; i < std::size(cases); i++) {
    const KindCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(doors[i]->Wait(30000), 0) << doors[i]->Err();
    EXPECT_EQ(doors[i]->Err(), "");
    std::string after = folders[i]->Read(c.name);
    if (c.nameLine == 0) {
      ASSERT_EQ(after.size(), 128u);
      EXPECT_EQ(after.substr(0, 8), "-10 -10 ") << "the switches written back as flag texts";
      EXPECT_EQ(after.substr(84, 10), c.callerName);
      EXPECT_EQ(after.substr(8), c.content.substr(8));
    } else {
      std::vector<std::string> before = CrLfLines(c.content), lines = CrLfLines(after);
      ASSERT_GE(lines.size(), c.nameLine);
      EXPECT_EQ(lines[0], before[0]) << "its first line is kept, not made a record";
      EXPECT_EQ(Trimmed(lines[c.nameLine - 1]), Trimmed(before[c.nameLine - 1]));
      EXPECT_NE(after.find(c.callerName), std::string::npos);
    }
  }
}

// A text drop file under the name PCBOARD.SYS (the board's kind mistaken)
// is not read as a record, nor written back: byte for byte as it was, with
// a message that names it.
TEST(StartUpDropFile, TextFileNamedPcboardSysIsLeftByteForByte) {
  TempFolder folder;
  std::string text = DoorSysText("GR");
  folder.Write("PCBOARD.SYS", text);
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("PCBOARD.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "");
  EXPECT_EQ(door.Wait(20000), 0) << door.Err();
  EXPECT_EQ(folder.Read("PCBOARD.SYS"), text);
  EXPECT_EQ(door.Err(),
            "door: " + folder.File("PCBOARD.SYS") + " is not a PCBOARD.SYS record: it begins \"COM1:\"\n");
}

// A missing drop file, and one in a folder that does not exist, end alike:
// exit code 0, and a line in the board's log that names it.
TEST(StartUpDropFile, MissingDropFileOrFolderIsNamedOnStandardError) {
  for (const char* name : {"DOOR.SYS", "nofolder/DOOR.SYS"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    folder.Write("DOORCONF.CFG", ConfigText(folder.File(name)));
    HeadlessDoor door(folder, {"DOORCONF.CFG"}, "");
    EXPECT_EQ(door.Wait(20000), 0) << door.Err();
    EXPECT_EQ(door.Err(), "door: no drop file " + folder.File(name) + "\n");
  }
}
