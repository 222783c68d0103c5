// Drop files that are broken: empty, cut off at any length, binary garbage,
// over-long lines, numbers that no field can hold. Each gives a clear error
// with the file untouched, or a sound reading that is written back whole;
// never a crash or a hang.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>
#include <set>

#include "doorlib/dropfiles/caller_record.h"
#include "dropfile_fixture.h"
#include "tests/support/test_support.h"
#include "platform/process.h"

namespace {
struct Kind {
  const char* kind;
  const char* name;
  const char* fixture;
  int localLine;            // the line that makes the caller local
  const char* localText;
  size_t linesWritten;      // 0: as many as the file has
};
const Kind textKinds[] = {
    {"DOORSYS", "DOOR.SYS", "typical-DOOR.SYS", 1, "COM0:", 31},
    {"WILDCAT", "CALLINFO.BBS", "typical-CALLINFO.BBS", 28, "LOCAL", 0},
    {"RBBS", "DORINFO1.DEF", "typical-DORINFO1.DEF", 5, "0 BAUD,N,8,1", 12},
};

std::string LocalText(const Kind& kind) {
  std::vector<std::string> lines = SplitLines(FixtureBytes(OwnFixture(kind.fixture)));
  lines[size_t(kind.localLine - 1)] = kind.localText;
  return Lines(lines);
}

class BrokenInput : public DropFileTest {
 protected:
  // No port of this machine is touched: every COMn names nothing, so that
  // a garbled file that reads as a remote call ends at the port's opening.
  void SetUp() override {
    DropFileTest::SetUp();
    for (int port = 1; port <= 16; port++) setenv(("COM" + std::to_string(port)).c_str(), "/nonexistent/port", 1);
  }
  void TearDown() override {
    for (int port = 1; port <= 16; port++) unsetenv(("COM" + std::to_string(port)).c_str());
    DropFileTest::TearDown();
  }

  // Reads the bytes as the kind. A reading that ends the program leaves the
  // file as it was; one that returns is written back whole. The exit code.
  int ReadAndWriteSoundly(const Kind& kind, const std::string& bytes) {
    Place(kind.name, bytes, kind.kind);
    int code = Read();
    if (code != -1000) {
      EXPECT_EQ(DropFileNow(), bytes) << "a failed reading leaves the file as it was";
      return code;
    }
    EXPECT_EQ(Write(), -1000) << LastExitReport();
    std::string written = DropFileNow();
    std::vector<std::string> lines = SplitLines(written);
    if (kind.linesWritten) {
      EXPECT_EQ(lines.size(), kind.linesWritten);
    }
    size_t ends = 0;
    for (size_t at = written.find("\r\n"); at != std::string::npos; at = written.find("\r\n", at + 2)) ends++;
    if (kind.linesWritten) {
      EXPECT_EQ(ends, kind.linesWritten) << "every line ends with CR LF";
    }
    return code;
  }
};

TEST_F(BrokenInput, EmptyFile) {
  for (const Kind& kind : textKinds) {
    SCOPED_TRACE(kind.kind);
    SetUp();
    EXPECT_EQ(ReadAndWriteSoundly(kind, ""), 62);
    TearDown();
  }
}

TEST_F(BrokenInput, TextFileCutAtEveryLength) {
  for (const Kind& kind : textKinds) {
    SCOPED_TRACE(kind.kind);
    std::string whole = LocalText(kind);
    for (size_t length = 0; length <= whole.size(); length++) {
      SetUp();
      int code = ReadAndWriteSoundly(kind, whole.substr(0, length));
      EXPECT_TRUE(code == 62 || code == -1000) << length << " bytes: " << code;
      TearDown();
    }
  }
}

TEST_F(BrokenInput, BinaryGarbage) {
  std::mt19937 random(20261201);
  const std::set<int> soundEnds = {-1000, 62, 6, 0};  // read; too short; overflow; the port refused
  for (const Kind& kind : textKinds) {
    SCOPED_TRACE(kind.kind);
    for (int trial = 0; trial < 150; trial++) {
      SetUp();
      std::string bytes(size_t(random() % 1500), '\0');
      for (char& c : bytes) c = char(random());
      // Some trials with many line ends, so that the lines are there.
      if (trial % 2)
        for (size_t i = 0; i < bytes.size(); i += 1 + random() % 12) bytes[i] = '\n';
      int code = ReadAndWriteSoundly(kind, bytes);
      EXPECT_TRUE(soundEnds.count(code)) << "trial " << trial << ": " << code;
      TearDown();
    }
  }
}

// LF ends (boards on Linux), lone CRs, a mix of CR LF and LF, and a last
// line without an end read as the CR LF file does; the file is written
// back with CR LF.
TEST_F(BrokenInput, EveryLineEndReadsAlike) {
  for (const Kind& kind : textKinds) {
    SCOPED_TRACE(kind.kind);
    std::vector<std::string> lines = SplitLines(LocalText(kind));
    SetUp();
    ASSERT_EQ(ReadAndWriteSoundly(kind, Lines(lines)), -1000);
    std::string fromCrLf = DropFileNow();
    std::string mixed;
    for (size_t n = 0; n < lines.size(); n++) mixed += lines[n] + (n % 3 ? "\n" : "\r\n");
    std::string noFinalEnd = Lines(lines, "\n");
    noFinalEnd.pop_back();
    for (const std::string& text : {Lines(lines, "\n"), Lines(lines, "\r"), mixed, noFinalEnd}) {
      SetUp();
      ASSERT_EQ(ReadAndWriteSoundly(kind, text), -1000);
      EXPECT_EQ(DropFileNow(), fromCrLf);
    }
    TearDown();
  }
}

TEST_F(BrokenInput, LinesOfThousandsOfCharacters) {
  for (const Kind& kind : textKinds) {
    SCOPED_TRACE(kind.kind);
    SetUp();
    std::vector<std::string> lines = SplitLines(LocalText(kind));
    // Text after each value: numbers still read from the start of their
    // line, texts are long.
    for (std::string& line : lines) line += std::string(6000, 'x');
    int code = ReadAndWriteSoundly(kind, Lines(lines));
    EXPECT_EQ(code, -1000) << LastExitReport();
    EXPECT_EQ(Caller.City.Text().size(), 24u);
    EXPECT_EQ(Caller.Conferences.Text().size(), 50u);
    TearDown();
  }
}

TEST_F(BrokenInput, LongNameIsWrittenBackWhole) {
  std::vector<std::string> lines = SplitLines(LocalText(textKinds[0]));
  lines[9] = std::string(10000, 'N');
  SetUp();
  ASSERT_EQ(ReadAndWriteSoundly(textKinds[0], Lines(lines)), -1000);
  EXPECT_EQ(SplitLines(DropFileNow())[9], lines[9]);
}

// A number out of its field's range: "Overflow" (exit code 6) at start-up,
// before anything is written.
TEST_F(BrokenInput, NumbersOutOfRange) {
  struct Case {
    int kind;  // index in textKinds
    int line;
    std::string text;
  };
  const Case cases[] = {
      {0, 2, "99999999999"},   {0, 3, "1" + std::string(40, '0')}, {0, 4, "16777217"},
      {0, 15, "2147483648"},   {0, 16, "32768"},                   {0, 19, "-99999999"},
      {0, 21, "-32769"},       {0, 24, "70000"},                   {0, 26, "1e400"},  // "1" then text: fits
      {0, 28, "40000"},        {0, 29, "40000"},                   {0, 30, std::string(400, '9')},
      {0, 31, "9007199254740992"},
      {1, 2, "99999999999"},   {1, 4, "3000000000"},               {1, 5, "1" + std::string(30, '0')},
      {1, 9, "32768"},         {1, 14, std::string(500, '7')},     {1, 22, "65535"},
      {1, 26, "-40000"},
      {2, 5, "99999999999 BAUD,N,8,1"}, {2, 6, "99999999999"},    {2, 10, "1" + std::string(20, '0')},
      {2, 11, "2147483648"},   {2, 12, "1" + std::string(400, '0')},
  };
  for (const auto& c : cases) {
    const Kind& kind = textKinds[c.kind];
    SCOPED_TRACE(std::string(kind.kind) + " line " + std::to_string(c.line) + " " + c.text.substr(0, 20));
    SetUp();
    std::vector<std::string> lines = SplitLines(LocalText(kind));
    lines[size_t(c.line - 1)] = c.text;
    int code = ReadAndWriteSoundly(kind, Lines(lines));
    EXPECT_EQ(code, c.text == "1e400" ? -1000 : 6) << LastExitReport();
    if (code == 6) {
      EXPECT_NE(LastExitReport().find("line " + std::to_string(c.line)), std::string::npos);
    }
    TearDown();
  }
}

// Bytes that a short record lacks read as blanks. In the 14 layout a blank
// port byte is a local caller; in the 12 layout a record cut before its
// rate "L" is a remote call on the kind's port, which here opens nothing.
TEST_F(BrokenInput, PcboardRecordCutAtEveryLength) {
  for (const char* kind : {"PCB14", "PCB121"}) {
    std::string record(128, ' ');
    record.replace(0, 8, "-1 0-1 0");
    if (std::string(kind) == "PCB14") {
      record.replace(84, 10, "MARY JONES");
      record[125] = '0';
    } else {
      record.replace(10, 4, "LOCL");
      record.replace(14, 7, "ANN LEE");
    }
    for (size_t length = 0; length <= 128; length++) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(length));
      SetUp();
      std::string bytes = record.substr(0, length);
      Place("PCBOARD.SYS", bytes, kind);
      // Cut before its four switches end, it is no record the door can
      // take (nor rewrite); a PCBoard 12 caller whose rate is cut off is
      // remote, and the port does not open.
      bool refused = length < 8 || (std::string(kind) == "PCB121" && length <= 10);
      ASSERT_EQ(Read(), refused ? 0 : -1000) << LastExitReport();
      if (refused) {
        EXPECT_EQ(DropFileNow(), bytes);
      } else {
        ASSERT_EQ(Write(), -1000) << LastExitReport();
        EXPECT_EQ(DropFileNow().size(), 128u);
      }
      TearDown();
    }
  }
}

TEST_F(BrokenInput, PcboardGarbage) {
  std::mt19937 random(128);
  for (const char* kind : {"PCB14", "PCB121", "PCB122"}) {
    for (int trial = 0; trial < 200; trial++) {
      SCOPED_TRACE(std::string(kind) + " " + std::to_string(trial));
      SetUp();
      std::string bytes(size_t(random() % 300), '\0');
      for (char& c : bytes) c = char(random());
      Place("PCBOARD.SYS", bytes, kind);
      int code = Read();
      EXPECT_TRUE(code == -1000 || code == 0 || code == 6) << code;
      if (code == -1000) {
        ASSERT_EQ(Write(), -1000) << LastExitReport();
        std::string after = DropFileNow();
        EXPECT_EQ(after.size(), std::max<size_t>(128, bytes.size()));
        if (bytes.size() > 128) {
          EXPECT_EQ(after.substr(128), bytes.substr(128));
        }
      } else {
        EXPECT_EQ(DropFileNow(), bytes);
      }
      TearDown();
    }
  }
}
}  // namespace
