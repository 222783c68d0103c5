/*
 * Runs the door's start-up from a command line and checks what it leaves in the global Door and
 * Caller records, the exit code, the console output and the log. Whole runs go through StartUpRun:
 * a test writes the configuration file, queues the console lines that will be asked for, calls Run
 * and then looks at the results. The tables of options and paths skip that and call
 * SplitCommandTail, ApplyOptions, NetworkOptionGiven and DropFileKindOfPath directly. Door, Caller
 * and the line stages are global, so a test sets or resets them before it acts. An exit code of
 * -1000 means that start-up returned and did not end the program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core_fixture.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/start_up.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/line_stages.h"
#include "platform/process.h"
#include "platform/video.h"
#include "tests/support/test_support.h"

namespace {
// The two usage lines are compared to the byte, so their inner runs of blanks count.
const std::string Example1 = "Example: DOOR DOORCONF.CFG        (for local or remote use)";
const std::string Example2 = "         DOOR DOORCONF.CFG LOCAL  (for local mode use)";

const char* const NineLines[] = {
    "C:\\PCB\\PCBOARD.SYS", "Kestrel's Nest BBS", "Jane", "Sysop", "25", "Thank you!", "Jane Sysop",
    "12 Perch Lane",        "Kestrel Falls, KS 66000",
};

// Each line gets lineEnd, the last one too. A smaller count cuts the file short: Config("\n", 3)
// ends after "Jane". The count must not pass nine, the length of NineLines.
std::string Config(const std::string& lineEnd, int lines = 9) {
  std::string text;
  for (int i = 0; i < lines; i++) text += std::string(NineLines[i]) + lineEnd;
  return text;
}

// Start-up runs in a folder of its own, as a board's node folder, with the
// command line given; its plain console output is captured.
struct StartUpRun {
  std::string folder = MakeTempFolder();
  std::string home;
  std::string output;
  // The same value that Run stores when StartUp returns, so code says something only after Run.
  int code = -1000;

  StartUpRun() {
    char here[4096];
    // If the current folder cannot be read, "." makes the later return a change to the folder the
    // run is already in.
    home = getcwd(here, sizeof here) ? here : ".";
    if (chdir(folder.c_str()) != 0) ADD_FAILURE() << "no folder";
    ResetDoor();
    // ResetDoor leaves a sample caller in the record, so this has to follow it; otherwise names
    // left by the reset could pass for names that start-up read.
    Caller = CallerRecord();
  }
  ~StartUpRun() {
    if (chdir(home.c_str()) != 0) ADD_FAILURE() << "cannot go back";
    // A start-up that succeeds leaves the configuration file open, so it is closed here and not
    // carried into the next run.
    TextFileClose(ConfigFile());
  }
  // The name is relative and lands in the run's folder, the current one since the constructor.
  // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
  // statement, so the bytes are there before Run.
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }
  // StartUp takes no arguments and reads the tail set here, so that comes first. ExitCodeOf comes
  // back even when the door ends the program, so the capture of standard output is always stopped
  // again.
  void Run(const std::string& tail) {
    SetCommandTail(tail);
    testing::internal::CaptureStdout();
    code = ExitCodeOf([] { StartUp(); });
    output = testing::internal::GetCapturedStdout();
  }
};
}  // namespace

// The lines are held without their line ends and the log without its "door: " prefix; the test
// adds both before it compares.
struct FailureCase {
  std::string tail;
  std::vector<std::string> lines;
  std::string log;  // the line on standard error
};

class CommandLineFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CommandLineFailure, PrintsItsLinesAndEndsWithExitCodeZero) {
  StartUpRun run;
  // A good configuration file is there in each case, so a failure can come only from the command
  // line.
  run.Write("DOORCONF.CFG", Config("\r\n"));
  std::string logBefore = LoggedLines();
  run.Run(GetParam().tail);
  EXPECT_EQ(run.code, 0);
  // LoggedLines holds the lines of former tests too. Cutting off the length it had before the run
  // leaves just what this run logged, which must be one line.
  EXPECT_EQ(LoggedLines().substr(logBefore.size()), "door: " + GetParam().log + "\n");
  std::string expected;
  for (const auto& line : GetParam().lines) expected += line + "\n";
  // The texts exactly, each on a line of its own, and nothing else of them.
  std::string plain;
  for (size_t i = 0; i < run.output.size(); i++) {
    // The inner loop stops on the 'm' that closes a colour sequence and the outer i++ steps over
    // it: for "\x1b[1mNo" the next character kept is 'N'. A sequence that is cut off runs to the
    // end of the output and ends the loop.
    if (run.output[i] == '\x1b') {  // colour sequences when standard output is a terminal
      while (i < run.output.size() && run.output[i] != 'm') i++;
      continue;
    }
    plain += run.output[i];
  }
  EXPECT_EQ(plain, expected);
}

// The blanks before the closing bracket show whether a word followed the name. "missing.cfg local"
// splits into "MISSING.CFG " with its blank, and the message adds another, hence two;
// "missing.cfg" alone gives one. The log line has the name without the blank. A tail of blanks
// counts as empty, and LOCAL is taken for a file name when another word follows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommandLineFailure,
    ::testing::Values(
        FailureCase{"", {"No configuration file given!", Example1, Example2}, "no configuration file given"},
        FailureCase{"     ", {"No configuration file given!", Example1, Example2}, "no configuration file given"},
        FailureCase{"LOCAL",
                    {"Must still include a configuration file for local mode use!", Example1, Example2},
                    "no configuration file given before LOCAL"},
        FailureCase{"  local",
                    {"Must still include a configuration file for local mode use!", Example1, Example2},
                    "no configuration file given before LOCAL"},
        FailureCase{"LOCAL DOORCONF.CFG", {"Configuration file ( LOCAL  ) not found!"}, "no configuration file LOCAL"},
        FailureCase{"missing.cfg local", {"Configuration file ( MISSING.CFG  ) not found!"},
                    "no configuration file MISSING.CFG"},
        FailureCase{"missing.cfg", {"Configuration file ( MISSING.CFG ) not found!"},
                    "no configuration file MISSING.CFG"},
        // A folder that does not exist is the same case as a missing file.
        FailureCase{"/nope/doorconf.cfg local", {"Configuration file ( /NOPE/DOORCONF.CFG  ) not found!"},
                    "no configuration file /NOPE/DOORCONF.CFG"},
        FailureCase{"nofolder/missing.cfg", {"Configuration file ( NOFOLDER/MISSING.CFG ) not found!"},
                    "no configuration file NOFOLDER/MISSING.CFG"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return CaseName(info.index, info.param.tail); });

// The split is after the first blank, which stays at the end of the name; without a blank the
// whole line is the name and the tail is empty. Code that opens the file or prints the name has to
// reckon with that blank.
TEST(SplitCommandTail, TheBlankStaysWithTheName) {
  std::string name, tail;
  SplitCommandTail("DOORCONF.CFG LOCAL IRQ=5", name, tail);
  EXPECT_EQ(name, "DOORCONF.CFG ");
  EXPECT_EQ(tail, "LOCAL IRQ=5");
  SplitCommandTail("DOORCONF.CFG", name, tail);
  EXPECT_EQ(name, "DOORCONF.CFG");
  EXPECT_EQ(tail, "");
}

// The file is written in small letters while the command line is upper-cased to DOORCONF.CFG, so
// the file is found only if the search ignores case. The two console lines answer the local log-on
// and must be queued before Run.
TEST(StartUp, CommandLineIsUpperCasedAndTheNameFoundInAnyCase) {
  StartUpRun run;
  run.Write("doorconf.cfg", Config("\n"));
  ConsolePushLine("john smith");
  ConsolePushLine("y");
  run.Run("  doorconf.cfg local");
  EXPECT_EQ(run.code, -1000) << run.output;
  EXPECT_EQ(Caller.DropFileKind, "LOCAL");
  EXPECT_EQ(Caller.DropFilePath, "C:\\PCB\\PCBOARD.SYS");
  EXPECT_EQ(Caller.BoardName, "Kestrel's Nest BBS");
  EXPECT_EQ(Caller.SysopFirstName, "Jane");
  EXPECT_EQ(Caller.SysopLastName, "Sysop");
  EXPECT_EQ(Caller.SysopName, "Jane Sysop");
  EXPECT_EQ(Caller.UserName, "JOHN SMITH");
  EXPECT_EQ(Caller.MinutesLeft, 500);
  EXPECT_EQ(Caller.TimeCredit, 0);
  // The file stays open after line 4 for the main program.
  EXPECT_EQ(TextFileReadLineOrFail(ConfigFile()), "25");
}

TEST(StartUp, SetsTheDoorStateStartValues) {
  StartUpRun run;
  run.Write("DOORCONF.CFG", Config("\r\n"));
  // Values that start-up must replace are put in first; without them the checks below could pass
  // on what ResetDoor left.
  Door.InputColour = 3;
  Door.EchoMask = "*";
  Door.InactivityLimit = 5;
  ConsolePushLine("john smith");
  ConsolePushLine("n");
  run.Run("DOORCONF.CFG LOCAL");
  ASSERT_EQ(run.code, -1000) << run.output;
  EXPECT_EQ(Door.VideoSegment, 0xB800);
  EXPECT_EQ(Door.CurrentWindow, 1);
  EXPECT_EQ(Door.NetworkFlag, 0) << "SHARE is never loaded here";
  EXPECT_EQ(Door.InputColour, 11);
  EXPECT_EQ(Door.EchoMask, "");
  EXPECT_EQ(Door.InactivityLimit, 300);
  // All characters from 1 to 255 are allowed. Character 0 is left out, which gives 255 keys and
  // not 256.
  ASSERT_EQ(Door.AllowedKeys.size(), 255u);
  EXPECT_EQ(Door.AllowedKeys.front(), '\x01');
  EXPECT_EQ(Door.AllowedKeys.back(), '\xFF');
  EXPECT_EQ(Door.FullKeySet, Door.AllowedKeys);
  EXPECT_EQ(Caller.CallInfoLine10.Text(), "10:00");
}

TEST(StartUp, MonochromeAdapterGivesSegmentB000) {
  StartUpRun run;
  run.Write("DOORCONF.CFG", Config("\r\n"));
  uint8_t before = BiosEquipmentByte();
  // Both bits of 0x30 set in the BIOS equipment byte mean a monochrome adapter, whose text memory
  // is at segment B000 and not B800.
  BiosSetEquipmentByte(before | 0x30);
  ConsolePushLine("x");
  ConsolePushLine("n");
  run.Run("DOORCONF.CFG LOCAL");
  // The byte is global to the test program, so it is put back before the check, and later tests
  // find the colour adapter again.
  BiosSetEquipmentByte(before);
  EXPECT_EQ(Door.VideoSegment, 0xB000);
}

// The same run as above with NETWORK as a second option: the options do not shut each other out,
// and the local log-on still takes its two lines.
TEST(StartUp, NetworkOptionSetsTheFlag) {
  StartUpRun run;
  run.Write("DOORCONF.CFG", Config("\r\n"));
  ConsolePushLine("x");
  ConsolePushLine("n");
  run.Run("DOORCONF.CFG LOCAL NETWORK");
  EXPECT_EQ(Door.NetworkFlag, 1);
}

// With three lines the read of the fourth fails, and the door ends with error 62 for both kinds of
// line end. The report must name the file, so that a sysop can tell which one is too short.
TEST(StartUp, ConfigurationOfFewerThanFourLinesIsInputPastEndOfFile) {
  for (const char* lineEnd : {"\r\n", "\n"}) {
    StartUpRun run;
    run.Write("DOORCONF.CFG", Config(lineEnd, 3));
    run.Run("DOORCONF.CFG LOCAL");
    EXPECT_EQ(run.code, 62);
    EXPECT_NE(LastExitReport().find("Input past end of file"), std::string::npos) << LastExitReport();
    EXPECT_NE(LastExitReport().find("DOORCONF.CFG"), std::string::npos) << LastExitReport();
  }
}

// A folder of that name is there but cannot be read as a file. It gives error 75 with a report,
// unlike a missing file, which prints its message and ends with code 0.
TEST(StartUp, FolderInPlaceOfTheConfigurationIsAFileError) {
  StartUpRun run;
  if (mkdir("DOORCONF.CFG", 0755) != 0) FAIL();
  run.Run("DOORCONF.CFG LOCAL");
  EXPECT_EQ(run.code, 75);
  EXPECT_NE(LastExitReport().find("DOORCONF.CFG"), std::string::npos) << LastExitReport();
}

TEST(DropFileKindOfPath, TestsTheLineWhateverItsCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", "PCB14"},        {"C:\\WC\\CALLINFO.BBS", "WILDCAT"},
      {"C:\\BBS\\DOOR.SYS", "DOORSYS"},         {"C:\\RBBS\\DORINFO1.DEF", "RBBS"},
      {"c:\\pcb\\door.sys", "DOORSYS"},         {"/home/bbs/node1/DOOR.SYS", "DOORSYS"},
      {"/srv/bbs/node1/door.sys", "DOORSYS"},     {"/srv/bbs/Door.Sys", "DOORSYS"},
      {"/srv/bbs/dorinfo1.def", "RBBS"},          {"/srv/bbs/callinfo.bbs", "WILDCAT"},
      {"/srv/bbs/pcboard.sys", "PCB14"},          {"/srv/bbs/exitinfo.bbs", "PCB14"},
      {"/srv/bbs/door.sys.old", "PCB14"},
      {"C:\\DORINFO\\PCBOARD.SYS", "RBBS"},     {"C:\\BBS\\DOOR.SYS.OLD", "PCB14"},
      {"", "PCB14"},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropFileKindOfPath(path, "PCB14"), kind) << path;
}

// The irq and address texts keep their keyword, as in "IRQ=5"; the locked rate is already a
// number, with 0 for none.
struct OptionCase {
  std::string tail;
  std::string kind;
  std::string irq, address;
  int32_t lockedRate;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, AreFoundAnywhereInTheTail) {
  ResetDoor();
  // The kind set beforehand stands for the one found from the path. It must survive each tail that
  // names no kind.
  Caller.DropFileKind = "PCB14";
  ApplyOptions(GetParam().tail);
  EXPECT_EQ(Caller.DropFileKind, GetParam().kind);
  EXPECT_EQ(Door.IrqOption, GetParam().irq);
  EXPECT_EQ(Door.AddressOption, GetParam().address);
  EXPECT_EQ(Caller.LockedRate, GetParam().lockedRate);
}

// When two kinds are named, position does not decide: DOORSYS wins over LOCAL in either order.
// LOCKED: is found even inside a word and takes the digits that follow, so XLOCKED:9600X gives
// 9600. No digits give 0, and a number too large for int32_t is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Table, Options,
    ::testing::Values(OptionCase{"", "PCB14", "", "", 0}, OptionCase{"LOCAL DOORSYS", "DOORSYS", "", "", 0},
                      OptionCase{"DOORSYS LOCAL", "DOORSYS", "", "", 0}, OptionCase{"LOCAL", "LOCAL", "", "", 0},
                      OptionCase{"PCB121 PCB122", "PCB122", "", "", 0}, OptionCase{"WILDCAT RBBS", "WILDCAT", "", "", 0},
                      OptionCase{"LOCKED:38400", "PCB14", "", "", 38400}, OptionCase{"LOCKED:", "PCB14", "", "", 0},
                      OptionCase{"LOCKED:115200 LOCAL", "LOCAL", "", "", 115200},
                      OptionCase{"IRQ=5 ADDR=&H2E8", "PCB14", "IRQ=5", "ADDR=&H2E8", 0},
                      OptionCase{"ADDR=&H3E8 IRQ=10", "PCB14", "IRQ=10", "ADDR=&H3E8", 0},
                      OptionCase{"XLOCKED:9600X", "PCB14", "", "", 9600}, OptionCase{"FOO BAR", "PCB14", "", "", 0},
                      OptionCase{"LOCKED:99999999999", "PCB14", "", "", 2147483647}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return CaseName(info.index, info.param.tail); });

// Each keyword turns on its own stage, in either order, and a near miss such as TELNE or UTF-8
// turns on none.
TEST(Options, TelnetAndUtf8ChooseTheLineStages) {
  struct {
    const char* tail;
    bool telnet, utf8;
  } const cases[] = {
      {"", false, false},          {"TELNET", true, false},       {"UTF8", false, true},
      {"UTF8 TELNET", true, true}, {"DOORSYS TELNET UTF8", true, true}, {"TELNE UTF-8", false, false},
  };
  for (const auto& c : cases) {
    LineStagesUse(true, true);  // a former run's choice does not stay
    ApplyOptions(c.tail);
    EXPECT_EQ(LineStagesTelnet(), c.telnet) << c.tail;
    EXPECT_EQ(LineStagesUtf8(), c.utf8) << c.tail;
  }
  // The stages are global, so they are switched off again for the tests that follow.
  LineStagesUse(false, false);
}

TEST(StartUp, KindOptionsChooseTheReader) {
  // A board's DOOR.SYS of a local call (COM0:): no port is opened.
  for (const char* options : {"LOCAL DOORSYS", "DOORSYS LOCAL", ""}) {
    StartUpRun run;
    std::string doorSys = FixtureBytes(RealWorldFixtures() + "/cycon-odyssey-DOOR.SYS");
    ASSERT_FALSE(doorSys.empty());
    run.Write("DOOR.SYS", doorSys);
    std::string config = Config("\r\n");
    config.replace(0, config.find('\r'), run.folder + "/DOOR.SYS");
    run.Write("DOORCONF.CFG", config);
    run.Run(std::string("DOORCONF.CFG ") + options);
    EXPECT_EQ(run.code, -1000) << options << ": " << run.output << LastExitReport();
    EXPECT_EQ(Caller.DropFileKind, "DOORSYS") << options;
    EXPECT_EQ(run.output.find("Please enter"), std::string::npos) << "no local log-on: " << run.output;
    EXPECT_FALSE(Caller.UserName.empty()) << "the reader filled the record";
    EXPECT_EQ(Caller.TimeCredit, 0);
  }
}

// The kind can be checked although the run ends, because start-up sets it from the path before the
// reader looks for the file.
TEST(StartUp, SmallLettersInTheDropFilePathNameTheSameKind) {
  StartUpRun run;
  std::string config = Config("\r\n");
  config.replace(0, config.find('\r'), run.folder + "/door.sys");
  run.Write("DOORCONF.CFG", config);
  run.Run("DOORCONF.CFG");
  EXPECT_EQ(Caller.DropFileKind, "DOORSYS");
  EXPECT_EQ(run.code, 0) << "no DOOR.SYS there: the reader ends the door";
}

// A true result does not mean that a file can be opened: a folder, a wildcard with a match and a
// path through a missing folder all give true. Start-up still has to report /NOPE/DOORCONF.CFG as
// not found, as the failure table above requires.
TEST(FileExists, FalseOnlyWhenDosFindsNoSuchFile) {
  std::string folder = MakeTempFolder();
  std::ofstream(folder + "/PCBOARD.SYS") << "x";
  mkdir((folder + "/NODE1").c_str(), 0755);
  EXPECT_TRUE(FileExists(folder + "/PCBOARD.SYS"));
  EXPECT_TRUE(FileExists(folder + "/pcboard.sys ")) << "any letter case, trailing blank dropped";
  EXPECT_TRUE(FileExists(folder + "/NODE1")) << "directory entries count";
  EXPECT_TRUE(FileExists(folder + "/*.SYS"));
  EXPECT_FALSE(FileExists(folder + "/DOOR.SYS")) << "error 2";
  EXPECT_FALSE(FileExists(folder + "/*.BBS")) << "error 18";
  EXPECT_TRUE(FileExists(folder + "/NOFOLDER/DOOR.SYS")) << "error 3 (path not found) counts as there";
}

// The end of the line is compared, not the whole file name, so XDOOR32.SYS counts as DOOR32 and
// DOOR32.SYS.OLD does not. DOOR.SYS stays DOORSYS, since neither name ends with the other.
TEST(DropFileKindOfPath, Door32SysIsItsOwnKind) {
  const std::pair<std::string, std::string> cases[] = {
      {"/bbs/node1/DOOR32.SYS", "DOOR32"}, {"C:\\BBS\\DOOR32.SYS", "DOOR32"}, {"/bbs/DOOR32.SYS.OLD", "PCB14"},
      {"/bbs/XDOOR32.SYS", "DOOR32"},      {"/bbs/DOOR.SYS", "DOORSYS"},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(DropFileKindOfPath(path, "PCB14"), kind) << path;
}

// The caller's line on the command line; every form as it is after the
// upper-casing. The values of SOCKET= and CONNECT= are never taken for
// other keywords.
TEST(StartUp, LineOptionsSayWhereTheCallerIs) {
  struct Case {
    const char* tail;
    const char* line;
    const char* target;
    const char* kind;
  };
  // The target is kept as text, port numbers too. CONNECT= with nothing after it still sets the
  // option and leaves the target empty, so whether an option was given must be read from
  // LineOption and not from the target.
  const Case cases[] = {
      {"STDIO", "STDIO", "", "PCB14"},
      {"SOCKET=4", "SOCKET", "4", "PCB14"},
      {"DOOR32 SOCKET=12 NETWORK", "SOCKET", "12", "DOOR32"},
      {"CONNECT=5000", "CONNECT", "5000", "PCB14"},
      {"CONNECT=LOCALHOST:5000 DOORSYS", "CONNECT", "LOCALHOST:5000", "DOORSYS"},
      {"CONNECT=/BBS/PCB121/DOOR.SOCK", "CONNECT", "/BBS/PCB121/DOOR.SOCK", "PCB14"},
      {"STDIO SOCKET=3", "SOCKET", "3", "PCB14"},  // the last of the table wins
      {"CONNECT=", "CONNECT", "", "PCB14"},
      {"DOOR32", "", "", "DOOR32"},
      {"WILDCAT DOOR32", "", "", "DOOR32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    // Clears the line option of the case before, which a tail without one would otherwise seem to
    // have set.
    ResetDoor();
    Caller.DropFileKind = "PCB14";
    ApplyOptions(c.tail);
    EXPECT_EQ(Door.LineOption, c.line);
    EXPECT_EQ(Door.LineOptionTarget, c.target);
    EXPECT_EQ(Caller.DropFileKind, c.kind);
  }
}

// Whole command lines (after the upper-casing) and what each turns on. A
// keyword inside a path, or inside the value of SOCKET= or CONNECT=, turns
// nothing on; a line option counts only at the start of a word.
TEST(StartUp, CommandLinesTurnOnOnlyTheirOptions) {
  struct Case {
    const char* line;
    const char* kind;
    bool network, telnet, utf8;
    const char* lineOption;
    const char* target;
  };
  // Whole words decide here. In SOCKET=4 /SRV/BBS/NODE1/DOOR32.SYS the path is a word of its own
  // that merely contains DOOR32, so the kind stays PCB14. CONNECT=/RUN/NETWORK.SOCK NETWORK sets
  // the network only through its last word, and XSOCKET=4 is no line option.
  const Case cases[] = {
      {"DOORCONF.CFG", "PCB14", false, false, false, "", ""},
      {"DOORCONF.CFG NETWORK", "PCB14", true, false, false, "", ""},
      {"DOORCONF.CFG LOCAL NETWORK TELNET UTF8", "LOCAL", true, true, true, "", ""},
      {"/SRV/BBS/NETWORK/DOORCONF.CFG", "PCB14", false, false, false, "", ""},
      {"/SRV/BBS/NETWORK/DOORCONF.CFG DOORSYS", "DOORSYS", false, false, false, "", ""},
      {"DOORCONF.CFG CONNECT=/RUN/NETWORK.SOCK", "PCB14", false, false, false, "CONNECT", "/RUN/NETWORK.SOCK"},
      {"DOORCONF.CFG CONNECT=/RUN/NETWORK.SOCK NETWORK", "PCB14", true, false, false, "CONNECT",
       "/RUN/NETWORK.SOCK"},
      {"DOORCONF.CFG CONNECT=/BBS/TELNET/UTF8/LOCAL.SOCK", "PCB14", false, false, false, "CONNECT",
       "/BBS/TELNET/UTF8/LOCAL.SOCK"},
      {"DOORCONF.CFG CONNECT=NETWORKHOST:23", "PCB14", false, false, false, "CONNECT", "NETWORKHOST:23"},
      {"DOORCONF.CFG SOCKET=4 /SRV/BBS/NODE1/DOOR32.SYS", "PCB14", false, false, false, "SOCKET", "4"},
      {"DOORCONF.CFG /BBS/NETWORK/PCB121/DOORSYS", "PCB14", false, false, false, "", ""},
      {"DOORCONF.CFG C:\\NETWORK\\WILDCAT", "PCB14", false, false, false, "", ""},
      {"DOORCONF.CFG /RUN/SOCKET=4 /RUN/CONNECT=5000", "PCB14", false, false, false, "", ""},
      {"DOORCONF.CFG XSOCKET=4", "PCB14", false, false, false, "", ""},
      {"DOORCONF.CFG STDIO /HOME/STDIO/NETWORK", "PCB14", false, false, false, "STDIO", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetDoor();
    LineStagesUse(true, true);  // a former run's choice does not stay
    Caller.DropFileKind = "PCB14";
    std::string configName, optionTail;
    // The name is split off first, so a keyword in the configuration file's own path, as in
    // /SRV/BBS/NETWORK/DOORCONF.CFG, never reaches ApplyOptions.
    SplitCommandTail(c.line, configName, optionTail);
    ApplyOptions(optionTail);
    EXPECT_EQ(Caller.DropFileKind, c.kind);
    // The network option is asked for by a function of its own and is not among the results of
    // ApplyOptions checked here.
    EXPECT_EQ(NetworkOptionGiven(optionTail), c.network);
    EXPECT_EQ(LineStagesTelnet(), c.telnet);
    EXPECT_EQ(LineStagesUtf8(), c.utf8);
    EXPECT_EQ(Door.LineOption, c.lineOption);
    EXPECT_EQ(Door.LineOptionTarget, c.target);
  }
  LineStagesUse(false, false);
}

// The table above checks only the function's answer; this whole run checks that the flag in Door
// follows it.
TEST(StartUp, NetworkInAPathOfTheCommandLineLeavesTheFlagOff) {
  StartUpRun run;
  run.Write("DOORCONF.CFG", Config("\r\n"));
  ConsolePushLine("x");
  ConsolePushLine("n");
  run.Run("DOORCONF.CFG LOCAL /SRV/BBS/NETWORK/NODE1");
  EXPECT_EQ(Door.NetworkFlag, 0);
}
