// DOOR.SYS: reading the 31 lines into the caller record and writing the
// file back as 31 lines.
#include <gtest/gtest.h>

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "dropfile_fixture.h"
#include "tests/support/test_support.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {
// Takes a DOOR.SYS through Read into the global Caller record and through Write back to disk, and
// checks both ends. Variants of one typical file show which line feeds which field and which form
// each line takes when written. Write combines two sources: the record, including changes made
// during the call, and the file as it is at exit. Read therefore has to come before Write, and a
// test may alter Caller, the clock or the file between the two.
class DoorSys : public DropFileTest {
 protected:
  // The typical file with some lines (1-based) replaced.
  std::string Typical(const std::vector<std::pair<int, std::string>>& changes = {}, const std::string& end = "\r\n") {
    std::vector<std::string> lines = SplitLines(FixtureBytes(OwnFixture("typical-DOOR.SYS")));
    // Changes count lines from 1, so {1, "COM0:"} sets lines[0]. The line has to exist in the
    // typical file, as the index is not checked.
    for (const auto& [line, text] : changes) lines[size_t(line - 1)] = text;
    return Lines(lines, end);
  }
  std::vector<std::string> Written() { return SplitLines(DropFileNow()); }
};

TEST_F(DoorSys, TypicalRemoteFileFillsTheRecord) {
  PseudoLine line(2);
  Place("DOOR.SYS", Typical(), "DOORSYS");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.CommPort, 2);
  EXPECT_EQ(Caller.BaudRate, 19200);  // line 5 "Y": the rate is locked
  EXPECT_EQ(Caller.DataBits, 8);
  EXPECT_EQ(Caller.Node, 3);
  EXPECT_EQ(Caller.DisplayOn, SwitchOn);
  EXPECT_EQ(Caller.PrinterOn, SwitchOff);
  EXPECT_EQ(Caller.PageBell, SwitchOn);
  EXPECT_EQ(Caller.CallerAlarm, SwitchOff);
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  EXPECT_EQ(Caller.FirstName, "JOHN");
  // Text fields have a fixed length and are padded with blanks: 11 characters of city and 13
  // blanks make 24. Checks with Trimmed leave the padding out.
  EXPECT_EQ(Caller.City.Text(), "Wichita, KS             ");
  EXPECT_EQ(Caller.HomePhone.Text(), "316-555-0101 ");
  EXPECT_EQ(Caller.DataPhone.Text(), "316-555-0102 ");
  EXPECT_EQ(Caller.Password.Text(), "SECRET      ");
  EXPECT_EQ(Caller.SecurityLevel, 100);
  EXPECT_EQ(Caller.TimesOn, 12);
  EXPECT_EQ(Caller.LastDateOn.Trimmed(), "12/01/26");
  EXPECT_EQ(Caller.MinutesAtStart, 60);
  EXPECT_EQ(Caller.GraphicsMode, 1);
  EXPECT_EQ(Caller.ScreenLength, 24);
  EXPECT_EQ(Caller.ExpertFlag.Text(), "N");
  EXPECT_EQ(Caller.Conferences.Trimmed(), "1,2,3");
  EXPECT_EQ(Caller.Conference, 1);
  EXPECT_EQ(Caller.ExpirationDate.Trimmed(), "12/31/27");
  EXPECT_EQ(Caller.UserRecordNo, 42);
  EXPECT_EQ(Caller.Protocol.Trimmed(), "Z");
  EXPECT_EQ(Caller.UpFiles, 3);
  EXPECT_EQ(Caller.DLFiles, 4);
  EXPECT_EQ(Caller.DLBytes, 120);
  EXPECT_EQ(Caller.ByteLimit, 9999);
  EXPECT_EQ(Caller.SysopName, "JANE SYSOP");
  EXPECT_EQ(Caller.SysopNext, SwitchOff);
  EXPECT_EQ(Caller.ExitToDos, SwitchOff);
  // The last steps: deadline, minutes left, start time, output state.
  EXPECT_EQ(Caller.TimeDeadline, TestMinuteOfDay + 60);
  EXPECT_EQ(Caller.MinutesLeft, 60);
  EXPECT_EQ(Caller.DoorStartTime, "10:30");
  EXPECT_TRUE(Output.LocalEcho);
  EXPECT_EQ(Output.CurrentForeground, 7);
}

TEST_F(DoorSys, TypicalFileIsWrittenBackByteForByte) {
  PseudoLine line(2);
  Place("DOOR.SYS", Typical(), "DOORSYS");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  ASSERT_EQ(Write(), -1000) << LastExitReport();
  // Compared with a fixture of the written form, since padding and the blanks around numbers may
  // make it differ from the input.
  EXPECT_EQ(DropFileNow(), FixtureBytes(OwnFixture("typical-DOOR.SYS.written")));
}

TEST_F(DoorSys, LocalCallerOnComZero) {
  Place("DOOR.SYS", Typical({{1, "COM0:"}, {2, "2400"}}), "DOORSYS");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.BaudRate, 1);  // and line 5 "Y" does not make it 19200
  EXPECT_EQ(Caller.CommPort, 0);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[0], "COM0:");
  EXPECT_EQ(Written()[1], " 2400 ");
}

TEST_F(DoorSys, RateLinesInLineOrder) {
  struct Case {
    std::string port, rate, locked;
    int32_t baudRate;
    float commPort;
  };
  // A locked rate raises 2400 to 19200, also when a blank precedes the "Y", but leaves the local
  // mark 1 alone. For standard I/O a rate of 0 becomes 38400, so that the caller is not left
  // without one.
  const Case cases[] = {
      {"COM2:", "2400", "Y", 19200, 2},  {"COM2:", "2400", " Y", 19200, 2}, {"COM2:", "2400", "N", 2400, 2},
      {"COM0:", "2400", "Y", 1, 0},
      // Standard I/O, which port 1 stands for; not local.
      {"COM0:STDIO", "38400", "N", 38400, 1}, {"COM0:STDIO", "0", "N", 38400, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port + " " + c.rate + " " + c.locked);
    SetUp();
    PseudoLine line(2);
    Place("DOOR.SYS", Typical({{1, c.port}, {2, c.rate}, {5, c.locked}}), "DOORSYS");
    bool stdio = c.port == "COM0:STDIO";
    int code;
    {
      // Standard I/O is set up just for the time of Read; the checks run after it has been put
      // back.
      Handles handles({}, stdio);
      code = Read();
    }
    ASSERT_EQ(code, -1000) << LastExitReport();
    EXPECT_EQ(Caller.BaudRate, c.baudRate);
    EXPECT_EQ(Caller.CommPort, c.commPort);
    EXPECT_EQ(Caller.LineKind, stdio ? "STDIO" : "");
    TearDown();
  }
}

// "COM12:" is port 12, not port 1. (No port 12 answers here: the opening
// ends the program with its message, after the record is filled.)
TEST_F(DoorSys, TwoDigitPortIsItsOwn) {
  AbsentPort absent(12);
  Place("DOOR.SYS", Typical({{1, "COM12:"}}), "DOORSYS");
  // Read gives 0, the code the program ends with, instead of -1000. The port number is in the
  // record by then.
  EXPECT_EQ(Read(), 0);
  EXPECT_EQ(Caller.CommPort, 12);
  EXPECT_NE(ScreenRow(1).find("opening comm port"), std::string::npos) << ScreenRow(1);
}

TEST_F(DoorSys, GraphicsLineFollowsTheDataBitsOfLineThree) {
  struct Case {
    std::string dataBits, graphics;
    float mode;
    std::string written;
  };
  const Case cases[] = {
      {"7", "7E", 0, "7E"}, {"8", "NG", 0, "NG"}, {"8", "GR", 1, "GR"}, {"7", "GR", 1, "GR"},
      {"9", "NG", 0, "NG"},  // neither 7 nor 8: "NG"
      {"x", "7E", 0, "NG"},  // no number: 0 bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataBits + " " + c.graphics);
    SetUp();
    Place("DOOR.SYS", Typical({{1, "COM0:"}, {3, c.dataBits}, {20, c.graphics}}), "DOORSYS");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.GraphicsMode, c.mode);
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(Written()[19], c.written);
    TearDown();
  }
}

TEST_F(DoorSys, LineThreeAtExitGivesTheDataBits) {
  Place("DOOR.SYS", Typical({{1, "COM0:"}, {20, "NG"}}), "DOORSYS");
  ASSERT_EQ(Read(), -1000);
  EXPECT_EQ(Caller.GraphicsMode, 0);
  // The board changed line 3 during the call: the writer goes by the file.
  WriteBytes(path, Typical({{1, "COM0:"}, {3, "7"}}));
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[2], " 7 ");
  EXPECT_EQ(Written()[19], "7E");
}

TEST_F(DoorSys, NodeAndOneWordName) {
  Place("DOOR.SYS", Typical({{1, "COM0:"}, {4, "3"}, {10, "ZED"}}), "DOORSYS");
  ASSERT_EQ(Read(), -1000);
  EXPECT_EQ(Caller.Node, 3);
  // Without a blank to cut at, the whole name is the first name.
  EXPECT_EQ(Caller.FirstName, "ZED");
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(Written()[3], " 3 ");
  EXPECT_EQ(Written()[9], "ZED");
}

TEST_F(DoorSys, FiftyTwoLinesAreRewrittenAsThirtyOne) {
  std::vector<std::string> lines = SplitLines(Typical({{1, "COM0:"}}));
  for (int n = 32; n <= 52; n++) lines.push_back("extra line " + std::to_string(n));
  Place("DOOR.SYS", Lines(lines), "DOORSYS");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  std::string text = DropFileNow();
  EXPECT_EQ(SplitLines(text).size(), 31u);
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), " 9999 \r\n");
}

// The conferences line of the standard holds commas; every later field is
// still read from its own line and written back to it.
TEST_F(DoorSys, ConferencesWithCommasStayOnTheirLine) {
  Place("DOOR.SYS", Typical({{1, "COM0:"}, {23, "1,2,3,4,5,6,7"}}), "DOORSYS");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.Conferences.Trimmed(), "1,2,3,4,5,6,7");
  EXPECT_EQ(Caller.Conference, 1);
  EXPECT_EQ(Caller.ExpirationDate.Trimmed(), "12/31/27");
  EXPECT_EQ(Caller.UserRecordNo, 42);
  EXPECT_EQ(Caller.Protocol.Trimmed(), "Z");
  EXPECT_EQ(Caller.UpFiles, 3);
  EXPECT_EQ(Caller.DLFiles, 4);
  EXPECT_EQ(Caller.DLBytes, 120);
  EXPECT_EQ(Caller.ByteLimit, 9999);
  ASSERT_EQ(Write(), -1000);
  std::vector<std::string> written = Written();
  // The 13 characters of the list and 37 blanks fill a field of 50.
  EXPECT_EQ(written[22], "1,2,3,4,5,6,7" + std::string(37, ' '));
  EXPECT_EQ(written[23], " 1 ");
  EXPECT_EQ(written[24], "12/31/27  ");
  EXPECT_EQ(written[30], " 9999 ");
}

TEST_F(DoorSys, NameWithACommaStaysWhole) {
  // Quotes around a name and blanks at its ends are removed on reading, and the name goes back
  // without them. The comma inside it does not end the field.
  const std::pair<std::string, std::string> names[] = {
      {"SMITH, JOHN", "SMITH, JOHN"}, {"\"Smith, John\"", "Smith, John"}, {"  SMITH, JOHN  ", "SMITH, JOHN"}};
  for (const auto& [line, name] : names) {
    SCOPED_TRACE(line);
    SetUp();
    Place("DOOR.SYS", Typical({{1, "COM0:"}, {10, line}}), "DOORSYS");
    ASSERT_EQ(Read(), -1000);
    EXPECT_EQ(Caller.UserName, name);
    EXPECT_EQ(Caller.City.Trimmed(), "Wichita, KS");
    EXPECT_EQ(Caller.HomePhone.Trimmed(), "316-555-0101");
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(Written()[9], name);
    EXPECT_EQ(Written()[10], "Wichita, KS" + std::string(13, ' '));
    TearDown();
  }
}

TEST_F(DoorSys, MinutesLeftAreTakenWhenWritten) {
  Place("DOOR.SYS", Typical({{1, "COM0:"}}), "DOORSYS");
  ASSERT_EQ(Read(), -1000);
  ClockAdvanceFake(25 * 60);
  Caller.DisplayOn = SwitchOff;  // the sysop's keys during the call
  Caller.PageBell = SwitchOff;
  Caller.PrinterOn = SwitchOn;
  ASSERT_EQ(Write(), -1000);
  std::vector<std::string> written = Written();
  EXPECT_EQ(written[17], " 2100 ");
  EXPECT_EQ(written[18], " 35 ");
  EXPECT_EQ(written[5], "N");
  EXPECT_EQ(written[6], "Y");
  EXPECT_EQ(written[7], "N");
}

TEST_F(DoorSys, LfAndMixedLineEndsReadAsCrLf) {
  Place("DOOR.SYS", Typical({{1, "COM0:"}}), "DOORSYS");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  // The result for CR LF input is the yardstick; the other forms have to produce the same bytes.
  std::string fromCrLf = DropFileNow();
  std::string lf = Typical({{1, "COM0:"}}, "\n");
  std::string mixed = Typical({{1, "COM0:"}});
  // Removes the CR from some line ends and leaves others whole. After an erase the LF sits at
  // position at, and the search goes on at at + 5, so a line end that begins within the four
  // characters after that LF keeps its CR. With "Y" as the next line, its CR is at at + 2 and
  // stays. Past the end of the text find gives npos, which stops the loop.
  for (size_t at = mixed.find("\r\n"); at != std::string::npos; at = mixed.find("\r\n", at + 5)) mixed.erase(at, 1);
  std::string crOnly = Typical({{1, "COM0:"}}, "\r");
  std::string full = Typical({{1, "COM0:"}});
  // Cuts the final CR LF, so the last line ends with the file itself.
  std::string noFinalEnd = full.substr(0, full.size() - 2);
  for (const std::string& text : {lf, mixed, crOnly, noFinalEnd}) {
    SetUp();
    Place("DOOR.SYS", text, "DOORSYS");
    ASSERT_EQ(Read(), -1000);
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(DropFileNow(), fromCrLf);
    TearDown();
  }
}
}  // namespace
