// The door run by a board for a remote caller: the drop file the board left,
// the caller's line on a pseudo-terminal named by COM1, and the drop file
// written back at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include "e2e_support.h"

namespace {
const std::string FormFeed = "\x0c";
const std::string LightGreen = "\x1b[1;32;40m";   // colour 10
const std::string Red = "\x1b[0;31;40m";          // @X04
const std::string Yellow = "\x1b[1;33;40m";       // @X0E
const std::string DarkGrey = "\x1b[1;30;40m";     // @X08
const std::string LineChar = "\xc4";

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) n++;
  return n;
}

// A PCBoard 14 PCBOARD.SYS record for a remote ANSI caller on COM1.
std::string PcboardSys14(char port) {
  std::string r(128, ' ');
  auto put = [&](int at, const std::string& s) { r.replace(at, s.size(), s); };
  auto put16 = [&](int at, int v) {
    r[at] = char(v & 0xff);
    r[at + 1] = char((v >> 8) & 0xff);
  };
  put(0, "-1");
  put(2, " 0");
  put(4, "-1");
  put(6, " 0");
  put(8, " ");
  put(11, "Y");
  put(13, "38400");
  put(18, "38400");
  put16(23, 77);
  put(40, "PASSWORD    ");
  put16(63, 500);
  r[65] = char(2);
  put16(78, 10);
  put(84, "MARY JONES");
  put16(109, 45);
  r[111] = char(3);
  put(121, std::string("\x01\x02\x03\x04", 4));
  r[125] = port;
  return r;
}

// Counts the times the drop file was replaced: each write-back renames a
// finished file over it.
struct ReplaceCounter {
  int fd;
  std::string name;
  ReplaceCounter(const std::string& folder, const std::string& file) : name(file) {
    fd = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~ReplaceCounter() { close(fd); }
  int Replacements() {
    int count = 0;
    alignas(struct inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<struct inotify_event*>(p);
        if (event->len && name == event->name) count++;
        p += sizeof(struct inotify_event) + event->len;
      }
    }
    return count;
  }
};
}  // namespace

TEST(RemoteCaller, DoorSysAnsiCallerReceivesTheWholeReminder) {
  TempFolder folder;
  CallerLine caller;
  ASSERT_FALSE(caller.slaveName.empty());
  folder.Write("DOOR.SYS", DoorSysText("GR"));
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  ReplaceCounter replaced(folder.path, "DOOR.SYS");
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  EXPECT_TRUE(caller.ReadUntil("Please wait ", 25000)) << caller.received;
  caller.ReadUntil(". . .\r\n", 5000);
  EXPECT_EQ(door.Wait(10000), 0) << door.Err();

  const std::string& got = caller.received;
  EXPECT_NE(got.find(FormFeed), std::string::npos);
  EXPECT_NE(got.find(Red + "C"), std::string::npos) << "row 2 starts in red";
  EXPECT_NE(got.find(DarkGrey + std::string(13, '\xc4')), std::string::npos) << "the rule starts dark grey";
  EXPECT_EQ(Count(got, LineChar), 54);
  EXPECT_NE(got.find(Yellow + "Kestrel's Nest BBS"), std::string::npos);
  EXPECT_NE(got.find(LightGreen), std::string::npos) << "row 2's own colour";
  EXPECT_NE(got.find("Closing Door "), std::string::npos);
  EXPECT_NE(got.find("Click!"), std::string::npos);
  EXPECT_NE(got.find("Returning you to "), std::string::npos);

  std::vector<std::string> lines = CrLfLines(folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], "COM1:");
  EXPECT_EQ(lines[1], " 38400 ");
  EXPECT_EQ(lines[9], "JOHN SMITH");
  EXPECT_EQ(lines[19], "GR");
  EXPECT_EQ(lines[22], "1,2,3" + std::string(45, ' '));
  EXPECT_EQ(replaced.Replacements(), 1);
}

TEST(RemoteCaller, DoorSysCallerWithoutGraphicsGetsNoEscapeSequences) {
  TempFolder folder;
  CallerLine caller;
  folder.Write("DOOR.SYS", DoorSysText("NG"));
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  EXPECT_TRUE(caller.ReadUntil("Please wait . . .", 25000)) << caller.received;
  EXPECT_EQ(door.Wait(10000), 0) << door.Err();
  EXPECT_EQ(caller.received.find('\x1b'), std::string::npos);
  EXPECT_EQ(Count(caller.received, LineChar), 54);
  EXPECT_NE(caller.received.find("You are an UNREGISTERED user on Kestrel's Nest BBS!"), std::string::npos);
  EXPECT_NE(caller.received.find("Send 25 dollars to:"), std::string::npos);
  std::vector<std::string> lines = CrLfLines(folder.Read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[19], "NG");
}

TEST(RemoteCaller, PcboardSysCallerReceivesTheReminderAndTheRecordIsWrittenBack) {
  TempFolder folder;
  CallerLine caller;
  std::string before = PcboardSys14('1');
  folder.Write("PCBOARD.SYS", before);
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("PCBOARD.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  EXPECT_TRUE(caller.ReadUntil("Please wait ", 25000)) << caller.received;
  EXPECT_EQ(door.Wait(10000), 0) << door.Err();
  EXPECT_NE(caller.received.find(Yellow + "Kestrel's Nest BBS"), std::string::npos);
  std::string after = folder.Read("PCBOARD.SYS");
  ASSERT_EQ(after.size(), 128u);
  // Nothing was changed during the call: the record comes back as it was,
  // with the switch " 0" written as "0 ".
  std::string expected = before;
  expected.replace(2, 2, "0 ");
  expected.replace(6, 2, "0 ");
  EXPECT_EQ(after, expected);
}

TEST(RemoteCaller, LocalCallerFromEachDropFileKindRewritesTheFile) {
  struct Kind {
    std::string file, content;
  };
  std::string dorinfo = "KESTREL'S NEST BBS\r\nJANE\r\nSYSOP\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nWICHITA, KS\r\n1\r\n100\r\n60\r\n";
  std::string callinfo;
  for (int i = 1; i <= 31; i++) {
    std::string line = std::to_string(i);
    if (i == 1) line = "JOHN SMITH";
    if (i == 3) line = "WICHITA, KS";
    if (i == 28) line = "LOCAL";
    callinfo += line + "\r\n";
  }
  const Kind kinds[] = {{"DOOR.SYS", DoorSysText("GR", "COM0:")},
                        {"PCBOARD.SYS", PcboardSys14('0')},
                        {"CALLINFO.BBS", callinfo},
                        {"DORINFO1.DEF", dorinfo}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.file);
    TempFolder folder;
    folder.Write(kind.file, kind.content);
    folder.Write("DOORCONF.CFG", ConfigText(folder.File(kind.file)));
    ReplaceCounter replaced(folder.path, kind.file);
    HeadlessDoor door(folder, {"DOORCONF.CFG"}, "");
    EXPECT_EQ(door.Wait(30000), 0) << door.Err();
    EXPECT_EQ(replaced.Replacements(), 1);
    EXPECT_FALSE(folder.Read(kind.file).empty());
  }
}

TEST(RemoteCaller, MissingDropFileIsReportedOnTheLocalScreenAndNothingIsWritten) {
  TempFolder folder;
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  TmuxDoor door(folder, {"DOORCONF.CFG"});
  // The door's last screen stays on the terminal: the message can be read.
  EXPECT_EQ(door.WaitExit(10000), 0);
  EXPECT_TRUE(door.WaitForScreen("Could not find ( " + folder.File("DOOR.SYS") + " )!", 2000))
      << door.ScreenAndHistory();
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
  EXPECT_EQ(::Run("ls " + folder.path + " | grep -c DOOR.SYS"), "0\n");
}

class CarrierLoss : public ::testing::TestWithParam<std::string> {};

// The caller hangs up while the reminder is on the screen, or during the
// goodbye dots.
TEST_P(CarrierLoss, EndsThroughTheGoodbyeAndWritesTheDropFileOnce) {
  TempFolder folder;
  CallerLine caller;
  folder.Write("DOOR.SYS", DoorSysText("GR"));
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  ReplaceCounter replaced(folder.path, "DOOR.SYS");
  TmuxDoor door(folder, {"DOORCONF.CFG"}, {"COM1=" + caller.slaveName});
  ASSERT_TRUE(caller.ReadUntil(GetParam(), 25000)) << caller.received;
  caller.HangUp();
  EXPECT_TRUE(door.WaitForScreen("Carrier Dropped...", 5000)) << door.Screen();
  EXPECT_EQ(door.WaitExit(10000), 0);
  EXPECT_EQ(replaced.Replacements(), 1);
  EXPECT_EQ(CrLfLines(folder.Read("DOOR.SYS")).size(), 31u);
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Moments, CarrierLoss, ::testing::Values("second delay...", "Closing Door "),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return CaseName(info.index, info.param);
                         });

// A kill -9 at any moment of the write-back leaves the old drop file or the
// new one, whole. A SIGTERM makes the door write back at once; the kill
// follows it after a varying pause.
TEST(RemoteCaller, KillDuringWriteBackLeavesAWholeDropFile) {
  const std::string original = DoorSysText("GR");
  for (int pauseMs = 0; pauseMs <= 40; pauseMs += 2) {
    SCOPED_TRACE(pauseMs);
    TempFolder folder;
    CallerLine caller;
    folder.Write("DOOR.SYS", original);
    folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
    HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
    ASSERT_TRUE(caller.ReadUntil("UNREGISTERED", 15000));
    door.Signal(SIGTERM);
    SleepMs(pauseMs);
    door.Signal(SIGKILL);
    door.Wait(5000);
    std::string now = folder.Read("DOOR.SYS");
    bool whole = now == original || CrLfLines(now).size() == 31u;
    EXPECT_TRUE(whole) << now.size() << " bytes";
  }
}

// A caller whose terminal has stopped reading, on a line that stays up:
// the pseudo-terminal is never read, so the door's output waits for room.
// The time limit (one minute left) and the inactivity limit (300 seconds,
// with more time left) still end the call, and the drop file goes back.
// The door runs on a clock thirty times as fast (faketime).
struct StalledCase {
  const char* minutesLeft;
  const char* seen;  // on the sysop's screen
};

class StalledCaller : public ::testing::TestWithParam<StalledCase> {};

TEST_P(StalledCaller, TheLimitsEndTheCallAndTheDropFileIsWrittenBack) {
  if (::Run("command -v faketime").empty()) GTEST_SKIP() << "faketime is not installed";
  TempFolder folder;
  CallerLine caller;  // never read
  ASSERT_FALSE(caller.slaveName.empty());
  std::string dropFile = DoorSysText("GR");
  dropFile.replace(dropFile.find("\r\n3600\r\n60\r\n"), 12, std::string("\r\n3600\r\n") + GetParam().minutesLeft + "\r\n");
  folder.Write("DOOR.SYS", dropFile);
  // An amount line far longer than the line, its buffers and the ring take.
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS"), "Kestrel's Nest BBS", std::string(300000, '7')));
  ReplaceCounter replaced(folder.path, "DOOR.SYS");
  // faketime loads itself ahead of everything, which the sanitizers' own
  // start-up check would refuse in the sanitizer build.
  TmuxDoor door(folder, {"DOORCONF.CFG"}, {"COM1=" + caller.slaveName, "ASAN_OPTIONS=verify_asan_link_order=0"}, 80,
                25, {"faketime", "-f", "+0 x30"}, DoorSharedBinary());
  EXPECT_EQ(door.WaitExit(30000), 0) << door.ScreenAndHistory();
  EXPECT_TRUE(door.WaitForScreen(GetParam().seen, 2000)) << door.ScreenAndHistory();
  EXPECT_EQ(replaced.Replacements(), 1);
  EXPECT_EQ(CrLfLines(folder.Read("DOOR.SYS")).size(), 31u);
  EXPECT_EQ(door.SttyAfter(), door.SttyBefore());
}

INSTANTIATE_TEST_SUITE_P(Limits, StalledCaller,
                         ::testing::Values(StalledCase{"1", "Sorry, but your time is up!"},
                                           StalledCase{"60", "Sorry, but your keyboard time has expired!"}));
