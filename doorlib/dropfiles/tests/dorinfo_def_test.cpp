// DORINFOx.DEF: reading the 12 lines and writing the file back with 12.
#include <gtest/gtest.h>

#include "doorlib/dropfiles/caller_record.h"
#include "dropfile_fixture.h"
#include "tests/support/test_support.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {
// Sends variants of a typical DORINFO1.DEF through Read and Write and checks the global Caller
// record and the twelve lines left on disk. The rate line gets the closest look, because it
// decides the rate, the data bits and whether the caller is local at all. Tests that do not need a
// port put rate 0 there, which makes the caller local and spares them a pseudo line. Read fills
// the record that Write later puts out, so the order of the two matters.
class DorinfoDef : public DropFileTest {
 protected:
  std::string Typical(const std::vector<std::pair<int, std::string>>& changes = {}) {
    std::vector<std::string> lines = SplitLines(FixtureBytes(OwnFixture("typical-DORINFO1.DEF")));
    for (const auto& [line, text] : changes) lines[size_t(line - 1)] = text;
    return Lines(lines);
  }
  std::vector<std::string> Written() { return SplitLines(DropFileNow()); }
};

TEST_F(DorinfoDef, TypicalRemoteFileFillsTheRecord) {
  // Port 2 has to answer while Read opens it, so the pseudo line is made first.
  PseudoLine line(2);
  Place("DORINFO1.DEF", Typical(), "RBBS");
  ASSERT_EQ(Read(), -1000) << LastExitReport() << ScreenRow(1);
  EXPECT_EQ(Caller.CommPort, 2);
  EXPECT_EQ(Caller.BaudRate, 2400);
  EXPECT_EQ(Caller.DataBits, 8);
  EXPECT_EQ(Caller.FirstName, "JOHN");
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  EXPECT_EQ(Caller.City.Text(), "Wichita, KS             ");
  EXPECT_EQ(Caller.GraphicsMode, 1);
  EXPECT_EQ(Caller.SecurityLevel, 100);
  EXPECT_EQ(Caller.MinutesAtStart, 60);
  EXPECT_EQ(Caller.PageBell, SwitchOff);
  EXPECT_EQ(Caller.CallerAlarm, SwitchOff);
  EXPECT_EQ(Caller.Node, 1);
  EXPECT_EQ(Caller.UserRecordNo, 0);
  EXPECT_EQ(Caller.TimeDeadline, TestMinuteOfDay + 60);
}

TEST_F(DorinfoDef, TypicalFileIsWrittenBackByteForByte) {
  PseudoLine line(2);
  Place("DORINFO1.DEF", Typical(), "RBBS");
  ASSERT_EQ(Read(), -1000) << LastExitReport() << ScreenRow(1);
  ASSERT_EQ(Write(), -1000) << LastExitReport();
  EXPECT_EQ(DropFileNow(), FixtureBytes(OwnFixture("typical-DORINFO1.DEF.written")));
}

TEST_F(DorinfoDef, RateLine) {
  struct Case {
    std::string port, rateLine;
    int32_t baudRate;
    float dataBits, commPort;
  };
  // The rate is the number before the first blank, and the data bits are the third field between
  // commas: "19200 BAUD,E,7,1" gives 19200 and 7. A line without a blank gets 8 data bits, but one
  // with a blank and no such field gets 0. A rate of 0 or port 0 makes the caller local, with
  // BaudRate 1 and CommPort 0.
  const Case cases[] = {
      {"COM2", "2400 BAUD,N,8,1", 2400, 8, 2},
      {"COM2", "19200 BAUD,E,7,1", 19200, 7, 2},
      {"COM2", "0 BAUD,N,8,1", 1, 8, 0},        // rate 0: local, whatever line 4 holds
      {"COM0", "0 BAUD-R,N,8,1", 1, 8, 0},      // RemoteAccess's form
      {"COM2", "38400 BAUD-R,E,7,1", 38400, 7, 2},
      {"COM2", "57600", 57600, 8, 2},           // no blank: the whole line is the rate
      {"COM2", "2400 BAUD", 2400, 0, 2},        // no data-bits field: 0
      {"COM2", "2399.6 BAUD,N,8,1", 2400, 8, 2},  // rounded
      {"COM0", "38400", 1, 8, 0},               // port 0 with a rate: local
      {"COM2", "garbage", 1, 8, 0},             // no rate: local
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port + " " + c.rateLine);
    SetUp();
    // A local case expects port 0, which names no line, so the pseudo line takes port 2 there.
    PseudoLine line(int(c.commPort == 0 ? 2 : c.commPort));
    Place("DORINFO1.DEF", Typical({{4, c.port}, {5, c.rateLine}}), "RBBS");
    ASSERT_EQ(Read(), -1000) << LastExitReport() << ScreenRow(1);
    EXPECT_EQ(Caller.BaudRate, c.baudRate);
    EXPECT_EQ(Caller.DataBits, c.dataBits);
    EXPECT_EQ(Caller.CommPort, c.commPort);
    TearDown();
  }
}

TEST_F(DorinfoDef, TwoDigitPortIsItsOwn) {
  AbsentPort absent(12);
  Place("DORINFO1.DEF", Typical({{4, "COM12"}}), "RBBS");
  EXPECT_EQ(Read(), 0);  // no port 12 answers here
  // Both digits count: the port is 12, not 1 or 2, and it is in the record before the opening
  // fails.
  EXPECT_EQ(Caller.CommPort, 12);
  EXPECT_NE(ScreenRow(1).find("opening comm port"), std::string::npos) << ScreenRow(1);
}

TEST_F(DorinfoDef, GraphicsCityAndNames) {
  Place("DORINFO1.DEF", Typical({{5, "0 BAUD,N,8,1"}, {7, "MARY ANN"}, {8, "JONES"}, {9, "Tulsa, OK"}, {10, "2"}}),
        "RBBS");
  ASSERT_EQ(Read(), -1000) << LastExitReport() << ScreenRow(1);
  EXPECT_EQ(Caller.GraphicsMode, 2);
  EXPECT_EQ(Caller.FirstName, "MARY ANN");
  EXPECT_EQ(Caller.UserName, "MARY ANN JONES");
  ASSERT_EQ(Write(), -1000);
  std::vector<std::string> written = Written();
  // The 9 characters of the city are padded with 15 blanks to the field length of 24.
  EXPECT_EQ(written[8], "Tulsa, OK" + std::string(15, ' '));
  EXPECT_EQ(written[9], " 2 ");
  EXPECT_EQ(written[6], "MARY ANN");
}

TEST_F(DorinfoDef, NamesWithCommasAreWholeLines) {
  Place("DORINFO1.DEF", Typical({{5, "0 BAUD,N,8,1"}, {7, "JOHN, JR"}, {8, "SMITH, III"}}), "RBBS");
  ASSERT_EQ(Read(), -1000);
  EXPECT_EQ(Caller.FirstName, "JOHN, JR");
  // A comma in either name must not split its line, or the city and graphics mode checked below
  // would come from the wrong lines.
  EXPECT_EQ(Caller.UserName, "JOHN, JR SMITH, III");
  EXPECT_EQ(Caller.City.Trimmed(), "Wichita, KS");
  EXPECT_EQ(Caller.GraphicsMode, 1);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[6], "JOHN, JR");
  EXPECT_EQ(Written()[7], "SMITH, III");
}

TEST_F(DorinfoDef, LinesAfterTwelveAreNotWritten) {
  // Appends two lines to the typical twelve, which Read accepts and Write drops.
  Place("DORINFO1.DEF", Typical({{5, "0 BAUD,N,8,1"}}) + "-1\r\nmore\r\n", "RBBS");
  ASSERT_EQ(Read(), -1000);
  ClockAdvanceFake(60 * 15);
  Caller.SecurityLevel = 20;
  Caller.City = "Elsewhere";
  ASSERT_EQ(Write(), -1000);
  std::vector<std::string> written = Written();
  ASSERT_EQ(written.size(), 12u);
  EXPECT_EQ(written[8], "Elsewhere" + std::string(15, ' '));
  EXPECT_EQ(written[10], " 20 ");
  EXPECT_EQ(written[11], " 45 ");
}

TEST_F(DorinfoDef, LinesSixAndTenAreRewrittenAsNumbers) {
  // Text after a leading number is dropped: "8N1" comes back as " 8 " and " 1 ANSI" as " 1 ".
  Place("DORINFO1.DEF", Typical({{5, "0 BAUD,N,8,1"}, {6, "8N1"}, {10, " 1 ANSI"}}), "RBBS");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[5], " 8 ");
  EXPECT_EQ(Written()[9], " 1 ");
}
}  // namespace
