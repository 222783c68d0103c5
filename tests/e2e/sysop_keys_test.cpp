// The sysop at the local console while the door waits for a key: the
// configuration's amount line holds @WAIT@, so the reminder stops there
// with the Press-any-key prompt, and the sysop keys, chat and shell work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <sstream>

#include "e2e_support.h"

namespace {
const std::string PressPrompt = "Press [ANY KEY] to continue:";


// Screen row (1-based) of the pane; the status rows are 24 and 25.
std::string Row(const TmuxDoor& door, int row) {
  std::vector<std::string> rows = ScreenLines(door.Screen());
  return row <= int(rows.size()) ? rows[row - 1] : "";
}

// Polls until the row holds text at the 1-based column.
bool WaitForAt(const TmuxDoor& door, int row, int column, const std::string& text, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 100) {
    std::string r = Row(door, row);
    if (r.size() >= size_t(column - 1) && r.compare(column - 1, text.size(), text) == 0) return true;
    SleepMs(100);
  }
  return false;
}

struct WaitingDoor {
  TempFolder folder;
  CallerLine caller;
  std::unique_ptr<TmuxDoor> door;
  explicit WaitingDoor(std::vector<std::string> env = {}, std::vector<std::string> command = {},
                       const std::string& program = DoorBinary()) {
    folder.Write("DOOR.SYS", DoorSysText("GR"));
    folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS"), "Kestrel's Nest BBS", "@WAIT@25"));
    env.push_back("COM1=" + caller.slaveName);
    door = std::make_unique<TmuxDoor>(folder, std::vector<std::string>{"DOORCONF.CFG"}, env, 80, 25, command, program);
  }
};
}  // namespace

TEST(SysopKeys, SwitchKeysShowOnTheStatusLinesAtOnceAndGoBackInTheDropFile) {
  WaitingDoor run;
  TmuxDoor& door = *run.door;
  ASSERT_TRUE(door.WaitForScreen(PressPrompt, 15000)) << door.Screen();
  // DOOR.SYS says: printer off, page bell on, caller alarm on.
  ASSERT_TRUE(WaitForAt(door, 24, 40, "(BA)", 2000)) << Row(door, 24);
  door.Keys("F3");
  EXPECT_TRUE(WaitForAt(door, 24, 40, "(PBA)", 2000)) << Row(door, 24);
  door.Keys("F4");
  EXPECT_TRUE(WaitForAt(door, 24, 40, "(PA)", 2000)) << Row(door, 24);
  door.Keys("F7");
  EXPECT_TRUE(WaitForAt(door, 24, 40, "(P)", 2000)) << Row(door, 24);
  door.Keys("M-x");
  EXPECT_TRUE(WaitForAt(door, 25, 73, "X", 2000)) << Row(door, 25);
  door.Keys("M-n");
  EXPECT_TRUE(WaitForAt(door, 25, 73, "N", 2000)) << Row(door, 25);
  door.Keys("F3");
  EXPECT_TRUE(WaitForAt(door, 24, 40, "()", 2000)) << Row(door, 24);

  // F8 sends the caller back to the board.
  door.Keys("F8");
  EXPECT_TRUE(run.caller.ReadUntil("Sysop requested you return to Kestrel's Nest BBS...", 10000))
      << run.caller.received;
  EXPECT_EQ(door.WaitExit(15000), 0);
  std::vector<std::string> lines = CrLfLines(run.folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[6], "N");  // printer: on, then off again
  EXPECT_EQ(lines[7], "N");  // page bell: off
  EXPECT_EQ(lines[8], "N");  // caller alarm: off
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

// Ctrl-\ on the console (SIGQUIT) ends the call as Ctrl-C does, not as a
// crash: the drop file goes back with the sysop's change, exit code 0,
// the terminal as it was.
TEST(SysopKeys, CtrlBackslashEndsTheCallAndWritesTheDropFileBack) {
  WaitingDoor run;
  TmuxDoor& door = *run.door;
  ASSERT_TRUE(door.WaitForScreen(PressPrompt, 15000)) << door.Screen();
  ASSERT_TRUE(WaitForAt(door, 24, 40, "(BA)", 2000)) << Row(door, 24);
  door.Keys("F3");  // printer on: a change that only the write-back carries
  ASSERT_TRUE(WaitForAt(door, 24, 40, "(PBA)", 2000)) << Row(door, 24);
  door.Keys("'C-\\'");
  EXPECT_EQ(door.WaitExit(5000), 0);
  std::vector<std::string> lines = CrLfLines(run.folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[6], "Y");  // the printer as the sysop left it
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

TEST(SysopKeys, ChatBothSidesTypeWordsWrapWholeAndEscapeEndsIt) {
  WaitingDoor run;
  TmuxDoor& door = *run.door;
  ASSERT_TRUE(door.WaitForScreen(PressPrompt, 15000)) << door.Screen();
  door.Keys("F10");
  ASSERT_TRUE(door.WaitForScreen("Hello, JOHN SMITH. This is Jane Sysop.", 5000)) << door.Screen();
  ASSERT_TRUE(run.caller.ReadUntil("This is Jane Sysop. ", 5000));

  // The greeting fills columns 1 to 39; the sysop types on from column 40.
  // "wrapping" reaches column 79 at its fifth letter and moves whole.
  door.Type("one two three four five six seven wrapping");
  EXPECT_TRUE(door.WaitForScreen("seven\n", 5000)) << door.Screen();
  EXPECT_TRUE(door.WaitForScreen("\nwrapping", 5000)) << door.Screen();
  EXPECT_TRUE(run.caller.ReadUntil("ing", 5000));  // the caller saw it all, erasing included
  door.Keys("Enter");
  run.caller.Send("fine thanks");
  EXPECT_TRUE(door.WaitForScreen("fine thanks", 5000)) << door.Screen();

  door.Keys("Escape");
  EXPECT_TRUE(door.WaitForScreen("Sysop ended chat at", 5000)) << door.Screen();
  EXPECT_TRUE(run.caller.ReadUntil("Sysop ended chat at", 5000));
  // The input goes on (the Press-any-key prompt's own prompt is empty), and
  // a key from the caller answers it.
  run.caller.Send("x");
  EXPECT_TRUE(run.caller.ReadUntil("second delay...", 10000)) << run.caller.received;
  door.Keys("F8");  // too late: the door is in its delay and reads no keys
  EXPECT_EQ(door.WaitExit(20000), 0);
}

TEST(SysopKeys, ShellComesBackWithTheScreenRestoredAndTheSaveFileGone) {
  TempFolder scripts;
  // The sysop's shell: leaves a mark and returns at once.
  scripts.Write("shell.sh", "#!/bin/sh\necho shell-was-here > \"$MARK\"\nsleep 1\n");
  chmod(scripts.File("shell.sh").c_str(), 0755);
  WaitingDoor run({"SHELL=" + scripts.File("shell.sh"), "MARK=" + scripts.File("mark")});
  TmuxDoor& door = *run.door;
  ASSERT_TRUE(door.WaitForScreen(PressPrompt, 15000)) << door.Screen();
  door.Keys("F5");
  EXPECT_TRUE(run.caller.ReadUntil("Sysop has exited to DOS, please wait...", 5000));
  EXPECT_TRUE(run.caller.ReadUntil("Thank you for waiting!", 10000)) << run.caller.received;
  EXPECT_NE(run.caller.received.find("Sysop has exited to DOS, please wait..."), std::string::npos);
  EXPECT_EQ(scripts.Read("mark"), "shell-was-here\n");
  // The screen is back as it was before the shell.
  EXPECT_TRUE(door.WaitForScreen("You are an UNREGISTERED user on Kestrel's Nest BBS!", 5000)) << door.Screen();
  EXPECT_TRUE(door.WaitForScreen("Thank you for waiting!", 5000)) << door.Screen();
  EXPECT_EQ(::Run("ls " + run.folder.path + " | grep -ci kc40.bsv"), "0\n");
  door.Keys("F8");
  EXPECT_EQ(door.WaitExit(15000), 0);
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

namespace {
// Field n (1-based) of /proc/<pid>/stat: 3 is the state, 8 the terminal's
// foreground process group.
std::string StatField(pid_t pid, int n) {
  std::string stat = ::Run("cat /proc/" + std::to_string(pid) + "/stat 2>/dev/null");
  size_t at = stat.rfind(')');  // the name may hold blanks
  if (at == std::string::npos) return "";
  std::istringstream fields(stat.substr(at + 2));
  std::string field;
  for (int i = 3; i <= n && fields >> field; i++) {
  }
  return field;
}
}  // namespace

// An interactive bash makes its own process group the terminal's
// foreground group; killed, it never hands the terminal back. The door
// takes it back and goes on: it is not stopped by its own terminal (state
// T), it answers the sysop's keys, and the call ends normally.
TEST(SysopKeys, AShellKilledWithoutHandingTheTerminalBackLeavesTheDoorRunning) {
  if (::Run("command -v bash").empty()) GTEST_SKIP() << "bash is not installed";
  TempFolder home;  // no start-up files of the sysop's
  std::string bash = ::Run("command -v bash");
  bash.pop_back();  // its line end
  WaitingDoor run({"SHELL=" + bash, "HOME=" + home.path});
  TmuxDoor& door = *run.door;
  ASSERT_TRUE(door.WaitForScreen(PressPrompt, 15000)) << door.Screen();
  pid_t doorPid = door.DoorPid();
  door.Keys("F5");
  // The shell is up once it has taken the terminal. (The caller's "please
  // wait" line may still wait in the suspended port.)
  pid_t shell = 0;
  for (int i = 0; i < 100 && shell == 0; i++) {
    std::string child = ::Run("pgrep -P " + std::to_string(doorPid));
    if (!child.empty() && StatField(std::stoi(child), 5) == std::to_string(std::stoi(child)) &&
        StatField(doorPid, 8) == std::to_string(std::stoi(child)))
      shell = std::stoi(child);
    else
      SleepMs(100);
  }
  ASSERT_GT(shell, 0) << "the shell took the terminal";
  kill(shell, SIGKILL);
  EXPECT_TRUE(run.caller.ReadUntil("Thank you for waiting!", 10000)) << run.caller.received;
  EXPECT_TRUE(door.WaitForScreen("Thank you for waiting!", 5000)) << door.Screen();
  EXPECT_NE(StatField(doorPid, 3), "T") << "the door is not stopped";
  EXPECT_EQ(StatField(doorPid, 8), StatField(doorPid, 5)) << "the door's group has the terminal again";
  ASSERT_TRUE(WaitForAt(door, 24, 40, "(BA)", 5000)) << Row(door, 24);
  door.Keys("F3");
  EXPECT_TRUE(WaitForAt(door, 24, 40, "(PBA)", 5000)) << Row(door, 24);
  door.Keys("F8");
  EXPECT_TRUE(run.caller.ReadUntil("Sysop requested you return to Kestrel's Nest BBS...", 10000));
  EXPECT_EQ(door.WaitExit(15000), 0);
  std::vector<std::string> lines = CrLfLines(run.folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[6], "Y");  // the printer as the sysop left it
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

// A chat's whole minutes go back to the caller. The door runs on a clock
// thirty times as fast (faketime), so that a chat of a few seconds lasts
// minutes for the door.
TEST(SysopKeys, ChatMinutesAreCreditedAndWrittenBack) {
  if (::Run("command -v faketime").empty()) GTEST_SKIP() << "faketime is not installed";
  // faketime loads itself ahead of everything, which the sanitizers' own
  // start-up check would refuse in the sanitizer build.
  WaitingDoor run({"ASAN_OPTIONS=verify_asan_link_order=0"}, {"faketime", "-f", "+0 x30"}, DoorSharedBinary());
  TmuxDoor& door = *run.door;
  ASSERT_TRUE(door.WaitForScreen(PressPrompt, 15000)) << door.Screen();
  door.Keys("F10");
  ASSERT_TRUE(door.WaitForScreen("This is Jane Sysop.", 5000)) << door.Screen();
  // Eight seconds of chat, four minutes on the door's clock; a key every
  // second keeps the inactivity limit (300 s, ten seconds here) away.
  for (int i = 0; i < 8; i++) {
    door.Type("k");
    SleepMs(1000);
  }
  door.Keys("Escape");
  ASSERT_TRUE(door.WaitForScreen("Sysop ended chat at", 5000)) << door.Screen();
  door.Keys("F8");
  EXPECT_EQ(door.WaitExit(15000), 0);
  std::vector<std::string> lines = CrLfLines(run.folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  // 60 minutes at the start; without the credit fewer than 57 would be left.
  int left = std::stoi(lines[18]);
  EXPECT_GE(left, 57) << lines[18];
  EXPECT_LE(left, 60) << lines[18];
}
