// What a sysop meets first: the drop file found and kept whatever the
// letter case of its path, start-up failures that can be seen (on the
// terminal and in the board's log of standard error), and the command
// line's help.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e_support.h"

namespace {
std::string Fixture(const std::string& name) {
  std::ifstream in(SourceDir() + "/doorlib/dropfiles/tests/fixtures/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fixture with one line (1-based) replaced, so that its caller is at
// the local keyboard and no port is opened.
std::string LocalDropFile(const std::string& fixture, int line, const std::string& text) {
  std::vector<std::string> lines = CrLfLines(Fixture(fixture));
  lines.at(size_t(line - 1)) = text;
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// A PCBoard 14 record of a local caller (port "0").
std::string LocalPcboardSys() {
  std::string r(128, ' ');
  r.replace(0, 8, "-1 0-1 0");
  r[11] = 'Y';
  r.replace(13, 5, "38400");
  r.replace(84, 10, "MARY JONES");
  r[109] = 45;
  r[110] = 0;
  r[125] = '0';
  return r;
}

struct KindCase {
  std::string name;      // as the board writes it, and as line 1 names it
  std::string content;
  size_t nameLine;       // the caller's name line of a text kind (0: the record)
  std::string callerName;
};

// The UUCP lock file of a line: /dev/pts/4 has /var/lock/LCK..pts_4.
std::string UucpLockFile(const std::string& devicePath) {
  std::string device = devicePath.substr(5);  // after /dev/
  for (char& c : device)
    if (c == '/') c = '_';
  return "/var/lock/LCK.." + device;
}

// A lock file's text for a pid, as HDB UUCP writes it.
std::string UucpLockText(long pid) {
  char text[16];
  snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

std::string WholeFile(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The door's lock file is made right after the caller's first byte is
// written, so it may come a moment after that byte arrives: its text
// once it is there (or what it holds after five seconds).
std::string LockFileOnceMade(const std::string& lockName, const std::string& expected) {
  std::string text;
  for (int wait = 0; wait < 500; wait++) {
    text = WholeFile(lockName);
    if (text == expected) break;
    usleep(10000);
  }
  return text;
}
}  // namespace

// A board on Linux writes lower-case names. Each kind is still recognised
// from them: the door runs to its end and writes each file back in its own
// format (a text file keeps its lines; the record stays a record).
TEST(StartUpDropFile, LowerCasePathsOfEveryKindAreReadAndWrittenBackAsTheirKind) {
  const KindCase cases[] = {
      {"door.sys", LocalDropFile("typical-DOOR.SYS", 1, "COM0:"), 10, "JOHN SMITH"},
      {"Door.Sys", LocalDropFile("typical-DOOR.SYS", 1, "COM0:"), 10, "JOHN SMITH"},
      {"callinfo.bbs", LocalDropFile("typical-CALLINFO.BBS", 28, "LOCAL"), 1, "JOHN SMITH"},
      {"dorinfo1.def", LocalDropFile("typical-DORINFO1.DEF", 5, "0 BAUD,N,8,1"), 7, "JOHN"},
      {"pcboard.sys", LocalPcboardSys(), 0, "MARY JONES"},
  };
  // All at once: each run lasts the reminder's ten seconds.
  std::vector<std::unique_ptr<TempFolder>> folders;
  std::vector<std::unique_ptr<HeadlessDoor>> doors;
  for (const KindCase& c : cases) {
    folders.push_back(std::make_unique<TempFolder>());
    TempFolder& folder = *folders.back();
    folder.Write(c.name, c.content);
    folder.Write("DOORCONF.CFG", ConfigText(folder.File(c.name)));
    doors.push_back(std::make_unique<HeadlessDoor>(folder, std::vector<std::string>{"DOORCONF.CFG"}, ""));
  }
  for (size_t i = 0; i < std::size(cases); i++) {
    const KindCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(doors[i]->Wait(30000), 0) << doors[i]->Err();
    EXPECT_EQ(doors[i]->Err(), "");
    std::string after = folders[i]->Read(c.name);
    if (c.nameLine == 0) {
      ASSERT_EQ(after.size(), 128u);
      EXPECT_EQ(after.substr(0, 8), "-10 -10 ") << "the switches written back as flag texts";
      EXPECT_EQ(after.substr(84, 10), c.callerName);
      EXPECT_EQ(after.substr(8), c.content.substr(8));
    } else {
      std::vector<std::string> before = CrLfLines(c.content), lines = CrLfLines(after);
      ASSERT_GE(lines.size(), c.nameLine);
      EXPECT_EQ(lines[0], before[0]) << "its first line is kept, not made a record";
      EXPECT_EQ(Trimmed(lines[c.nameLine - 1]), Trimmed(before[c.nameLine - 1]));
      EXPECT_NE(after.find(c.callerName), std::string::npos);
    }
  }
}

// A text drop file under the name PCBOARD.SYS (the board's kind mistaken)
// is not read as a record, nor written back: byte for byte as it was, with
// a message that names it.
TEST(StartUpDropFile, TextFileNamedPcboardSysIsLeftByteForByte) {
  TempFolder folder;
  std::string text = DoorSysText("GR");
  folder.Write("PCBOARD.SYS", text);
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("PCBOARD.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "");
  EXPECT_EQ(door.Wait(20000), 0) << door.Err();
  EXPECT_EQ(folder.Read("PCBOARD.SYS"), text);
  EXPECT_EQ(door.Err(),
            "door: " + folder.File("PCBOARD.SYS") + " is not a PCBOARD.SYS record: it begins \"COM1:\"\n");
}

// A missing drop file, and one in a folder that does not exist, end alike:
// exit code 0, and a line in the board's log that names it.
TEST(StartUpDropFile, MissingDropFileOrFolderIsNamedOnStandardError) {
  for (const char* name : {"DOOR.SYS", "nofolder/DOOR.SYS"}) {
    SCOPED_TRACE(name);
    TempFolder folder;
    folder.Write("DOORCONF.CFG", ConfigText(folder.File(name)));
    HeadlessDoor door(folder, {"DOORCONF.CFG"}, "");
    EXPECT_EQ(door.Wait(20000), 0) << door.Err();
    EXPECT_EQ(door.Err(), "door: no drop file " + folder.File(name) + "\n");
  }
}

// The command line's help and version, on standard output, exit code 0,
// without looking for a configuration file of that name.
TEST(StartUpCommandLine, HelpAndVersionAreShownOnStandardOutput) {
  struct Case {
    std::string argument, first, last;
  };
  const Case cases[] = {
      {"--help", "Usage: door CONFIGFILE [options]", "  --version               show the program's name and version"},
      {"-h", "Usage: door CONFIGFILE [options]", "  --version               show the program's name and version"},
      {"-H", "Usage: door CONFIGFILE [options]", "  --version               show the program's name and version"},
      {"--version", "door (Cadger Bell) 1.o", "door (Cadger Bell) 1.o"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    TempFolder folder;
    HeadlessDoor door(folder, {c.argument}, "");
    EXPECT_EQ(door.Wait(10000), 0);
    std::vector<std::string> lines = ScreenLines(door.Out());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(door.Out().find("not found"), std::string::npos);
    EXPECT_EQ(door.Err(), "");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  }
  TempFolder folder;
  HeadlessDoor door(folder, {"--help"}, "");
  door.Wait(10000);
  for (const char* option : {"LOCAL", "PCB121", "DOORSYS", "WILDCAT", "RBBS", "IRQ=", "ADDR=&H", "LOCKED:", "PS2",
                             "NETWORK", "COMn"})
    EXPECT_NE(door.Out().find(option), std::string::npos) << option;
}

// A configuration file that cannot be found ends the same way however its
// path is written: in the folder, in a folder that does not exist, with an
// absolute path.
TEST(StartUpCommandLine, ConfigurationNotFoundEndsAlikeWhateverItsPath) {
  struct Case {
    std::vector<std::string> args;
    std::string shown, log;
  };
  const Case cases[] = {
      {{"nope.cfg", "LOCAL"}, "Configuration file ( NOPE.CFG  ) not found!", "no configuration file NOPE.CFG"},
      {{"/nope/DOORCONF.CFG", "LOCAL"}, "Configuration file ( /NOPE/DOORCONF.CFG  ) not found!",
       "no configuration file /NOPE/DOORCONF.CFG"},
      {{"nofolder/doorconf.cfg"}, "Configuration file ( NOFOLDER/DOORCONF.CFG ) not found!",
       "no configuration file NOFOLDER/DOORCONF.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    TempFolder folder;
    HeadlessDoor door(folder, c.args, "");
    EXPECT_EQ(door.Wait(10000), 0) << door.Err();
    EXPECT_EQ(door.Out(), c.shown + "\n");
    EXPECT_EQ(door.Err(), "door: " + c.log + "\n");
  }
}

// In a terminal of 80 x 25, the failure that ended the door stays in view
// when the door gives the terminal back: its last screen is written back
// only down to its last row that is not blank.
TEST(StartUpCommandLine, FailureStaysInViewOnTheTerminal) {
  TempFolder folder;
  folder.Write("DOORCONF.CFG", ConfigText("C:\\PCB\\PCBOARD.SYS"));
  TmuxDoor door(folder, {"DOORCONF.CFG"});
  EXPECT_EQ(door.WaitExit(10000), 0);
  SleepMs(200);
  std::string screen = door.Screen();
  EXPECT_NE(screen.find("Could not find ( C:\\PCB\\PCBOARD.SYS )!"), std::string::npos) << screen;
  // The standard-error line, held back while the door drew on the
  // terminal, follows it instead of vanishing with the door's screen.
  EXPECT_NE(screen.find("Could not find ( C:\\PCB\\PCBOARD.SYS )!\ndoor: no drop file C:\\PCB\\PCBOARD.SYS"),
            std::string::npos)
      << screen;
}

// The caller hangs up: the board's log says so.
TEST(StartUpPort, CarrierLossIsNamedOnStandardError) {
  TempFolder folder;
  CallerLine caller;
  folder.Write("DOOR.SYS", DoorSysText("NG"));
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  ASSERT_TRUE(caller.ReadUntil("UNREGISTERED", 25000)) << caller.received;
  caller.HangUp();
  EXPECT_EQ(door.Wait(20000), 0) << door.Err();
  EXPECT_EQ(door.Err(), "door: carrier lost on COM1\n");
}

// The comm port that does not open is named on standard error with the
// system's reason; the drop file is left as it was.
TEST(StartUpPort, PortThatDoesNotOpenIsNamedWithTheReason) {
  TempFolder folder;
  folder.Write("plain-file", "not a device\n");
  struct Case {
    std::string device, reason;
  };
  const Case cases[] = {
      {"/dev/nonexistent", "No such file or directory"},
      {"/dev/null", "not a terminal"},
      {folder.File("plain-file"), "not a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    std::string doorSys = DoorSysText("GR");
    folder.Write("DOOR.SYS", doorSys);
    folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
    HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + c.device});
    EXPECT_EQ(door.Wait(20000), 0) << door.Err();
    EXPECT_EQ(door.Err(), "door: COM1 is " + c.device + ": " + c.reason + "\n");
    EXPECT_EQ(folder.Read("DOOR.SYS"), doorSys);
  }
}

// Two doors on one port: the second finds it held, says so with the pid of
// the first, ends with exit code 0 and writes nothing; the first runs on
// and its caller sees one reminder only.
TEST(StartUpPort, SecondDoorOnAHeldPortEndsNamingTheHolder) {
  TempFolder first, second;
  CallerLine caller;
  std::string doorSys = DoorSysText("NG");
  for (const TempFolder* folder : {&first, &second}) {
    folder->Write("DOOR.SYS", doorSys);
    folder->Write("DOORCONF.CFG", ConfigText(folder->File("DOOR.SYS")));
  }
  HeadlessDoor holder(first, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  ASSERT_TRUE(caller.ReadUntil("UNREGISTERED", 25000)) << caller.received;
  HeadlessDoor late(second, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  EXPECT_EQ(late.Wait(20000), 0) << late.Err();
  EXPECT_EQ(late.Err(), "door: COM1 is " + caller.slaveName + ": held by process " + std::to_string(holder.pid) + "\n");
  EXPECT_EQ(second.Read("DOOR.SYS"), doorSys) << "nothing written";
  caller.ReadUntil("Please wait . . .", 25000);
  EXPECT_EQ(holder.Wait(20000), 0) << holder.Err();
  size_t firstAt = caller.received.find("UNREGISTERED");
  EXPECT_EQ(caller.received.find("UNREGISTERED", firstAt + 1), std::string::npos) << caller.received;
  EXPECT_NE(first.Read("DOOR.SYS"), doorSys) << "the first door wrote its caller back";
}

// A terminal of 24 rows: the door says so on its last row and runs on; the
// terminal made 80 x 25, the whole screen is drawn again, the second
// status line with it.
TEST(SmallTerminal, SaysSoOnceAndDrawsEverythingAgainWhenMadeBigEnough) {
  TempFolder folder;
  folder.Write("DOORCONF.CFG", ConfigText("C:\\PCB\\PCBOARD.SYS"));
  TmuxDoor door(folder, {"DOORCONF.CFG", "LOCAL"}, {}, 80, 24);
  ASSERT_TRUE(door.WaitForScreen("Please enter your full complete name?", 10000)) << door.Screen();
  std::vector<std::string> rows = ScreenLines(door.Screen());
  ASSERT_GE(rows.size(), 24u) << door.Screen();
  EXPECT_EQ(rows[23], "terminal is 80x24; the door needs 80x25");
  EXPECT_EQ(rows[0], "Please enter your full complete name?") << "the door runs on";

  ::Run("tmux -S '" + door.socket + "' resize-window -x 80 -y 25");
  door.Type("john smith");
  door.Keys("Enter");
  ASSERT_TRUE(door.WaitForScreen("(Y/N)?", 10000)) << door.Screen();
  door.Type("y");
  door.Keys("Enter");
  ASSERT_TRUE(door.WaitForScreen("second delay...", 10000)) << door.Screen();
  rows = ScreenLines(door.Screen());
  ASSERT_GE(rows.size(), 25u) << door.Screen();
  EXPECT_EQ(rows[24].compare(0, 17, " Kestrelcord 4.0B"), 0) << rows[24];
  EXPECT_EQ(door.Screen().find("the door needs"), std::string::npos) << door.Screen();
  EXPECT_EQ(door.WaitExit(20000), 0);
}

// The door's own UUCP lock file: made right after the caller's first byte
// is written, holding the door's pid as HDB UUCP writes it, and gone when
// the door has ended.
TEST(StartUpPort, OwnUucpLockFileHoldsThePidUntilTheEnd) {
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock is not writable here";
  CallerLine caller;
  std::string lockName = UucpLockFile(caller.slaveName);
  unlink(lockName.c_str());  // a stale one left by a killed program of an earlier run
  TempFolder folder;
  folder.Write("DOOR.SYS", DoorSysText("NG"));
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  ASSERT_TRUE(caller.ReadUntil("\f", 25000)) << caller.received;
  EXPECT_EQ(LockFileOnceMade(lockName, UucpLockText(door.pid)), UucpLockText(door.pid));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20000), 0) << door.Err();
  EXPECT_NE(access(lockName.c_str(), F_OK), 0) << "the lock file is removed at the end";
}

// A UUCP lock file that a live program made for the port (minicom, say) is
// honoured as a held port, and left as it was.
TEST(StartUpPort, UucpLockFileOfAnotherProgramIsHonoured) {
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock is not writable here";
  CallerLine caller;
  std::string lockName = UucpLockFile(caller.slaveName);
  const std::string text = UucpLockText(getpid());  // this test: alive
  { std::ofstream(lockName) << text; }
  TempFolder folder;
  std::string doorSys = DoorSysText("NG");
  folder.Write("DOOR.SYS", doorSys);
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  EXPECT_EQ(door.Wait(20000), 0) << door.Err();
  EXPECT_EQ(door.Err(), "door: COM1 is " + caller.slaveName + ": held by process " + std::to_string(getpid()) + "\n");
  EXPECT_EQ(WholeFile(lockName), text);
  EXPECT_EQ(folder.Read("DOOR.SYS"), doorSys);
  unlink(lockName.c_str());
}

// A UUCP lock file older than the process it names: a file written before
// that process started cannot be its own, but for a clock set forward
// since. A later process that has been given a killed program's pid (pids
// come round) does not have the line open: the file is stale, and the door
// takes the port and makes the file its own. A process that has the line
// open is its holder, whatever the dates say, and the door leaves.
TEST(StartUpPort, UucpLockFileOlderThanTheProcessItNamesIsStaleUnlessItHasTheLine) {
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock is not writable here";
  for (bool namedHasLine : {false, true}) {
    SCOPED_TRACE(namedHasLine ? "the named process has the line open" : "a later process with the pid");
    CallerLine caller;
    std::string lockName = UucpLockFile(caller.slaveName);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t named = fork();
    if (named == 0) {
      if (namedHasLine && open(caller.slaveName.c_str(), O_RDWR | O_NOCTTY) < 0) _exit(1);
      if (write(ready[1], "r", 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    ASSERT_GT(named, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the named process is ready";
    close(ready[0]);
    close(ready[1]);
    { std::ofstream(lockName) << UucpLockText(named); }
    struct timespec hourAgo[2];
    clock_gettime(CLOCK_REALTIME, &hourAgo[0]);
    hourAgo[0].tv_sec -= 3600;
    hourAgo[1] = hourAgo[0];
    ASSERT_EQ(utimensat(AT_FDCWD, lockName.c_str(), hourAgo, 0), 0);
    TempFolder folder;
    folder.Write("DOOR.SYS", DoorSysText("NG"));
    folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
    HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
    if (namedHasLine) {
      EXPECT_EQ(door.Wait(20000), 0) << door.Err();
      EXPECT_EQ(door.Err(), "door: COM1 is " + caller.slaveName + ": held by process " + std::to_string(named) + "\n");
      EXPECT_EQ(WholeFile(lockName), UucpLockText(named)) << "the holder's file is left as it was";
      unlink(lockName.c_str());
    } else {
      bool opened = caller.ReadUntil("\f", 25000);
      std::string held = LockFileOnceMade(lockName, UucpLockText(door.pid));
      EXPECT_TRUE(opened) << door.Err();
      EXPECT_EQ(held, UucpLockText(door.pid)) << "the door's own pid replaces the stale one";
      door.Signal(SIGTERM);
      EXPECT_EQ(door.Wait(20000), 0) << door.Err();
    }
    kill(named, SIGKILL);
    waitpid(named, nullptr, 0);
  }
}

// A UUCP lock file that names one of the kernel's threads (a killed
// program's pid given again to a kernel worker) is stale, however new.
TEST(StartUpPort, UucpLockFileNamingAKernelThreadIsStale) {
  if (access("/var/lock", W_OK) != 0) GTEST_SKIP() << "/var/lock is not writable here";
  std::string kernelThread = WholeFile("/proc/2/stat");
  if (kernelThread.rfind("2 (kthreadd)", 0) != 0) GTEST_SKIP() << "the kernel's threads are not seen here";
  CallerLine caller;
  std::string lockName = UucpLockFile(caller.slaveName);
  { std::ofstream(lockName) << UucpLockText(2); }
  TempFolder folder;
  folder.Write("DOOR.SYS", DoorSysText("NG"));
  folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS")));
  HeadlessDoor door(folder, {"DOORCONF.CFG"}, "", {"COM1=" + caller.slaveName});
  ASSERT_TRUE(caller.ReadUntil("\f", 25000)) << door.Err();
  EXPECT_EQ(LockFileOnceMade(lockName, UucpLockText(door.pid)), UucpLockText(door.pid));
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(20000), 0) << door.Err();
}
