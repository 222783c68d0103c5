// DOOR32.SYS: the eleven lines into the caller record, the caller's line
// from the comm type and handle (and from the command line over them), and
// the file left as the board wrote it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "dropfile_fixture.h"
#include "platform/process.h"
#include "support/serial/com_driver.h"
#include "tests/support/local_screen.h"
#include "tests/support/test_support.h"

namespace {
// Follows a drop file through Read to the caller record and to the line opened for the caller.
// Callers on a socket or on standard I/O are reached as port 1, which is why PortOpen asks the
// driver for the modem bits of that port; a serial caller keeps the port number of the file.
// Handles objects decide which descriptors exist while Read runs, so they have to be alive at that
// time. Options from the command line go into the global Door before Read and override what the
// file says about the line.
bool PortOpen() {
  int flags[8];
  int16_t error;
  ComModemBits(1, flags, error);
  return error == 0 && flags[0] == 1;
}

// Gives the eleven lines in file order: comm type, handle, rate, board software, user record
// number, real name, alias, security level, time left, emulation and node. The defaults describe
// an ANSI caller with 90 minutes on node 2.
std::string Door32(const std::string& type, const std::string& handle, const std::string& software = "Talisman",
                   const std::string& minutes = "90", const std::string& emulation = "1") {
  return Lines({type, handle, "38400", software, "5", "Ann Other", "annie", "50", minutes, emulation, "2"});
}

class Door32Sys : public DropFileTest {};
}  // namespace

TEST_F(Door32Sys, EveryRealWorldFileReads) {
  struct Case {
    const char* file;
    const char* name;
    const char* alias;
    int32_t security;
    float minutes;
    float graphics;
    float node;
    const char* line;  // "" serial or local
    int socket;        // the handle a socket is found on, or -1
    bool local;
  };
  const Case cases[] = {
      {"door32-doc-example-reconstructed-DOOR32.SYS", "James Coyle", "g00r00", 255, 58, 1, 1, "", -1, true},
      {"mystic107-doc-example-ghostnet-DOOR32.SYS", "James Coyle", "g00r00", 255, 58, 1, 1, "", -1, true},
      {"enigma-mary-DOOR32.SYS", "Mary Smith", "Mary Smith", 30, 546, 1, 1, "STDIO", -1, false},
      {"enigma-zed-DOOR32.SYS", "Zed", "Zed", 30, 546, 1, 2, "STDIO", -1, false},
      {"enigma-springfield-DOOR32.SYS", "Lisa Simpson", "LisaS", 30, 546, 1, 3, "STDIO", -1, false},
      {"mystic112-esterian-DOOR32.SYS", "Mason Green", "mag", 10, 44, 1, 1, "SOCKET", 664, false},
      {"opendoors-test-door32-DOOR32.SYS", "Fixture Caller", "Fixture Alias", 42, 60, 1, 3, "", -1, true},
      {"talisman037-ec2game-DOOR32.SYS", "Mason Green", "Zzzzrrr", 100, 90, 1, 0, "SOCKET", 8, false},
      {"talisman051-mg_advent-DOOR32.SYS", "Robbie Whiting", "aLPHA", 100, 90, 1, 1, "", -1, true},
      // WWIV: type 0 with its caller's live socket 4; line 9 in seconds.
      {"wwiv59-live-door32.sys", "Sysop Person", "SYSOP", 255, 254, 1, 1, "SOCKET", 4, false},
  };
  // Ties the table to the fixture folder: a real-world file added without a case of its own makes
  // the count differ. Both spellings of the name are counted because the fixtures use both.
  EXPECT_EQ(RealWorldFiles("DOOR32.SYS").size() + RealWorldFiles("door32.sys").size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    std::string bytes = FixtureBytes(RealWorldFixtures() + "/" + c.file);
    Place("DOOR32.SYS", bytes, "DOOR32");
    // Declared outside the block so that the results outlive Handles. The checks below run after
    // its descriptors are gone.
    int code;
    bool open;
    {
      Handles handles(c.socket >= 0 ? std::vector<int>{c.socket} : std::vector<int>{}, std::string(c.line) == "STDIO");
      code = Read();
      // Has to be asked inside the block, while the descriptors that the line rests on are still
      // there.
      open = PortOpen();
    }
    ASSERT_EQ(code, -1000) << LastExitReport() << ScreenRow(1);
    EXPECT_EQ(Caller.UserName, c.name);
    EXPECT_EQ(Caller.Alias, c.alias);
    EXPECT_EQ(Caller.SecurityLevel, c.security);
    EXPECT_EQ(Caller.MinutesAtStart, c.minutes);
    EXPECT_EQ(Caller.GraphicsMode, c.graphics);
    EXPECT_EQ(Caller.Node, c.node);
    EXPECT_EQ(Caller.LineKind, c.line);
    // A rate of 1 marks a local caller, and for such a caller no line may be open.
    EXPECT_EQ(Caller.BaudRate == 1, c.local);
    EXPECT_EQ(open, !c.local) << "the caller's line is open";
    if (c.socket >= 0) {
      EXPECT_EQ(Caller.LineTarget, std::to_string(c.socket));
    }
    EXPECT_EQ(DropFileNow(), bytes) << "read only";
  }
}

// WWIV's own WWIV 5 live file without its socket: a local caller.
TEST_F(Door32Sys, TypeZeroWithoutASocketIsLocal) {
  Place("door32.sys", FixtureBytes(RealWorldFixtures() + "/wwiv59-live-door32.sys"), "DOOR32");
  int code;
  {
    // The same file gives a socket caller in the table above, where descriptor 4 is a socket.
    // Making sure that 4 is absent keeps the result from depending on what the test process
    // happens to have open.
    Handles handles({}, false, {4});  // no descriptor 4 at all
    code = Read();
  }
  ASSERT_EQ(code, -1000) << LastExitReport();
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.LineKind, "");
}

TEST_F(Door32Sys, ValuesFromTheirOwnLines) {
  struct Case {
    std::string bytes;
    float minutes;
    float graphics;
    float commPort;
    const char* name;
    const char* firstName;
  };
  const Case cases[] = {
      {Door32("1", "2"), 90, 1, 2, "Ann Other", "Ann"},                          // serial COM2
      {Door32("1", "2", "WWIV 5.9", "125"), 2, 1, 2, "Ann Other", "Ann"},       // WWIV: seconds, whole minutes only
      {Door32("1", "2", "Mystic", "125"), 125, 1, 2, "Ann Other", "Ann"},       // anyone else: minutes
      {Door32("1", "2", "Talisman", "90", "0"), 90, 0, 2, "Ann Other", "Ann"},  // ASCII
      {Door32("1", "2", "Talisman", "90", "2"), 90, 1, 2, "Ann Other", "Ann"},  // Avatar: ANSI here
      {Door32("1", "2", "Talisman", "90", "4"), 90, 1, 2, "Ann Other", "Ann"},  // Max Graphics: ANSI here
      // No real name: the alias; LF and lone CR line ends.
      {Lines({"1", "2", "38400", "X", "5", "", "annie", "50", "9", "3", "2"}, "\n"), 9, 1, 2, "annie", "annie"},
      {Lines({"1", "2", "38400", "X", "5", "Ann Other", "annie", "50", "9", "1", "2"}, "\r"), 9, 1, 2, "Ann Other", "Ann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SetUp();
    // Type 1 with handle 2 is a serial caller on COM2, so something has to answer on port 2 when
    // Read opens it.
    PseudoLine line2(2);
    Place("DOOR32.SYS", c.bytes, "DOOR32");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.MinutesAtStart, c.minutes);
    EXPECT_EQ(Caller.GraphicsMode, c.graphics);
    EXPECT_EQ(Caller.CommPort, c.commPort);
    EXPECT_EQ(Caller.BaudRate, 38400);
    EXPECT_EQ(Caller.LineKind, "");
    EXPECT_EQ(Caller.UserRecordNo, 5);
    EXPECT_EQ(Caller.SecurityLevel, 50);
    EXPECT_EQ(Caller.Node, 2);
    EXPECT_EQ(Caller.UserName, c.name);
    EXPECT_EQ(Caller.FirstName, c.firstName);
    EXPECT_EQ(Caller.Alias, "annie");
    int16_t error;
    // Closes the port that Read opened, so that the next case can open port 2 on a pseudo line of
    // its own.
    ComClose(int(Caller.CommPort), error);
  }
}

TEST_F(Door32Sys, TooFewLinesIsInputPastEnd) {
  std::vector<std::string> lines = SplitLines(Door32("2", "-1"));
  // Drops the node, which leaves ten lines. Reading the eleventh then ends the program with code
  // 62 instead of assuming a node.
  lines.pop_back();
  Place("DOOR32.SYS", Lines(lines), "DOOR32");
  EXPECT_EQ(Read(), 62);
  EXPECT_NE(LastExitReport().find("Input past end of file"), std::string::npos);
}

// The unreliable port lines of real boards lead to the right line when the
// sysop's command line names it.
TEST_F(Door32Sys, TheCommandLineSaysWhereTheCallerIs) {
  struct Case {
    const char* file;
    const char* kind;
    const char* option;
    const char* target;
    int socket;
    bool stdio;
  };
  const Case cases[] = {
      // ENiGMA: telnet with no descriptor; the door is on the board's socket 5.
      {"enigma-mary-DOOR32.SYS", "DOOR32", "SOCKET", "5", 5, false},
      // WWIV's DOOR.SYS says COM1; its caller is on socket 4.
      {"wwiv59-live-door.sys", "DOORSYS", "SOCKET", "4", 4, false},
      // ENiGMA's DOOR.SYS says COM1: for a caller on its pseudo-terminal.
      {"enigma-mary-DOOR.SYS", "DOORSYS", "STDIO", "", -1, true},
      // A local DOOR32.SYS for a caller who is on standard I/O after all.
      {"opendoors-test-door32-DOOR32.SYS", "DOOR32", "STDIO", "", -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    // The cast to std::string makes this compare the text; two const char pointers would be
    // compared by address.
    Place(c.kind == std::string("DOOR32") ? "DOOR32.SYS" : "DOOR.SYS", FixtureBytes(RealWorldFixtures() + "/" + c.file),
          c.kind);
    Door.LineOption = c.option;
    Door.LineOptionTarget = c.target;
    int code;
    bool open;
    bool onStdio;
    {
      Handles handles(c.socket >= 0 ? std::vector<int>{c.socket} : std::vector<int>{}, c.stdio);
      // Asked before Read, so the answer has to come from the drop file and the option, not from
      // the caller record.
      onStdio = CallerOnStandardIo();
      code = Read();
      open = PortOpen();
    }
    ASSERT_EQ(code, -1000) << LastExitReport() << ScreenRow(1);
    EXPECT_EQ(Caller.LineKind, c.option);
    EXPECT_EQ(Caller.LineTarget, c.target);
    // Port 1 stands for the caller's line here, even where the file names another port or none.
    EXPECT_EQ(Caller.CommPort, 1);
    // The option also turns a file that describes a local caller into a remote one, so the rate
    // must not be the local mark 1.
    EXPECT_NE(Caller.BaudRate, 1);
    EXPECT_TRUE(open);
    EXPECT_EQ(onStdio, c.stdio);
  }
}

TEST_F(Door32Sys, ALineThatCannotBeOpenedIsTheCommPortFailure) {
  const char* const options[][2] = {{"SOCKET", "9"}, {"SOCKET", "0"}, {"CONNECT", "1"}};
  for (const auto& option : options) {
    SCOPED_TRACE(option[0] + std::string("=") + option[1]);
    SetUp();
    // By itself this file means standard I/O. The failure below shows that an option that cannot
    // be opened does not fall back to the file's own line.
    Place("DOOR32.SYS", Door32("2", "-1"), "DOOR32");
    Door.LineOption = option[0];
    Door.LineOptionTarget = option[1];
    int code;
    {
      // Keeps descriptor 9 absent, so that "SOCKET" with "9" has nothing to open.
      Handles handles({}, false, {9});
      code = Read();
    }
    EXPECT_EQ(code, 0);
    // The compared text is 26 characters long; whatever follows it on the row is left out.
    EXPECT_EQ(ScreenRow(1).substr(0, 26), "Error -9 opening comm port");
  }
}

TEST_F(Door32Sys, OnlyStandardIoKeepsTheConsoleAway) {
  struct Case {
    std::string bytes;
    const char* kind;
    const char* option;
    bool stdio;
  };
  // Type 2 with handle -1 means standard I/O, while handle 5 means a socket. An option wins in
  // both directions: "SOCKET" makes the first case false and "STDIO" makes a local file true.
  // Under the kind "LOCAL" even "STDIO" stays false.
  const Case cases[] = {
      {Door32("2", "-1"), "DOOR32", "", true},
      {Door32("2", "5"), "DOOR32", "", false},
      {Door32("0", "0"), "DOOR32", "", false},
      {Door32("2", "-1"), "DOOR32", "SOCKET", false},
      {Door32("0", "0"), "DOOR32", "STDIO", true},
      {Lines({"COM0:STDIO", "0"}), "DOORSYS", "", true},
      {Lines({"COM0:", "0"}), "DOORSYS", "", false},
      {Lines({"COM0:STDIO", "0"}), "LOCAL", "STDIO", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes + " " + c.option);
    SetUp();
    // Two lines are enough for the DOORSYS cases, because Read is never called here and the
    // question needs no more of the file.
    Place("DROP", c.bytes, c.kind);
    Door.LineOption = c.option;
    EXPECT_EQ(CallerOnStandardIo(), c.stdio);
  }
}
