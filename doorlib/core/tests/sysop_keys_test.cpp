/*
 * Plays the sysop at the local keyboard and checks the switch keys, the chat and the trip to the
 * shell. Most tests queue keys and let RunInput hand them to GetInput, as when the door waits for
 * an answer; others call SysopKey, StartChat, EndChat, SaveScreen or RestoreScreen directly.
 * Results are read from the global Door and Caller records and from the text screen, so each test
 * begins with ResetDoor. The shell tests also need a folder of their own, because the screen is
 * saved to KC40.BSV in the current one.
 */
#include <gtest/gtest.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "core_fixture.h"
#include "doorlib/core/chat.h"
#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/core/start_up.h"
#include "doorlib/core/sysop_keys.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/video.h"
#include "tests/support/failing_disk.h"
#include "tests/support/test_support.h"

namespace {
// An extended key is two characters, a zero and the scan code: F3 is 0 and then 61. The zero is
// built by count, since a literal "\0" would make an empty string.
std::string Key(int scanCode) { return std::string(1, '\0') + char(scanCode); }
const std::string F3 = Key(61), F4 = Key(62), F5 = Key(63), F7 = Key(65), F8 = Key(66), F10 = Key(68);
const std::string AltX = Key(45), AltN = Key(49), F1 = Key(59);

// Queues each character as a key of its own. Extended keys must go through ConsolePushKey, as this
// would split them into two keys.
void Type(const std::string& keys) {
  for (char c : keys) ConsolePushKey(std::string(1, c));
}

// Gives -1000 when GetInput returns with an answer, and the exit code when the door ends during
// the wait. The second 0 is the length limit, here none; the PIN test below passes 4.
int RunInput() {
  return ExitCodeOf([] { GetInput("Your answer? ", 0, 0, 14); });
}

// The status lines as they are drawn now.
std::string StatusLines() { return ScreenRow(24) + "\n" + ScreenRow(25); }

// Runs in a folder of its own, where KC40.BSV is made.
struct InFolder {
  std::string folder = MakeTempFolder();
  std::string home;
  InFolder() {
    char here[4096];
    home = getcwd(here, sizeof here) ? here : ".";
    if (chdir(folder.c_str()) != 0) ADD_FAILURE();
  }
  ~InFolder() {
    if (chdir(home.c_str()) != 0) ADD_FAILURE();
  }
};
}  // namespace

// A switch that is on holds -1, not 1, and one that is off holds 0.
TEST(SysopKey, F3TwiceLeavesThePrinterAsItWasAndTheStatusLinesShowEachChange) {
  ResetDoor();
  long deadline = 0;
  std::string before = StatusLines();
  SysopKey(F3, deadline);
  EXPECT_EQ(Caller.PrinterOn, -1);
  std::string on = StatusLines();
  EXPECT_NE(on, before) << "redrawn at once";
  SysopKey(F3, deadline);
  EXPECT_EQ(Caller.PrinterOn, 0);
  EXPECT_NE(StatusLines(), on);
}

TEST(SysopKey, SwitchTable) {
  struct Case {
    std::string key;
    // A pointer to the member lets one loop test all five switches.
    float CallerRecord::*flag;
  };
  const Case cases[] = {{F3, &CallerRecord::PrinterOn},
                        {F4, &CallerRecord::PageBell},
                        {F7, &CallerRecord::CallerAlarm},
                        {AltX, &CallerRecord::ExitToDos},
                        {AltN, &CallerRecord::SysopNext}};
  for (const Case& c : cases) {
    ResetDoor();
    // Some switches may start on and others off, so the test expects the opposite of the start
    // value after one press and the start value after two.
    float before = Caller.*c.flag;
    long deadline = 0;
    SysopKey(c.key, deadline);
    EXPECT_EQ(Caller.*c.flag, before == -1 ? 0 : -1) << int(c.key[1]);
    SysopKey(c.key, deadline);
    EXPECT_EQ(Caller.*c.flag, before) << int(c.key[1]);
  }
}

// The two switches exclude each other: turning one on turns the other off, in both directions.
TEST(SysopKey, AltXThenAltNLeavesOnlySysopNext) {
  ResetDoor();
  long deadline = 0;
  SysopKey(AltX, deadline);
  EXPECT_EQ(Caller.ExitToDos, -1);
  SysopKey(AltN, deadline);
  EXPECT_EQ(Caller.ExitToDos, 0);
  EXPECT_EQ(Caller.SysopNext, -1);
  SysopKey(AltX, deadline);
  EXPECT_EQ(Caller.ExitToDos, -1);
  EXPECT_EQ(Caller.SysopNext, 0);
}

TEST(SysopKey, OtherExtendedKeysAreIgnored) {
  ResetDoor();
  CallerRecord before = Caller;
  long deadline = 123;
  // 68 is F10, which does nothing here: the chat tests reach the chat through GetInput instead.
  // The last one, 0, is a key with no scan code.
  for (int scan : {59, 60, 64, 67, 68, 72, 80, 0})
    SysopKey(Key(scan), deadline);
  EXPECT_EQ(deadline, 123);
  EXPECT_EQ(std::memcmp(&before.PrinterOn, &Caller.PrinterOn, sizeof(float)), 0);
  EXPECT_EQ(Caller.PageBell, before.PageBell);
  EXPECT_EQ(Caller.ExitToDos, before.ExitToDos);
  EXPECT_EQ(ScreenRow(1), "");
}

TEST(SysopKey, KeysWorkWhileTheDoorWaitsForInput) {
  ResetDoor();
  ConsolePushKey(F3);
  // F1 has no meaning here; it must be swallowed and leave no trace in the answer.
  ConsolePushKey(F1);
  Type("ok\r");
  EXPECT_EQ(RunInput(), -1000);
  EXPECT_EQ(Caller.PrinterOn, -1);
  EXPECT_EQ(Door.InputLine, "ok");
}

TEST(SysopKey, F8ReturnsTheCallerToTheBoard) {
  ResetDoor();
  ConsolePushKey(F8);
  EXPECT_EQ(RunInput(), 0);
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("\n\n\nSysop requested you return to Kestrel's Nest BBS...\nClosing Door . . . Click!"),
            std::string::npos)
      << screen;
}

TEST(Chat, BothSidesTypeInTheirOwnColours) {
  ResetDoor();
  PtyCaller caller;
  caller.Send("yo");
  // Waits until both characters have come in, so that they are there before the chat starts. The
  // screen must still show "hiyo": the sysop's queued keys are taken before the caller's.
  ASSERT_TRUE(caller.WaitReceived(2));
  ConsolePushKey(F10);
  Type("hi");
  // Then the caller's keys; nothing more comes and the keyboard limit ends
  // the call.
  EXPECT_EQ(RunInput(), 0);
  std::string screen = ScreenText();
  std::string greeting = "Hello, JOHN SMITH. This is JANE SYSOP. ";
  size_t at = screen.find(greeting + "hiyo");
  ASSERT_NE(at, std::string::npos) << screen;
  int row = 1;
  while (ScreenRow(row).find(greeting) != 0) row++;
  // Columns count from 1. The greeting has 39 characters, so column 40 holds the sysop's 'h' and
  // column 42 the caller's 'y'.
  int column = int(greeting.size()) + 1;
  EXPECT_EQ(ScreenAttribute(row, column), 10) << "the sysop types in light green";
  EXPECT_EQ(ScreenAttribute(row, column + 2), 11) << "the caller in the input colour";
  EXPECT_NE(screen.find("Sysop started chat at 10:00"), std::string::npos) << screen;
  EXPECT_TRUE(caller.ReadUntil(greeting + "hiyo")) << caller.received;
}

TEST(Chat, EscapeEndsItAndThePromptComesBackWithTheEarlierAnswer) {
  ResetDoor();
  Type("half");
  ConsolePushKey(F10);
  Type("hello there\r");
  ConsolePushKey(F10);  // F10 during a chat does nothing
  Type("\x1b");
  Type(" done\r");
  EXPECT_EQ(RunInput(), -1000);
  EXPECT_EQ(Door.InputLine, "half done");
  std::string screen = ScreenText();
  size_t ended = screen.find("Sysop ended chat at 10:00");
  ASSERT_NE(ended, std::string::npos) << screen;
  EXPECT_NE(screen.find("hello there"), std::string::npos);
  // The search starts at the end-of-chat line, so the prompt that was drawn before the chat cannot
  // satisfy it.
  EXPECT_NE(screen.find("Your answer? half done", ended), std::string::npos) << screen;
  EXPECT_EQ(Door.AllowedKeys, AllCharacters());
}

// The chat lifts the echo mask, the allowed keys and the length limit, and all three must return
// with the prompt. "12" from before the chat and "345" after it make "1234": the 5 is past the
// limit of four.
TEST(Chat, MaskKeysAndLimitOfTheInterruptedInputComeBack) {
  ResetDoor();
  Door.EchoMask = "*";
  Door.AllowedKeys = "0123456789";
  Type("12");
  ConsolePushKey(F10);
  Type("any text!");
  Type("\x1b");
  Type("345\r");
  EXPECT_EQ(ExitCodeOf([] { GetInput("PIN? ", 0, 4, 14); }), -1000);
  EXPECT_EQ(Door.InputLine, "1234");
  EXPECT_NE(ScreenText().find("any text!"), std::string::npos) << "no mask in the chat";
  EXPECT_NE(ScreenText().find("PIN? ****"), std::string::npos) << ScreenText();
  EXPECT_EQ(Door.EchoMask, "*");
  EXPECT_EQ(Door.AllowedKeys, "0123456789");
}

TEST(Chat, AWordPastColumn78MovesWholeToTheNextLine) {
  ResetDoor();
  ConsolePushKey(F10);
  // The greeting takes 39 columns; then words up to and past column 78.
  std::string words = "the quick brown fox jumps over the lazy";  // 39 more: to column 78
  // "lazy" ends in column 78 and "dogs" follows without a blank, so the word is known to be too
  // long only once "lazy" is drawn. It has to be taken off the line and drawn again on the next as
  // "lazydogs".
  Type(words + "dogs and more\r");
  Type("\x1b\r");
  RunInput();
  std::string screen = ScreenText();
  std::string greeting = "Hello, JOHN SMITH. This is JANE SYSOP. ";
  int row = 1;
  while (row < 23 && ScreenRow(row).find(greeting) != 0) row++;
  EXPECT_EQ(ScreenRow(row), greeting + "the quick brown fox jumps over the") << screen;
  EXPECT_EQ(ScreenRow(row + 1), "lazydogs and more") << screen;
}

TEST(Chat, ALineWithoutABlankRunsOnAndTheChatGoesOn) {
  ResetDoor();
  ConsolePushKey(F10);
  Type("\r");  // a new chat line, empty
  // With 85 characters and no blank there is no word start to move down, which must not stop the
  // chat.
  Type(std::string(85, 'x') + " ok\r");
  Type("\x1b\r");
  EXPECT_EQ(RunInput(), -1000) << "the chat still reads keys at the edge";
  EXPECT_NE(ScreenText().find(" ok"), std::string::npos) << ScreenText();
}

// Deadlines are minutes since midnight. The chat lasts 659 seconds, which is 10 whole minutes with
// 59 seconds dropped, so the credit is 10 and the deadline moves from 630 to 640.
TEST(Chat, WholeMinutesAreCredited) {
  ResetDoor(10 * 3600);
  Caller.TimeDeadline = 10 * 60 + 30;
  InputCall call;
  StartChat(call);
  EXPECT_EQ(call.chatMode, 1);
  EXPECT_EQ(call.maxLength, 0);
  ClockAdvanceFake(10 * 60 + 59);
  EndChat(call);
  EXPECT_EQ(call.chatMode, 0);
  EXPECT_EQ(Caller.TimeCredit, 10);
  EXPECT_EQ(Caller.TimeDeadline, 10 * 60 + 40);
}

TEST(Shell, F5SavesTheScreenRunsTheShellAndPutsItBack) {
  ResetDoor();
  InFolder folder;
  // A shell that leaves a mark and ends at once; it finds KC40.BSV there.
  std::string shell = folder.folder + "/shell.sh";
  // The script looks for KC40.BSV by its bare name, so it proves both that the file exists while
  // the shell runs and that the shell starts in the door's folder. The size it notes must be 4007:
  // a header of 7 bytes and 4000 bytes of screen.
  std::ofstream(shell) << "#!/bin/sh\nls KC40.BSV > shell-saw.txt\nwc -c < KC40.BSV >> shell-saw.txt\n";
  chmod(shell.c_str(), 0755);
  setenv("SHELL", shell.c_str(), 1);
  ConsolePushKey(F5);
  Type("back\r");
  EXPECT_EQ(RunInput(), -1000);
  std::string saw;
  ASSERT_TRUE(FileReadBytes("shell-saw.txt", saw)) << "the shell ran";
  EXPECT_NE(saw.find("KC40.BSV"), std::string::npos);
  EXPECT_NE(saw.find("4007"), std::string::npos) << saw;
  EXPECT_FALSE(FileExists("KC40.BSV")) << "the save file is gone";
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("Sysop has exited to DOS, please wait..."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Thank you for waiting!"), std::string::npos) << screen;
  EXPECT_EQ(Door.InputLine, "back");
}

TEST(Shell, TheSavedScreenIsPutBackByteForByte) {
  ResetDoor();
  InFolder folder;
  // Bytes that differ from their neighbours show up a shifted or partly restored screen, which a
  // uniform fill would hide.
  for (int i = 0; i < 4000; i++) VideoMemory()[i] = uint8_t(i * 7);
  std::string before(reinterpret_cast<char*>(VideoMemory()), 4000);
  SaveScreen();
  std::string file;
  ASSERT_TRUE(FileReadBytes("KC40.BSV", file));
  ASSERT_EQ(file.size(), 4007u);
  // The header is the byte FD and three words, low byte first: the segment B800, the offset 0 and
  // the length 0FA0, which is 4000.
  EXPECT_EQ(uint8_t(file[0]), 0xFD);
  EXPECT_EQ(uint8_t(file[1]), 0x00);
  EXPECT_EQ(uint8_t(file[2]), 0xB8);
  EXPECT_EQ(file.substr(3, 4), std::string("\0\0\xA0\x0F", 4));
  EXPECT_EQ(file.substr(7), before);
  // The screen is wiped so that only RestoreScreen can make it match again.
  std::memset(VideoMemory(), 0, 4000);
  RestoreScreen();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(VideoMemory()), 4000), before);
  EXPECT_FALSE(FileExists("KC40.BSV"));
}

// Three cases in turn: no file gives 53, a file with only 100 of its 4000 bytes gives 62, and an
// offset of hex 1000, which is 4096 and past the screen, gives 5. The length 7 is passed because
// the headers contain zero bytes, where a plain literal would stop.
TEST(Shell, ASaveFileThatCannotBeReadBackEndsWithItsError) {
  ResetDoor();
  InFolder folder;
  EXPECT_EQ(ExitCodeOf([] { RestoreScreen(); }), 53);
  EXPECT_NE(LastExitReport().find("KC40.BSV"), std::string::npos);
  std::string shortFile = std::string("\xFD\x00\xB8\x00\x00\xA0\x0F", 7) + std::string(100, 'x');
  FileWriteBytes("KC40.BSV", shortFile);
  EXPECT_EQ(ExitCodeOf([] { RestoreScreen(); }), 62);
  std::string badHeader = std::string("\xFD\x00\xB8\x00\x10\xA0\x0F", 7) + std::string(4000, 'x');
  FileWriteBytes("KC40.BSV", badHeader);
  EXPECT_EQ(ExitCodeOf([] { RestoreScreen(); }), 5) << "an offset that leaves the screen";
}

// The save fails before any shell starts. The door ends with the file error itself, and the
// closing text must not appear.
TEST(Shell, ASaveFileThatCannotBeWrittenEndsWithoutWritingTheDropFile) {
  ResetDoor();
  InFolder folder;
  mkdir("KC40.BSV", 0755);  // a folder in the way
  ConsolePushKey(F5);
  int code = RunInput();
  EXPECT_EQ(code, 75);
  EXPECT_NE(LastExitReport().find("KC40.BSV"), std::string::npos);
  EXPECT_EQ(ScreenText().find("Closing Door"), std::string::npos) << "no CloseDoor";
}

TEST(Shell, ASaveFileOnADiskThatFailsEndsWithTheErrorOfTheFailure) {
  const std::pair<int, int> cases[] = {{EIO, 57}, {ENOSPC, 61}, {EFBIG, 75}};
  for (auto [error, code] : cases) {
    ResetDoor();
    InFolder folder;
    // Made after the folder and so destroyed before it, at the end of each round.
    FailingDisk disk(folder.folder, error);
    EXPECT_EQ(ExitCodeOf([] { SaveScreen(); }), code) << "errno " << error;
    EXPECT_NE(LastExitReport().find("KC40.BSV"), std::string::npos);
  }
}

// The screen is already saved when the shell fails to start, so the error way out has to remove
// the file as well. The code must be a real error, neither a normal end nor a return to the
// prompt.
TEST(Shell, AShellThatCannotStartEndsWithTheSaveFileRemoved) {
  ResetDoor();
  InFolder folder;
  setenv("SHELL", "/nonexistent/shell", 1);
  ConsolePushKey(F5);
  int code = RunInput();
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1000);
  EXPECT_FALSE(FileExists("KC40.BSV"));
}

TEST(Chat, ItsWholeMinutesAreCreditedWhenItEnds) {
  ResetDoor(10 * 3600);
  Caller.TimeDeadline = 10 * 60 + 60;
  TypeAfter(10, F10);
  TypeAfter(200, "a");  // the chat's keys keep the keyboard limit off
  TypeAfter(450, "b");
  // The times count from the start of the test and not from the key before. The chat runs from
  // second 10 to second 650, 640 seconds, so 10 minutes are credited and the deadline moves from
  // 660 to 670.
  TypeAfter(10 + 10 * 60 + 40, "\x1b");  // 10 minutes 40 seconds of chat
  TypeAfter(700, "\r");
  EXPECT_EQ(RunInput(), -1000);
  EXPECT_EQ(Caller.TimeCredit, 10);
  EXPECT_EQ(Caller.TimeDeadline, 10 * 60 + 70);
}

TEST(Chat, CallerTypesThenTheSysopEndsIt) {
  ResetDoor();
  PtyCaller caller;
  caller.Send("me too");
  ASSERT_TRUE(caller.WaitReceived(6));
  ConsolePushKey(F10);
  Type("hi ");
  // The delay gives the caller's text time to be shown before Escape ends the chat. The answer
  // must then be empty, as nothing typed in the chat belongs to it.
  TypeAfter(2, "\x1b");
  TypeAfter(3, "\r");
  EXPECT_EQ(RunInput(), -1000);
  EXPECT_NE(ScreenText().find("JANE SYSOP. hi me too"), std::string::npos) << ScreenText();
  EXPECT_EQ(Door.InputLine, "");
  EXPECT_TRUE(caller.ReadUntil("Sysop ended chat at")) << caller.received;
}
