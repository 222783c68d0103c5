// The example doors of examples/, run as a board and a sysop run them: for
// a remote caller on a pseudo-terminal (the bytes the caller gets), and in
// local mode on a tmux pane (the screen the sysop sees).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace {
// Bold, foreground, then a black background: Yellow is 1, 33, 40. The tests compare these
// sequences byte for byte, so the same colour sent with its parameters in another order would
// fail.
const std::string Yellow = "\x1b[1;33;40m";       // 14, @X0E
const std::string BrightWhite = "\x1b[1;37;40m";  // 15, @X0F
const std::string LightCyan = "\x1b[1;36;40m";    // 11, @X0B
const std::string LightGreen = "\x1b[1;32;40m";   // 10
const std::string LightRed = "\x1b[1;31;40m";     // @X0C
const std::string LightMagenta = "\x1b[1;35;40m"; // @X0D
const std::string LightBlue = "\x1b[1;34;40m";    // @X09
const std::string Question = "Do you like the colours here (Y/N)? ";

// The four lines every door's configuration starts with.
std::string FourLines(const std::string& dropFile) {
  return dropFile + "\r\nKestrel's Nest BBS\r\nJane\r\nSysop\r\n";
}

// Both ends are included: Lines(2, 4) gives three lines. The tests put a title before Lines(2, n),
// so each number is also the line's place in the bulletin file.
std::string Lines(int from, int to) {
  std::string text;
  for (int i = from; i <= to; i++) text += "Bulletin line " + std::to_string(i) + "\r\n";
  return text;
}

// Files the door finds in its folder: name and content.
using Files = std::vector<std::pair<std::string, std::string>>;

// The folder and the line are declared before the door, so they exist when it starts and outlast
// its record. The door is a pointer because it may start only after the constructor's body has
// written its files.
struct RemoteRun {
  TempFolder folder;
  CallerLine caller;
  std::unique_ptr<HeadlessDoor> door;
  RemoteRun(const std::string& program, const std::string& graphics, const std::string& ownLines = "",
            const Files& files = {}) {
    for (const auto& [name, content] : files) folder.Write(name, content);
    folder.Write("DOOR.SYS", DoorSysText(graphics));
    folder.Write("DOOR.CFG", FourLines(folder.File("DOOR.SYS")) + ownLines);
    // The file is written as DOOR.CFG but named in lower case here, so each run also needs the
    // door to find it whatever the case. COM1 matches the port that DoorSysText puts in DOOR.SYS
    // by default.
    door = std::make_unique<HeadlessDoor>(folder, std::vector<std::string>{"door.cfg"}, "",
                                          std::vector<std::string>{"COM1=" + caller.slaveName}, program);
  }
  // Everything up to the end of the call; the door's exit code.
  int Finish() {
    // The last words of the goodbye; with ANSI a colour comes before the dots.
    EXPECT_TRUE(caller.ReadUntil("Please wait ", 15000)) << caller.received;
    EXPECT_TRUE(caller.ReadUntil(". . .\r\n", 5000)) << caller.received;
    // A time-out gives -1 and a fatal signal 128 plus its number, so a caller that expects 0
    // catches both.
    return door->Wait(10000);
  }
};

// Logs on at the console and returns right after the last Enter, without waiting for the door's
// own first screen; a test must wait for that itself.
struct LocalRun {
  TempFolder folder;
  std::unique_ptr<TmuxDoor> door;
  LocalRun(const std::string& program, const std::string& ownLines = "", const Files& files = {}) {
    for (const auto& [name, content] : files) folder.Write(name, content);
    // No drop file is written to the folder for this run; the name and the graphics choice come
    // from the answers typed below.
    folder.Write("DOOR.CFG", FourLines("C:\\PCB\\PCBOARD.SYS") + ownLines);
    door = std::make_unique<TmuxDoor>(folder, std::vector<std::string>{"door.cfg", "local"},
                                      std::vector<std::string>{}, 80, 25, std::vector<std::string>{}, program);
    // A constructor cannot use ASSERT, so a prompt that never comes is recorded as a failure and
    // the typing goes on regardless.
    EXPECT_TRUE(door->WaitForScreen("Please enter your full complete name?", 10000)) << door->Screen();
    door->Type("john smith");
    // Type sends its text literally, so the Enter key has to go through Keys.
    door->Keys("Enter");
    EXPECT_TRUE(door->WaitForScreen("Do you want ANSI graphics (Y/N)?", 10000)) << door->Screen();
    door->Type("y");
    door->Keys("Enter");
  }
};
}  // namespace

TEST(HelloCallerExample, AnsiCallerIsGreetedAskedAndAnsweredInColour) {
  RemoteRun run(HELLO_CALLER_BIN, "GR");
  ASSERT_TRUE(run.caller.ReadUntil(Question, 15000)) << run.caller.received;
  run.caller.Send("xy");  // x is not one of the answers and is not taken
  ASSERT_EQ(run.Finish(), 0) << run.door->Err();
  const std::string& got = run.caller.received;
  EXPECT_NE(got.find("\f"), std::string::npos);
  EXPECT_NE(got.find("Hello, " + BrightWhite + "John" + Yellow + ", and welcome to " + LightCyan +
                     "Kestrel's Nest BBS" + Yellow + "!\r\n\r\n"),
            std::string::npos)
      << got;
  // The answer is typed in the input colour and gets its line end.
  EXPECT_NE(got.find(LightGreen + Question + LightCyan), std::string::npos) << got;
  // The answer follows its colour directly, so an echoed x would break the match. BrightWhite and
  // LightRed stand together because the line's colour is sent before the first word's own, with no
  // text between them.
  EXPECT_NE(got.find(LightCyan + "y\r\n" + BrightWhite + LightRed + "So " + LightMagenta + "do " + LightBlue + "we" +
                     BrightWhite + "!\r\n"),
            std::string::npos)
      << got;
  // The number of minutes is left out of the match, so the time the call has used does not matter.
  EXPECT_NE(got.find(" minutes left today, JOHN SMITH.\r\n"), std::string::npos) << got;
  EXPECT_EQ(got.find("Grey it is"), std::string::npos);
  EXPECT_NE(got.find("Returning you to Kestrel's Nest BBS"), std::string::npos);
  EXPECT_EQ(CrLfLines(run.folder.Read("DOOR.SYS")).size(), 31u) << "the drop file is written back";
}

TEST(HelloCallerExample, CallerWithoutAnsiGetsPlainText) {
  RemoteRun run(HELLO_CALLER_BIN, "NG");
  ASSERT_TRUE(run.caller.ReadUntil(Question, 15000)) << run.caller.received;
  run.caller.Send("N");
  ASSERT_EQ(run.Finish(), 0) << run.door->Err();
  const std::string& got = run.caller.received;
  EXPECT_EQ(got.find('\x1b'), std::string::npos) << got;
  // One unbroken string: anything sent between the greeting, the question, the echoed key and the
  // reply fails the test.
  EXPECT_NE(got.find("Hello, John, and welcome to Kestrel's Nest BBS!\r\n\r\n" + Question + "N\r\n" +
                     "Grey it is, then.\r\n"),
            std::string::npos)
      << got;
}

TEST(HelloCallerExample, RunsInLocalModeWithItsNameOnTheStatusLine) {
  LocalRun run(HELLO_CALLER_BIN);
  // The question's final space is cut off because tmux drops trailing spaces from a captured row.
  ASSERT_TRUE(run.door->WaitForScreen(Question.substr(0, Question.size() - 1), 10000)) << run.door->Screen();
  std::vector<std::string> rows = ScreenLines(run.door->Screen());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0], "Hello, John, and welcome to Kestrel's Nest BBS!");
  // Position 0 means the row starts with this text, its leading space included.
  EXPECT_EQ(rows[24].find(" Kestrelcord 4.0B"), 0u) << rows[24];
  EXPECT_NE(rows[24].find("Hello Caller 1.0"), std::string::npos) << rows[24];
  run.door->Type("y");
  EXPECT_TRUE(run.door->WaitForScreen("So do we!", 5000)) << run.door->Screen();
  EXPECT_TRUE(run.door->WaitForScreen("minutes left today, JOHN SMITH.", 5000)) << run.door->Screen();
  EXPECT_EQ(run.door->WaitExit(15000), 0);
  // The later settings exist only once the door has ended, so this comes after WaitExit.
  EXPECT_EQ(run.door->SttyAfter(), run.door->SttyBefore());
}

TEST(BulletinReaderExample, ShowsAPageThenTheMorePromptThenTheRestAndWaitsForAKey) {
  RemoteRun run(BULLETIN_READER_BIN, "GR", "NEWS\r\n", {{"NEWS", "@X0EBoard news@X07\r\n" + Lines(2, 30)}});
  ASSERT_TRUE(run.caller.ReadUntil("More [", 15000)) << run.caller.received;
  // A copy, since later reads go on appending to received.
  std::string firstPage = run.caller.received;
  EXPECT_NE(firstPage.find(Yellow + "Board news" + "\x1b[0;37;40m" + "\r\n"), std::string::npos) << firstPage;
  EXPECT_NE(firstPage.find(Lines(2, 24)), std::string::npos) << firstPage;
  EXPECT_EQ(firstPage.find("Bulletin line 25"), std::string::npos) << "24 lines, then the prompt";
  run.caller.Send("y");
  ASSERT_TRUE(run.caller.ReadUntil("to continue:", 10000)) << run.caller.received;
  // The six remaining lines must arrive together, with no second prompt among them.
  EXPECT_NE(run.caller.received.find(Lines(25, 30)), std::string::npos) << run.caller.received;
  run.caller.Send(" ");
  ASSERT_EQ(run.Finish(), 0) << run.door->Err();
}

TEST(BulletinReaderExample, TheCallerStopsAtTheMorePromptAndAnAnsiCallerGetsTheGraphicsFile) {
  struct Case {
    std::string graphics;
    std::string shown;  // the first line the caller sees
  };
  // Both files are present in both runs and the configuration names only NEWS, so the caller's
  // graphics setting alone decides which is shown.
  const Case cases[] = {{"GR", "Coloured news"}, {"NG", "Plain news"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphics);
    RemoteRun run(BULLETIN_READER_BIN, c.graphics, "NEWS\r\n",
                  {{"NEWS", "Plain news\r\n" + Lines(2, 30)}, {"NEWSG", "Coloured news\r\n" + Lines(2, 30)}});
    ASSERT_TRUE(run.caller.ReadUntil("More [", 15000)) << run.caller.received;
    EXPECT_NE(run.caller.received.find(c.shown + "\r\n"), std::string::npos) << run.caller.received;
    run.caller.Send("n");
    ASSERT_TRUE(run.caller.ReadUntil("to continue:", 10000)) << run.caller.received;
    // received holds the whole call so far, so this shows that the second page was never sent.
    EXPECT_EQ(run.caller.received.find("Bulletin line 25"), std::string::npos) << run.caller.received;
    run.caller.Send("\r");
    ASSERT_EQ(run.Finish(), 0) << run.door->Err();
  }
}

TEST(BulletinReaderExample, RunsInLocalMode) {
  // Five lines fit on one page, so no More prompt comes first. The configuration's lower-case name
  // must still find NEWS.
  LocalRun run(BULLETIN_READER_BIN, "news\r\n", {{"NEWS", "Board news\r\n" + Lines(2, 5)}});
  ASSERT_TRUE(run.door->WaitForScreen("Press [ANY KEY] to continue:", 10000)) << run.door->Screen();
  std::vector<std::string> rows = ScreenLines(run.door->Screen());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_NE(rows[0].find("Today's bulletin"), std::string::npos) << rows[0];
  EXPECT_EQ(rows[2], "Board news");
  EXPECT_EQ(rows[6], "Bulletin line 5");
  EXPECT_NE(rows[24].find("Bulletin Reader 1.0"), std::string::npos) << rows[24];
  run.door->Type("k");
  // The wait searches the scrolled-off lines too, so the goodbye is found even if the door has
  // already ended.
  EXPECT_TRUE(run.door->WaitForScreen("Returning you to Kestrel's Nest BBS", 10000)) << run.door->Screen();
  EXPECT_EQ(run.door->WaitExit(15000), 0);
  EXPECT_EQ(run.door->SttyAfter(), run.door->SttyBefore());
}
