// The door in local mode, run the way a sysop tries it: on a terminal (a
// tmux pane of 80 x 25) and without one (a board with no local screen).
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e_support.h"

namespace {
// The blank that ends each prompt counts: the test without a terminal looks for it in the raw
// output, while LogOn cuts it off before it searches the pane.
const std::string NamePrompt = "Please enter your full complete name? ";
const std::string AnsiPrompt = "Do you want ANSI graphics (Y/N)? ";
// Each U+2500 takes three bytes in UTF-8, so these 54 characters are 162 bytes long; columns in
// this file must be counted in characters.
const std::string Rule = [] {
  std::string r;
  for (int i = 0; i < 54; i++) r += "\u2500";
  return r;
}();

// Colours as tmux reports the pane's cells.
const std::string DarkGrey = "\x1b[90m", White = "\x1b[37m", BrightWhite = "\x1b[97m";
const std::string BrightYellow = "\x1b[93m", BrightGreen = "\x1b[92m";

// The pane with its foreground colours; the black background's own
// sequences are left out, so that a colour stands right before its text.
std::string Coloured(const TmuxDoor& door) {
  std::string screen = door.Screen(true);
  // Each search starts again from the front after an erase and ends because every pass shortens
  // the string. Without this step a background sequence could sit between a colour and its text,
  // and the colour checks would miss.
  for (const std::string black : {"\x1b[40m", "\x1b[49m"})
    for (size_t at; (at = screen.find(black)) != std::string::npos;) screen.erase(at, black.size());
  return screen;
}

// Repeats a whole string because the line character is several bytes long, which the fill
// constructor of std::string cannot repeat. A count of zero gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}


// The text of a screen row from a 1-based column, counting UTF-8 characters.
std::string From(const std::string& row, int column) {
  // i is a byte offset and c a character count. Each step passes one lead byte, then its
  // continuation bytes (binary 10xxxxxx). Column 1 returns the whole row, and a column beyond the
  // end returns an empty string, since i never passes row.size().
  size_t i = 0;
  for (int c = 1; c < column && i < row.size(); c++) {
    i++;
    while (i < row.size() && (static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) i++;
  }
  return row.substr(i);
}

// A string shorter than the prefix compares unequal, so a short or empty row makes the check fail
// and does not throw.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A door on a terminal in local mode, ready for its first prompt. The folder is declared before
// the door so that it is destroyed after it: the door's files outlast the door object.
struct LocalRun {
  TempFolder folder;
  std::unique_ptr<TmuxDoor> door;
  LocalRun() {
    // The file must be there before the door starts, which is why the door is built in the body
    // through a pointer. The name is written in capitals and passed in small letters, so each run
    // also checks that case does not matter.
    folder.Write("DOORCONF.CFG", ConfigText("C:\\PCB\\PCBOARD.SYS"));
    door = std::make_unique<TmuxDoor>(folder, std::vector<std::string>{"doorconf.cfg", "local"});
  }
  // This returns void because the ASSERT macros need it. A failed one leaves LogOn alone; the
  // calling test carries on to its own wait for the reminder.
  void LogOn() {
    // The pane's capture drops the prompts' trailing blanks.
    ASSERT_TRUE(door->WaitForScreen(NamePrompt.substr(0, NamePrompt.size() - 1), 10000)) << door->Screen();
    // Colour and text are searched as one string, so the prompt passes only if the colour change
    // comes directly before its first letter.
    EXPECT_NE(Coloured(*door).find(BrightYellow + NamePrompt.substr(0, NamePrompt.size() - 1)), std::string::npos)
        << Coloured(*door);
    door->Type("john smith");
    door->Keys("Enter");
    ASSERT_TRUE(door->WaitForScreen(AnsiPrompt.substr(0, AnsiPrompt.size() - 1), 10000)) << door->Screen();
    EXPECT_NE(Coloured(*door).find(BrightGreen + AnsiPrompt.substr(0, AnsiPrompt.size() - 1)), std::string::npos)
        << Coloured(*door);
    door->Type("y");
    door->Keys("Enter");
  }
};
}  // namespace

TEST(LocalMode, ShowsTheReminderAndTheStatusLinesThenSaysGoodbye) {
  LocalRun run;
  run.LogOn();
  // This text stands on the lowest reminder row checked below, so once it shows, the rows above it
  // can be compared.
  ASSERT_TRUE(run.door->WaitForScreen("second delay...", 10000)) << run.door->Screen();
  // All row checks use this one capture, so they describe the same moment even if the screen
  // changes meanwhile.
  std::vector<std::string> rows = ScreenLines(run.door->Screen());
  // Fatal, because the status lines are read below as rows[23] and rows[24], which a shorter
  // capture would not have.
  ASSERT_GE(rows.size(), 25u);

  // Rows 2 and 3 of the reminder are centred on their visible text; row 1
  // (the bell) writes nothing and ends no line, so they are screen lines 1 and 2.
  EXPECT_EQ(rows[0], std::string(33, ' ') + "Cadger Bell!");
  // The indents fit a width of 79 halved and rounded down: (79 - 54) / 2 = 12 for the rule and (79
  // - 12) / 2 = 33 for the title above it.
  EXPECT_EQ(rows[1], std::string(12, ' ') + Rule);
  EXPECT_EQ(rows[2], "");
  EXPECT_EQ(rows[3], "You are an UNREGISTERED user on Kestrel's Nest BBS!");
  EXPECT_EQ(rows[4], "Please donate to this system and l0oZe this annoying delay...");
  EXPECT_EQ(rows[6], "Send 25 dollars to:");
  EXPECT_EQ(rows[9], "Jane Sysop");
  EXPECT_EQ(rows[10], "12 Perch Lane");
  EXPECT_EQ(rows[11], "Kestrel Falls, KS 66000");
  EXPECT_EQ(rows[14], "Thank you kindly!");
  EXPECT_EQ(rows[16], "10 second delay...");

  // The rule in dark grey, white, bright white, white, dark grey; the
  // board's name in yellow.
  const std::string line = "\u2500";
  std::string coloured = Coloured(*run.door);
  // The five runs add up to the whole rule: 13 + 11 + 7 + 11 + 12 = 54.
  EXPECT_NE(coloured.find(DarkGrey + Repeat(line, 13) + White + Repeat(line, 11) + BrightWhite + Repeat(line, 7) +
                          White + Repeat(line, 11) + DarkGrey + Repeat(line, 12)),
            std::string::npos)
      << coloured;
  EXPECT_NE(coloured.find(BrightYellow + "Kestrel's Nest BBS"), std::string::npos) << coloured;

  // The status lines.
  const std::string& status1 = rows[23];
  const std::string& status2 = rows[24];
  // The name was typed in small letters; the status line must show it in capitals.
  EXPECT_TRUE(StartsWith(From(status1, 3), " (Local) JOHN SMITH")) << status1;
  EXPECT_TRUE(StartsWith(From(status1, 40), "(BA)")) << status1;
  EXPECT_TRUE(StartsWith(From(status1, 46), "(GR)")) << status1;
  EXPECT_TRUE(StartsWith(From(status1, 62), "Timeleft :  500")) << status1;
  EXPECT_TRUE(StartsWith(status2, " Kestrelcord 4.0B")) << status2;
  EXPECT_TRUE(StartsWith(From(status2, 34), "Cadger Bell 1.o")) << status2;
  // The hours fill columns 68 and 69, so the colon falls in column 70, and in column 76 for the
  // clock. The digits depend on when the test runs and are not compared.
  EXPECT_EQ(From(status2, 68).substr(2, 1), ":") << status2;  // the start time hh:mm
  EXPECT_EQ(From(status2, 74).substr(2, 1), ":") << status2;  // the clock

  // The limit is longer than the reminder's ten seconds. The next wait can be short, because the
  // words before the click are on the same line.
  ASSERT_TRUE(run.door->WaitForScreen("Click!", 15000)) << run.door->Screen();
  EXPECT_TRUE(run.door->WaitForScreen("Closing Door . . . Click!", 1000)) << run.door->Screen();
  EXPECT_TRUE(run.door->WaitForScreen("Returning you to Kestrel's Nest BBS . . . Please wait . . .", 5000))
      << run.door->Screen();
  EXPECT_EQ(run.door->WaitExit(10000), 0);
  // Compared after the exit, when the door has had its chance to restore the terminal settings.
  EXPECT_EQ(run.door->SttyAfter(), run.door->SttyBefore());
}

class LocalModeSignal : public ::testing::TestWithParam<int> {};

TEST_P(LocalModeSignal, EndsAtOnceWithTheTerminalPutBack) {
  LocalRun run;
  run.LogOn();
  ASSERT_TRUE(run.door->WaitForScreen("second delay...", 10000)) << run.door->Screen();
  // The signal goes straight to the door's process, not through the keyboard. Exit code 0 then
  // shows that the door handled it, since a process killed by a signal does not exit with 0.
  kill(run.door->DoorPid(), GetParam());
  // Without the goodbye's one-second waits the whole end takes well under
  // the ten seconds the reminder would still have waited.
  EXPECT_EQ(run.door->WaitExit(3000), 0);
  EXPECT_EQ(run.door->SttyAfter(), run.door->SttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, LocalModeSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // sigabbrev_np gives the name without its prefix, such as TERM, so the
                           // test is called SIGTERM. It returns null for an unknown number, so the
                           // list above may hold only real signals.
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

TEST(LocalMode, RunsWithoutATerminalWithAnswersOnStandardInput) {
  TempFolder folder;
  // A configuration as a Linux editor writes it: LF line ends, small letters.
  folder.Write("doorconf.cfg", ConfigText("/tmp/PCBOARD.SYS", "Kestrel's Nest BBS", "25", "\n"));
  // Both answers are waiting on standard input from the start, one line for each prompt.
  HeadlessDoor door(folder, {"DoorConf.Cfg", "LOCAL"}, "john smith\ny\n");
  EXPECT_EQ(door.Wait(30000), 0) << door.Err();
  EXPECT_NE(door.Out().find(NamePrompt), std::string::npos) << door.Out();
  EXPECT_NE(door.Out().find(AnsiPrompt), std::string::npos) << door.Out();
}

TEST(LocalMode, StandardInputThatEndsBeforeTheAnswersEndsCleanly) {
  TempFolder folder;
  folder.Write("DOORCONF.CFG", ConfigText("/tmp/PCBOARD.SYS"));
  HeadlessDoor door(folder, {"DOORCONF.CFG", "LOCAL"}, "");
  int code = door.Wait(30000);
  // Any code from 0 to 127 passes: -1 stands for a door that did not end in time, and 128 or more
  // for one that crashed.
  EXPECT_NE(code, -1) << "the door must not hang waiting for input that never comes";
  EXPECT_LT(code, 128) << "no crash";
}

// One command line and the texts it must print, in that order.
struct CommandLineCase {
  std::vector<std::string> args;
  std::vector<std::string> lines;
};

class CommandLineFailure : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineFailure, PrintsItsTextAndEndsWithExitCodeZero) {
  TempFolder folder;
  folder.Write("DOORCONF.CFG", ConfigText("/tmp/PCBOARD.SYS"));
  HeadlessDoor door(folder, GetParam().args, "");
  EXPECT_EQ(door.Wait(10000), 0);
  std::string out = door.Out();
  size_t at = 0;
  for (const auto& line : GetParam().lines) {
    size_t found = out.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing: [" << line << "] in\n" << out;
    // The next search starts behind this match, so the lines must come in order, though other text
    // may stand between them. A missing line leaves the position alone, and the rest are still
    // looked for.
    if (found != std::string::npos) at = found + line.size();
  }
}

const std::string Example1 = "Example: DOOR DOORCONF.CFG        (for local or remote use)";
const std::string Example2 = "         DOOR DOORCONF.CFG LOCAL  (for local mode use)";

// Blanks alone count as no argument. The first argument is taken as the file name, so LOCAL in
// front is reported as a missing file; names are shown in capitals.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineFailure,
    ::testing::Values(CommandLineCase{{}, {"No configuration file given!", Example1, Example2}},
                      CommandLineCase{{"   "}, {"No configuration file given!", Example1, Example2}},
                      CommandLineCase{{"local"},
                                      {"Must still include a configuration file for local mode use!", Example1,
                                       Example2}},
                      CommandLineCase{{"missing.cfg"}, {"Configuration file ( MISSING.CFG ) not found!"}},
                      CommandLineCase{{"LOCAL", "DOORCONF.CFG"}, {"Configuration file ( LOCAL  ) not found!"}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
      std::string words;
      for (const auto& arg : info.param.args) words += (words.empty() ? "" : " ") + arg;
      return CaseName(info.index, words);
    });

TEST(LocalMode, ConfigurationOfFewerThanNineLinesIsInputPastEndOfFile) {
  TempFolder folder;
  std::string config = ConfigText("/tmp/PCBOARD.SYS");
  // Cuts at the start of the ninth line, so the eighth keeps its line end and only the last line
  // is absent.
  config = config.substr(0, config.rfind("Kestrel Falls"));  // eight lines
  folder.Write("DOORCONF.CFG", config);
  HeadlessDoor door(folder, {"DOORCONF.CFG", "LOCAL"}, "john smith\ny\n");
  int code = door.Wait(20000);
  // Together these three accept 1 to 127: the door must report a failure itself, neither hanging
  // nor crashing.
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_LT(code, 128);
  EXPECT_NE(door.Err().find("Input past end of file"), std::string::npos) << door.Err();
  EXPECT_NE(door.Err().find("DOORCONF.CFG"), std::string::npos) << door.Err();
}

TEST(LocalMode, ShortConfigurationOnATerminalPutsTheTerminalBack) {
  TempFolder folder;
  folder.Write("DOORCONF.CFG", "C:\\PCB\\PCBOARD.SYS\r\nBoard\r\n");
  TmuxDoor door(folder, {"DOORCONF.CFG", "LOCAL"});
  int code = door.WaitExit(10000);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

// Configuration lines as a careless sysop writes them: longer than a screen
// line, with control characters, and with @ signs and codes that lead
// nowhere. They print without a crash or a hang.
TEST(LocalMode, OddConfigurationLinesPrintWithoutHarm) {
  TempFolder folder;
  // There are nine lines because a shorter file would end the door with an error before the odd
  // text was printed.
  const std::string lines[] = {"/tmp/PCBOARD.SYS",
                               "Board @X",
                               "Jane",
                               "Sysop",
                               std::string(300, 'x') + "@X1",
                               "bell\x07 tab\t esc\x1b[99;99H ff\x0c bs\x08\x08 nul-free \x01\x02\x7f\xff",
                               "@UNKNOWN@ @user@ a@b x@y@z @@ @Xb@Xi@Xn @XZZ @",
                               "@ESC[2J@ @@@@@ @BOARDNAME",
                               "\x1b[2J\x1b[1;7m\x1b[s\x1b[u\x1b[K\x1b[" + std::string(200, '9') + "m"};
  std::string config;
  for (const auto& line : lines) config += line + "\r\n";
  folder.Write("DOORCONF.CFG", config);
  HeadlessDoor door(folder, {"DOORCONF.CFG", "LOCAL"}, "john smith\ny\n");
  EXPECT_EQ(door.Wait(30000), 0) << door.Err();

  // The same file is run again on a terminal, where the control characters could also upset the
  // screen or its settings.
  TmuxDoor shown(folder, {"DOORCONF.CFG", "LOCAL"});
  ASSERT_TRUE(shown.WaitForScreen("Please enter your full complete name?", 10000)) << shown.Screen();
  shown.Type("john smith");
  shown.Keys("Enter");
  ASSERT_TRUE(shown.WaitForScreen("(Y/N)?", 10000)) << shown.Screen();
  shown.Type("y");
  shown.Keys("Enter");
  EXPECT_EQ(shown.WaitExit(30000), 0);
  // The search stops at "Board", before the unfinished @X code in that name, so it does not depend
  // on how the code is shown.
  EXPECT_TRUE(shown.WaitForScreen("Returning you to Board", 2000)) << shown.ScreenAndHistory();
  EXPECT_EQ(shown.SttyAfter(), shown.SttyBefore());
}
