// The door doing telnet itself (TELNET), as on WWIV's raw socket: a test
// board listens on a loopback port, a real telnet client (Debian's telnet,
// on a pseudo-terminal of the test's own) connects, and the board hands the
// accepted socket to the door as SOCKET=5. Configuration lines hold @WAIT@,
// so that the reminder stops for one key at a time: a telnet command taken
// for a key (at connect time, or the window size the client sends when its
// window changes while the door waits) would pass a wait before the test
// has typed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_support.h"

using namespace std::string_literals;

namespace {
const std::string PressPrompt = "to continue:";
const std::string opening = "\xff\xfb\0\xff\xfd\0\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f"s;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

// Reads what arrives on fd into got until it holds `until` (true), the far
// end closes or timeoutMs passes; with an empty `until`, reads for the
// whole time (or to the end).
bool ReadUntil(int fd, std::string& got, const std::string& until, int timeoutMs) {
  long end = NowMs() + timeoutMs;
  while (until.empty() || got.find(until) == std::string::npos) {
    long left = end - NowMs();
    if (left <= 0) return until.empty();
    struct pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return until.empty();
    got.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    at += static_cast<size_t>(n);
  }
}

int Accept(int listener, int timeoutMs) {
  struct pollfd wait = {listener, POLLIN, 0};
  if (poll(&wait, 1, timeoutMs) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// What the board gives the door beside the caller's socket (at descriptor
// 5): standard input empty, standard output and error into files (a
// board's log) in the call's folder.
struct BoardFiles {
  int in, out, err;
  explicit BoardFiles(const TempFolder& folder)
      : in(open("/dev/null", O_RDONLY | O_CLOEXEC)),
        out(open(folder.File("door.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
        err(open(folder.File("door.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  ~BoardFiles() {
    close(in);
    close(out);
    close(err);
  }
};

// The telnet client on a pseudo-terminal of 80 x 25; the test reads its
// screen output and types at the master end.
struct TelnetClient {
  pid_t pid = -1;
  int master = -1;
  explicit TelnetClient(int port) {
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      std::string portText = std::to_string(port);
      execlp("telnet", "telnet", "127.0.0.1", portText.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TelnetClient() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  // The window changes: the kernel tells the client (SIGWINCH), which
  // sends the door its new size.
  void Resize(int columns, int rows) {
    struct winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(master, TIOCSWINSZ, &size);
  }
};

bool HaveTelnet() { return system("command -v telnet >/dev/null 2>&1") == 0; }

ino_t Inode(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A folder with a DOOR.SYS and a configuration whose amount line and
// thank-you line each wait for a key, and whose board name holds byte 255.
struct TelnetCall {
  TempFolder folder;
  std::string drop;
  ino_t dropInode = 0;
  TelnetCall() {
    drop = folder.File("DOOR.SYS");
    folder.Write("DOOR.SYS", DoorSysText("GR"));
    std::string config = ConfigText(drop, "Kestrel\xffNest BBS", "@WAIT@25");
    size_t thanks = config.find("Thank you kindly!");
    config.insert(thanks, "@WAIT@");
    folder.Write("DOORCONF.CFG", config);
    dropInode = Inode(drop);
  }
  // The write-back puts a new file in the old one's place.
  bool WrittenBack() const { return Inode(drop) != 0 && Inode(drop) != dropInode; }
};

struct TelnetCase {
  const char* name;
  const char* options;
  std::string board;  // the board's name as the client's screen gets it
};

class TelnetClientCall : public ::testing::TestWithParam<TelnetCase> {};
}  // namespace

TEST_P(TelnetClientCall, WholeCallWithByte255AndNoStrayKeys) {
  if (!HaveTelnet()) GTEST_SKIP() << "no telnet client (scripts/install-deps installs it)";
  TelnetCall call;
  int port = 0;
  int listener = Listen(port);
  TelnetClient client(port);
  int board = Accept(listener, 10000);
  close(listener);
  ASSERT_GE(board, 0) << "the telnet client did not connect";
  std::vector<std::string> args{"DOORCONF.CFG", "SOCKET=5"};
  for (std::string option : {std::string(GetParam().options)}) {
    size_t blank;
    while ((blank = option.find(' ')) != std::string::npos) {
      args.push_back(option.substr(0, blank));
      option.erase(0, blank + 1);
    }
    args.push_back(option);
  }
  BoardFiles files(call.folder);
  BoardDoor door(call.folder, args, files.in, files.out, files.err, {{board, 5}});
  close(board);  // the door's copy is the caller's line now

  std::string screen;
  ASSERT_TRUE(ReadUntil(client.master, screen, PressPrompt, 15000)) << screen;
  EXPECT_NE(screen.find(GetParam().board), std::string::npos) << screen;
  EXPECT_EQ(screen.find("\xff\xff"), std::string::npos) << "255 reaches the client's screen once";
  // The client's negotiation at connect time is over and took no wait.
  ReadUntil(client.master, screen, "", 800);
  EXPECT_EQ(Count(screen, PressPrompt), 1u) << screen;
  EXPECT_EQ(screen.find("dollars to:"), std::string::npos) << screen;

  // Enter is one key: the second wait still waits after it. (The client
  // sends a lone CR in binary mode; CR NUL, as from a client that is not,
  // is in the test below.)
  WriteAll(client.master, "\r");
  ASSERT_TRUE(ReadUntil(client.master, screen, "dollars to:", 5000)) << screen;
  ASSERT_TRUE(ReadUntil(client.master, screen, "Press [", 5000)) << screen;
  ReadUntil(client.master, screen, "", 800);
  EXPECT_EQ(Count(screen, PressPrompt), 2u) << screen;

  // The window changes in the middle: the client sends its size, which is
  // no key either.
  client.Resize(100, 30);
  ReadUntil(client.master, screen, "", 800);
  EXPECT_EQ(screen.find("Thank you kindly!"), std::string::npos) << screen;

  WriteAll(client.master, "k");
  ReadUntil(client.master, screen, "Connection closed by foreign host.", 20000);
  EXPECT_EQ(door.Wait(10000), 0) << call.folder.Read("door.err");
  const char* const parts[] = {"UNREGISTERED",  "dollars to:",             "Jane Sysop",   "12 Perch Lane",
                               "Kestrel Falls, KS 66000", "Thank you kindly!", "Closing Door", "Click!"};
  for (const char* part : parts) EXPECT_NE(screen.find(part), std::string::npos) << part << "\n" << screen;
  EXPECT_TRUE(call.WrittenBack());
  EXPECT_EQ(call.folder.Read("door.out"), "") << "nothing for the caller goes to standard output";
}

INSTANTIATE_TEST_SUITE_P(Options, TelnetClientCall,
                         ::testing::Values(TelnetCase{"Telnet", "TELNET", "Kestrel\xffNest BBS"},
                                           TelnetCase{"TelnetUtf8", "TELNET UTF8", "Kestrel\xc2\xa0Nest BBS"}),
                         [](const ::testing::TestParamInfo<TelnetCase>& info) { return std::string(info.param.name); });

// A client that sends Enter as CR NUL (WWIV's callers do), then floods the
// door with commands and a sub-negotiation that never ends, and hangs up
// in the middle of it: CR NUL is one key, no key comes of the rest, and the
// hang-up ends the call as a carrier loss, with the write-back.
TEST(TelnetBadInput, FloodThenHangUpInsideACommand) {
  TelnetCall call;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  BoardFiles files(call.folder);
  BoardDoor door(call.folder, {"DOORCONF.CFG", "SOCKET=5", "TELNET"}, files.in, files.out, files.err, {{pair[1], 5}});
  close(pair[1]);
  int caller = pair[0];
  std::string got;
  ASSERT_TRUE(ReadUntil(caller, got, opening, 10000)) << got;
  EXPECT_EQ(got.substr(0, opening.size()), opening) << "the requests come first";
  ASSERT_TRUE(ReadUntil(caller, got, PressPrompt, 15000)) << got;
  WriteAll(caller, "\r\0"s);
  ASSERT_TRUE(ReadUntil(caller, got, "dollars to:", 5000)) << got;
  ASSERT_TRUE(ReadUntil(caller, got, "Press [", 5000)) << got;
  ReadUntil(caller, got, "", 800);
  EXPECT_EQ(Count(got, PressPrompt), 2u) << "the NUL was no key";

  std::string flood;
  for (int i = 0; i < 5000; i++) flood += "\xff\xf1\xff\xfd\x18\xff\xfb\x27\xff\xf6"s;
  flood += "\xff\xfa\x18"s + std::string(100000, 'x') + "\r\n\xff\xff"s;
  // The door's answers are read while the flood goes, as a client would.
  size_t at = 0;
  while (at < flood.size()) {
    struct pollfd both = {caller, POLLIN | POLLOUT, 0};
    ASSERT_GT(poll(&both, 1, 5000), 0);
    if (both.revents & POLLIN) ReadUntil(caller, got, "", 1);
    if (both.revents & POLLOUT) {
      ssize_t n = send(caller, flood.data() + at, std::min<size_t>(4096, flood.size() - at), MSG_NOSIGNAL);
      ASSERT_GT(n, 0);
      at += static_cast<size_t>(n);
    }
  }
  ReadUntil(caller, got, "", 1000);
  EXPECT_EQ(Count(got, PressPrompt), 2u) << "no key came of the flood";
  EXPECT_EQ(got.find("Thank you kindly!"), std::string::npos);
  close(caller);
  EXPECT_EQ(door.Wait(10000), 0) << call.folder.Read("door.err");
  EXPECT_TRUE(call.WrittenBack());
}
