// The sysop watches a remote call from another terminal: the door runs
// without a local screen (standard output a file), the caller's terminal
// is a tmux pane (the door's COM1 is that pane's terminal), and door-watch
// runs on a second pane. The configuration's amount line holds @WAIT@, so
// the door waits for a key with the Press-any-key prompt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "e2e_support.h"
#include "watch_support.h"

namespace {
const std::string PressPrompt = "Press [ANY KEY] to continue:";

struct WatchedCall {
  TempFolder folder;
  std::string run;
  CallerLine caller;
  std::unique_ptr<HeadlessDoor> door;
  explicit WatchedCall(int node = 3, const std::string& amount = "@WAIT@25", std::string runFolder = "") {
    run = runFolder.empty() ? folder.File("run") : runFolder;
    folder.Write("DOOR.SYS", DoorSysOnNode(node));
    folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS"), "Kestrel's Nest BBS", amount));
    door = std::make_unique<HeadlessDoor>(folder, std::vector<std::string>{"DOORCONF.CFG"}, "",
                                          std::vector<std::string>{"COM1=" + caller.slaveName, "DOOR_RUN_DIR=" + run});
  }
  // Whether the caller has received the text, colour sequences left out.
  bool Received(const std::string& text, int timeoutMs) {
    for (long end = MonotonicMs() + timeoutMs;;) {
      caller.ReadUntil(std::string(1, '\xff'), 20);
      std::string plain;
      for (size_t i = 0; i < caller.received.size(); i++) {
        if (caller.received[i] == '\x1b' && i + 1 < caller.received.size() && caller.received[i + 1] == '[') {
          while (i < caller.received.size() && caller.received[i] != 'm') i++;
          continue;
        }
        plain += caller.received[i];
      }
      if (plain.find(text) != std::string::npos) return true;
      if (MonotonicMs() >= end) return false;
    }
  }
  bool Waiting() { return caller.ReadUntil("] to continue:", 15000); }
};

}  // namespace

TEST(Watch, ListsTheCallThenShowsTheCallersScreenWithTheStatusLines) {
  WatchedCall call;
  ASSERT_TRUE(call.Waiting()) << call.caller.received;
  std::string list = ::Run("DOOR_RUN_DIR=" + call.run + " " + WatchBinary());
  EXPECT_NE(list.find("   3  node3             JOHN SMITH"), std::string::npos) << list;
  EXPECT_NE(list.find("Cadger Bell 1.o"), std::string::npos) << list;

  WatcherPane watcher(call.folder.path, call.run, "3");
  ASSERT_TRUE(watcher.pane.WaitFor(PressPrompt, 5000)) << watcher.pane.Screen();
  // The main window is what the caller's terminal shows, row for row.
  std::vector<std::string> seen = TrimmedRows(watcher.pane.Screen());
  CallerScreen callerScreen(call.folder.path);
  callerScreen.Show(call.caller.received);
  ASSERT_TRUE(callerScreen.pane->WaitFor(PressPrompt, 5000)) << callerScreen.pane->Screen();
  std::vector<std::string> sent = TrimmedRows(callerScreen.pane->Screen());
  ASSERT_GE(seen.size(), 25u);
  ASSERT_GE(sent.size(), 23u);
  for (int row = 0; row < 23; row++) EXPECT_EQ(seen[row], sent[row]) << "row " << row + 1;
  EXPECT_NE(seen[6].find("Send"), std::string::npos);
  // And the two status lines below it, which the caller never sees.
  EXPECT_EQ(seen[23].substr(0, 20), "   (38400) JOHN SMIT");
  EXPECT_NE(seen[23].find("Timeleft :"), std::string::npos) << seen[23];
  EXPECT_NE(seen[24].find("Kestrelcord 4.0B"), std::string::npos) << seen[24];
  EXPECT_NE(seen[24].find("Cadger Bell 1.o"), std::string::npos) << seen[24];
}

TEST(Watch, TheWatchersKeysAreTheSysopKeysChatSwitchesAndReturn) {
  WatchedCall call;
  ASSERT_TRUE(call.Waiting());
  WatcherPane watcher(call.folder.path, call.run, "3");
  ASSERT_TRUE(watcher.pane.WaitFor(PressPrompt, 5000)) << watcher.pane.Screen();

  // F10: a chat in which both sides type.
  watcher.pane.Keys("F10");
  ASSERT_TRUE(call.caller.ReadUntil("Hello, JOHN SMITH. This is Jane Sysop.", 5000));
  watcher.pane.Type("hi caller");
  EXPECT_TRUE(call.Received("Jane Sysop. hi caller", 5000)) << call.caller.received;
  watcher.pane.Keys("Enter");
  // The sysop's Enter and the caller's keys come by different ways: the
  // caller types once the Enter has reached the line.
  EXPECT_TRUE(call.Received("Jane Sysop. hi caller\r", 5000)) << call.caller.received;
  call.caller.Send("hi sysop");
  EXPECT_TRUE(watcher.pane.WaitFor("\nhi sysop", 5000)) << watcher.pane.Screen();
  watcher.pane.Keys("Escape");
  EXPECT_TRUE(call.caller.ReadUntil("Sysop ended chat at", 5000)) << call.caller.received;

  // Alt-N and F7 flip their switches on the watcher's status lines (DOOR.SYS
  // has the page bell and the caller alarm on).
  ASSERT_TRUE(watcher.pane.WaitForRow(24, "(BA)", 3000)) << watcher.pane.Row(24);
  watcher.pane.Keys("F7");
  EXPECT_TRUE(watcher.pane.WaitForRow(24, "(B)", 3000)) << watcher.pane.Row(24);
  watcher.pane.Keys("M-n");
  EXPECT_TRUE(watcher.pane.WaitForRow(25, "N", 3000)) << watcher.pane.Row(25);
  EXPECT_EQ(watcher.pane.Row(25).substr(72, 1), "N") << watcher.pane.Row(25);

  // F5 opens nothing from a watcher, and the watcher says so.
  watcher.pane.Keys("F5");
  EXPECT_TRUE(watcher.pane.WaitFor("F5 (the shell to DOS) works only at the door's own keyboard.", 3000));
  EXPECT_FALSE(call.caller.ReadUntil("Sysop has exited to DOS", 500)) << call.caller.received;

  // F8 returns the caller to the board; the drop file goes back with the
  // switches as the watcher left them, and the watcher tells the end.
  watcher.pane.Keys("F8");
  EXPECT_TRUE(call.caller.ReadUntil("Sysop requested you return to Kestrel's Nest BBS...", 5000));
  EXPECT_EQ(call.door->Wait(15000), 0);
  std::vector<std::string> lines = CrLfLines(call.folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[8], "N");  // caller alarm: off by F7
  EXPECT_TRUE(watcher.pane.WaitFor("Node 3 has ended.", 5000)) << watcher.pane.Screen();
  EXPECT_EQ(watcher.WaitExit(5000), 0);
  EXPECT_EQ(watcher.SttyAfter(), watcher.SttyBefore());
}

TEST(Watch, CtrlRightBracketLeavesAndTheCallGoesOn) {
  WatchedCall call;
  ASSERT_TRUE(call.Waiting());
  WatcherPane watcher(call.folder.path, call.run, "3");
  ASSERT_TRUE(watcher.pane.WaitFor(PressPrompt, 5000));
  watcher.pane.Keys("C-]");
  EXPECT_EQ(watcher.WaitExit(5000), 0);
  EXPECT_EQ(watcher.SttyAfter(), watcher.SttyBefore());
  EXPECT_EQ(watcher.pane.Screen().find("has ended"), std::string::npos);
  call.caller.Send("x");
  EXPECT_TRUE(call.caller.ReadUntil("second delay...", 5000)) << call.caller.received;
  EXPECT_EQ(call.door->Wait(20000), 0);
}

TEST(Watch, TwoWatchersOneKilledOneStoppedWhileTheDoorPrints) {
  WatchedCall call;
  ASSERT_TRUE(call.Waiting());
  WatcherPane killed(call.folder.path, call.run, "3");
  TempFolder otherFolder;
  WatcherPane stopped(otherFolder.path, call.run, "3");
  ASSERT_TRUE(killed.pane.WaitFor(PressPrompt, 5000));
  ASSERT_TRUE(stopped.pane.WaitFor(PressPrompt, 5000));
  kill(killed.Pid(), SIGKILL);
  kill(stopped.Pid(), SIGSTOP);
  long stoppedAt = MonotonicMs();

  // A third watcher that never reads starts a chat, and the caller types
  // screenfuls into it: every letter changes the screen.
  int silent = ConnectTo(SocketIn(call.run, "node3"));
  ASSERT_GE(silent, 0);
  ASSERT_TRUE(SendBytes(silent, HelloBytes(2) + std::string{2, 0, 0, 0, 2, 0, 68}));  // F10
  ASSERT_TRUE(call.caller.ReadUntil("This is Jane Sysop.", 5000)) << call.caller.received;
  std::string words;
  for (int i = 0; i < 150; i++) words += "word" + std::to_string(i) + " ";
  call.caller.Send(words + "lastword");
  EXPECT_TRUE(call.Received("lastword", 15000)) << call.caller.received;

  // Esc from the silent watcher ends the chat; the caller's key answers the
  // prompt; the door's ten-second delay keeps its time.
  while (MonotonicMs() - stoppedAt < 10000) SleepMs(100);
  ASSERT_TRUE(SendBytes(silent, std::string{2, 0, 0, 0, 1, 27}));
  ASSERT_TRUE(call.caller.ReadUntil("Sysop ended chat at", 5000)) << call.caller.received;
  call.caller.Send("x");
  ASSERT_TRUE(call.caller.ReadUntil("second delay...", 5000)) << call.caller.received;
  long delayFrom = MonotonicMs();
  kill(stopped.Pid(), SIGCONT);
  // The resumed watcher shows the screen as it is now.
  EXPECT_TRUE(stopped.pane.WaitFor("second delay...", 5000)) << stopped.pane.Screen();
  // The delay lasts between nine and ten seconds, as without watchers.
  EXPECT_TRUE(call.caller.ReadUntil("Closing Door", 12000)) << call.caller.received;
  long delay = MonotonicMs() - delayFrom;
  EXPECT_GE(delay, 8800);
  EXPECT_LE(delay, 10800);
  EXPECT_EQ(call.door->Wait(15000), 0);
  EXPECT_TRUE(stopped.pane.WaitFor("Node 3 has ended.", 5000)) << stopped.pane.Screen();
  close(silent);
}
