// CALLINFO.BBS: reading lines 1 to 29 and writing them back with every
// later line copied.
#include <gtest/gtest.h>

#include "doorlib/dropfiles/caller_record.h"
#include "dropfile_fixture.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {
// Checks how a CALLINFO.BBS becomes the caller record and goes back to disk. Each test puts a
// variant of one typical file in place, calls Read and in many cases Write, then compares the
// global Caller record and the lines now in the file. Read has to come first, because Write mixes
// values left in Caller with lines it takes from the file again. A result of -1000 means the call
// came back, while another value is the code the program ended with.
class CallinfoBbs : public DropFileTest {
 protected:
  std::vector<std::string> TypicalLines() { return SplitLines(FixtureBytes(OwnFixture("typical-CALLINFO.BBS"))); }
  // Line numbers in changes count from 1, so {28, "LOCAL"} sets lines[27]. The number has to lie
  // within the typical file, since the index is not checked.
  std::string Typical(const std::vector<std::pair<int, std::string>>& changes = {}) {
    std::vector<std::string> lines = TypicalLines();
    for (const auto& [line, text] : changes) lines[size_t(line - 1)] = text;
    return Lines(lines);
  }
  std::vector<std::string> Written() { return SplitLines(DropFileNow()); }
};

TEST_F(CallinfoBbs, TypicalRemoteFileFillsTheRecord) {
  // The pseudo line has to exist before Read, because Read also opens the comm port and the
  // program ends there when the port does not answer.
  PseudoLine line(2);
  Place("CALLINFO.BBS", Typical(), "WILDCAT");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  EXPECT_EQ(Caller.FirstName, "JOHN");
  EXPECT_EQ(Caller.BaudRate, 2400);  // rate code 0
  EXPECT_EQ(Caller.CommPort, 2);
  EXPECT_EQ(Caller.City.Trimmed(), "Wichita, KS");
  EXPECT_EQ(Caller.SecurityLevel, 100);
  EXPECT_EQ(Caller.MinutesAtStart, 60);
  EXPECT_EQ(Caller.GraphicsMode, 1);
  EXPECT_EQ(Caller.Password.Trimmed(), "SECRET");
  EXPECT_EQ(Caller.UserRecordNo, 42);
  EXPECT_EQ(Caller.CallInfoLine9, 5);
  EXPECT_EQ(Caller.CallInfoLine10.Text(), "09:15");
  EXPECT_EQ(Caller.Conferences.Trimmed(), "ABC");
  EXPECT_EQ(Caller.CallInfoLine13, 7);
  EXPECT_EQ(Caller.CallInfoLine14, 100);
  EXPECT_EQ(Caller.ByteLimit, 9999);
  EXPECT_EQ(Caller.DLBytes, 120);
  EXPECT_EQ(Caller.HomePhone.Trimmed(), "316-555-0101");
  EXPECT_EQ(Caller.LastDateOn.Trimmed(), "11/30/26 09:15");
  EXPECT_EQ(Caller.ExpertFlag.Text(), "Y");
  EXPECT_EQ(Caller.Protocol.Trimmed(), "Z");
  EXPECT_EQ(Caller.CallInfoLine21.Trimmed(), "11/30/26");
  EXPECT_EQ(Caller.TimesOn, 12);
  EXPECT_EQ(Caller.ScreenLength, 24);
  EXPECT_EQ(Caller.CallInfoLine24, 808);
  EXPECT_EQ(Caller.UpFiles, 3);
  EXPECT_EQ(Caller.DLFiles, 4);
  EXPECT_EQ(Caller.DataBits, 7);
  EXPECT_EQ(Caller.PageBell, SwitchOff);
  EXPECT_EQ(Caller.CallerAlarm, SwitchOff);
  EXPECT_EQ(Caller.Node, 1);
  // The deadline is a minute of the day: the minute at the start plus the 60 minutes granted.
  EXPECT_EQ(Caller.TimeDeadline, TestMinuteOfDay + 60);
  EXPECT_EQ(Caller.MinutesLeft, 60);
}

// Lines 30 to 33 come back unchanged after the rewritten lines 1 to 29.
TEST_F(CallinfoBbs, ThirtyThreeLinesAreWrittenBackByteForByte) {
  PseudoLine line(2);
  Place("CALLINFO.BBS", Typical(), "WILDCAT");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  ASSERT_EQ(Write(), -1000) << LastExitReport();
  // The expected bytes are a fixture of their own, because numbers are rewritten with blanks
  // around them, such as " 0 ", and so the output need not equal the input.
  EXPECT_EQ(DropFileNow(), FixtureBytes(OwnFixture("typical-CALLINFO.BBS.written")));
}

TEST_F(CallinfoBbs, RateCodes) {
  const std::pair<std::string, int32_t> codes[] = {{"0", 2400}, {"1", 300},   {"2", 1200},
                                                   {"3", 9600}, {"4", 19200}, {"5", 38400}};
  for (const auto& [code, rate] : codes) {
    SCOPED_TRACE(code);
    // gtest calls SetUp and TearDown once for the whole test, so the loop calls them itself to
    // give each code a fresh start.
    SetUp();
    PseudoLine line(2);
    Place("CALLINFO.BBS", Typical({{2, code}}), "WILDCAT");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.BaudRate, rate);
    TearDown();
  }
}

// A code outside the table leaves the rate at 0, which the comm-port
// opening refuses: the door ends with its message and writes nothing.
TEST_F(CallinfoBbs, UnknownRateCodeOnARemoteCallEndsAtThePort) {
  PseudoLine line(2);
  Place("CALLINFO.BBS", Typical({{2, "9"}}), "WILDCAT");
  EXPECT_EQ(Read(), 0);
  // The record can still be checked after the program has ended, since it is filled before the
  // port is opened.
  EXPECT_EQ(Caller.BaudRate, 0);
  EXPECT_NE(ScreenRow(1).find("opening comm port"), std::string::npos) << ScreenRow(1);
  EXPECT_EQ(DropFileNow(), Typical({{2, "9"}}));
}

TEST_F(CallinfoBbs, LocalLineWinsOverRateAndPort) {
  Place("CALLINFO.BBS", Typical({{2, "4"}, {28, "LOCAL"}, {29, "COM2"}}), "WILDCAT");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.CommPort, 0);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[27], "LOCAL");
  EXPECT_EQ(Written()[1], " 4 ");
  EXPECT_EQ(Written()[28], "COM2");
}

// Port 0 names no port: the caller is at the keyboard even when line 28
// does not say "LOCAL" (the OpenDoors test file writes "unused" there).
TEST_F(CallinfoBbs, PortZeroIsALocalCaller) {
  for (const char* port : {"COM0", "unused", ""}) {
    SCOPED_TRACE(port);
    SetUp();
    Place("CALLINFO.BBS", Typical({{29, port}}), "WILDCAT");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.BaudRate, 1);
    EXPECT_EQ(Caller.CommPort, 0);
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(Written()[27], "LOCAL");
    EXPECT_EQ(Written()[28], port);
    TearDown();
  }
}

// "COM12" is port 12, not port 2. (No port 12 answers here: the opening
// ends the program with its message, after the record is filled.)
TEST_F(CallinfoBbs, TwoDigitPortIsItsOwn) {
  AbsentPort absent(12);
  Place("CALLINFO.BBS", Typical({{29, "COM12"}}), "WILDCAT");
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Caller.CommPort, 12);
  EXPECT_NE(ScreenRow(1).find("opening comm port"), std::string::npos) << ScreenRow(1);
}

TEST_F(CallinfoBbs, ExpertLineAndDataBits) {
  struct Case {
    std::string expert, bits;
    std::string flag, writtenExpert, writtenBits;
    float dataBits;
  };
  // The match on "NOVICE" is exact: "novice" in small letters counts as expert, and so does an
  // empty line. Data bits of "9" or none become 8, written with a leading blank and no trailing
  // one.
  const Case cases[] = {
      {"NOVICE", "8", "N", "NOVICE", " 8", 8}, {"EXPERT", "7", "Y", "EXPERT", " 7", 7},
      {"novice", "9", "Y", "EXPERT", " 8", 8}, {"", "", "Y", "EXPERT", " 8", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expert + "/" + c.bits);
    SetUp();
    Place("CALLINFO.BBS", Typical({{19, c.expert}, {27, c.bits}, {28, "LOCAL"}}), "WILDCAT");
    ASSERT_EQ(Read(), -1000);
    EXPECT_EQ(Caller.ExpertFlag.Text(), c.flag);
    EXPECT_EQ(Caller.DataBits, c.dataBits);
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(Written()[18], c.writtenExpert);
    EXPECT_EQ(Written()[26], c.writtenBits);
    TearDown();
  }
}

TEST_F(CallinfoBbs, EveryLineAfterTwentyNineIsCopiedHoweverMany) {
  std::vector<std::string> lines = TypicalLines();
  lines.resize(29);
  lines[27] = "LOCAL";
  for (int n = 30; n <= 75; n++) lines.push_back("line " + std::to_string(n) + ", kept");
  Place("CALLINFO.BBS", Lines(lines), "WILDCAT");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 75u);
  for (int n = 30; n <= 75; n++) EXPECT_EQ(written[size_t(n - 1)], lines[size_t(n - 1)]);
}

TEST_F(CallinfoBbs, TwentyNineLinesWriteTwentyNine) {
  std::vector<std::string> lines = TypicalLines();
  lines.resize(29);
  lines[27] = "LOCAL";
  Place("CALLINFO.BBS", Lines(lines), "WILDCAT");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written().size(), 29u);
}

TEST_F(CallinfoBbs, NameWithACommaStaysWhole) {
  Place("CALLINFO.BBS", Typical({{1, "SMITH, JOHN"}, {28, "LOCAL"}}), "WILDCAT");
  ASSERT_EQ(Read(), -1000);
  EXPECT_EQ(Caller.UserName, "SMITH, JOHN");
  // The first name runs up to the first blank, so the comma stays with it.
  EXPECT_EQ(Caller.FirstName, "SMITH,");
  EXPECT_EQ(Caller.City.Trimmed(), "Wichita, KS");  // line 3 not shifted
  EXPECT_EQ(Caller.SecurityLevel, 100);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[0], "SMITH, JOHN");
  EXPECT_EQ(Written()[1], " 0 ");
}

TEST_F(CallinfoBbs, MinutesLeftAndChangesAreWritten) {
  Place("CALLINFO.BBS", Typical({{28, "LOCAL"}}), "WILDCAT");
  ASSERT_EQ(Read(), -1000);
  ClockAdvanceFake(10 * 60 + 30);
  Caller.GraphicsMode = 0;
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[4], " 50 ");  // 10:40:45: 50 of the 60 minutes left
  EXPECT_EQ(Written()[5], "MONO");
}

TEST_F(CallinfoBbs, ShortFileAtExitCopiesWhatItHas) {
  Place("CALLINFO.BBS", Typical({{28, "LOCAL"}}), "WILDCAT");
  ASSERT_EQ(Read(), -1000);
  // The writer reads lines 1 to 7 again; fewer end the program untouched.
  std::string six = Lines({"A", "0", "B", "1", "2", "MONO"});
  // Replaces the file while Caller still holds what Read found, as if the board had changed it
  // during the call.
  WriteBytes(path, six);
  EXPECT_EQ(Write(), 62);
  EXPECT_EQ(DropFileNow(), six);
  // Seven lines are enough: lines 11 and 29 come back empty.
  std::string seven = Lines({"A", "3", "B", "1", "2", "MONO", "PW"});
  WriteBytes(path, seven);
  ASSERT_EQ(Write(), -1000);
  std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 29u);
  // The "3" comes from the seven-line file, not from the one that Read saw.
  EXPECT_EQ(written[1], " 3 ");
  EXPECT_EQ(written[10], "");
  EXPECT_EQ(written[28], "");
}
}  // namespace
