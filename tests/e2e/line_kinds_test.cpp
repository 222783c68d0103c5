// The door as Linux boards start it: the caller on standard input and
// output (a board's pseudo-terminal, cooked to start with, or pipes), on a
// socket it inherits (a socketpair as a UNIX-domain relay, a loopback TCP
// connection) named by SOCKET=n, or on a socket it connects to with
// CONNECT=. Each call shows the whole reminder and the goodbye, ends with
// exit code 0 and the drop file written back; a hang-up at the caller's
// end is a carrier loss; and the terminal or the socket is left exactly as
// the board gave it, however the door ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "e2e_support.h"

namespace {
// What the caller's end receives, until a text arrives, the end closes or
// the time is up; true when the text came.
bool ReadUntil(int fd, std::string& got, const std::string& until, int timeoutMs) {
  long end = NowMs() + timeoutMs;
  while (until.empty() || got.find(until) == std::string::npos) {
    long left = end - NowMs();
    if (left <= 0) return false;
    struct pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, int(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return until.empty();
    got.append(buffer, size_t(n));
  }
  return true;
}

// The reminder's rows and the goodbye, as a caller with ANSI sees them.
void ExpectWholeCall(const std::string& got) {
  const char* const parts[] = {
      "\x0c",           "UNREGISTERED",       "Kestrel's Nest BBS", "dollars to:",   "Jane Sysop",
      "12 Perch Lane",  "Kestrel Falls, KS 66000", "Thank you kindly!", "second delay...", "Closing Door",
      "Click!",         "Please wait",
  };
  for (const char* part : parts) EXPECT_NE(got.find(part), std::string::npos) << part;
  // The door draws no console of its own on a line.
  EXPECT_EQ(got.find("\x1b[?1049h"), std::string::npos);
}

struct DropFile {
  std::string path;
  ino_t inode = 0;
  explicit DropFile(const std::string& file) : path(file) { inode = Inode(); }
  ino_t Inode() const {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }
  // The write-back replaces the file with a new one.
  bool WrittenBack() const { return Inode() != inode && Inode() != 0; }
};

// A folder with DOOR.SYS naming the line and a configuration for it.
struct Call {
  TempFolder folder;
  std::string drop;
  Call(const std::string& portLine, const std::string& config = "") {
    drop = folder.File("DOOR.SYS");
    folder.Write("DOOR.SYS", DoorSysText("GR", portLine));
    folder.Write("DOORCONF.CFG", config.empty() ? ConfigText(drop) : config);
  }
};

// A loopback TCP connection: the board's end (which the door inherits) and
// the caller's.
void TcpPair(int& board, int& caller) {
  int port;
  int listener = Listen(port);
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
  board = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
}

int NoDelay(int fd) {
  int value = -1;
  socklen_t length = sizeof value;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length);
  return value;
}

// The board's pseudo-terminal as boards hand it over: cooked, echoing.
struct BoardTerminal {
  int master = -1, slave = -1;
  struct termios before = {};
  BoardTerminal() {
    struct winsize size = {25, 80, 0, 0};
    openpty(&master, &slave, nullptr, nullptr, &size);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave, &before);
  }
  ~BoardTerminal() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  bool SettingsAsBefore() const {
    struct termios now = {};
    if (tcgetattr(slave, &now) != 0) return false;
    return memcmp(&now, &before, sizeof now) == 0;
  }
};

const int CallMs = 25000;
}  // namespace

// A board's cooked pseudo-terminal: the door puts it in raw mode, so a key
// the caller types at @WAIT@ shows once (the door's own echo), not echoed
// by the terminal too; standard output carries the call and nothing of a console.
TEST(StandardIoLine, ACookedPseudoTerminalGivesTheWholeCallWithoutDoubleEcho) {
  BoardTerminal terminal;
  TempFolder scratch;
  Call call("COM0:STDIO", "");
  std::string config = ConfigText(call.drop);
  config.replace(config.find("Thank you kindly!"), 17, "Thank you kindly!@WAIT@");
  call.folder.Write("DOORCONF.CFG", config);
  DropFile drop(call.drop);
  int err = open(call.folder.File("door.err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  BoardDoor door(call.folder, {"doorconf.cfg"}, terminal.slave, terminal.slave, err, {}, true);
  close(err);
  std::string got;
  ASSERT_TRUE(ReadUntil(terminal.master, got, "Thank you kindly!", 10000)) << got;
  SleepMs(300);
  size_t typedAt = got.size();
  ASSERT_EQ(write(terminal.master, "#", 1), 1);
  EXPECT_TRUE(ReadUntil(terminal.master, got, "Please wait", CallMs)) << got;
  ReadUntil(terminal.master, got, "", 3000);
  EXPECT_EQ(door.Wait(CallMs), 0);
  ExpectWholeCall(got);
  // The door's own one-key input shows the key once; a terminal left
  // cooked would have echoed it a second time.
  std::string after = got.substr(typedAt);
  EXPECT_EQ(std::count(after.begin(), after.end(), '#'), 1) << after;
  EXPECT_TRUE(drop.WrittenBack());
  EXPECT_TRUE(terminal.SettingsAsBefore());
}

TEST(StandardIoLine, PipesCarryTheWholeCall) {
  Call call("COM0:STDIO");
  DropFile drop(call.drop);
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  int err = open(call.folder.File("door.err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  BoardDoor door(call.folder, {"DOORCONF.CFG"}, in[0], out[1], err);
  close(err);
  close(in[0]);
  close(out[1]);
  std::string got;
  EXPECT_TRUE(ReadUntil(out[0], got, "", CallMs));
  EXPECT_EQ(door.Wait(CallMs), 0) << call.folder.Read("door.err");
  ExpectWholeCall(got);
  EXPECT_TRUE(drop.WrittenBack());
  close(in[1]);
  close(out[0]);
}

// The door inherits the board's socket: a socketpair (a UNIX-domain relay,
// as Maximus gives) and a loopback TCP connection (Synchronet's %H); the
// DOOR.SYS port line says COM1: and the command line says where the caller
// is. The board's socket is left as it was: its blocking mode and TCP
// no-delay, and not shut down.
TEST(SocketLine, AnInheritedSocketGivesTheWholeCallAndIsLeftAsTheBoardGaveIt) {
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp" : "socketpair");
    Call call("COM1:");
    DropFile drop(call.drop);
    int board, caller;
    if (tcp) {
      TcpPair(board, caller);
      fcntl(board, F_SETFL, fcntl(board, F_GETFL) | O_NONBLOCK);  // as a board may leave it
    } else {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      board = pair[0];
      caller = pair[1];
    }
    int flagsBefore = fcntl(board, F_GETFL);
    int noDelayBefore = tcp ? NoDelay(board) : -1;
    int none = open("/dev/null", O_RDWR | O_CLOEXEC);
    BoardDoor door(call.folder, {"DOORCONF.CFG", "SOCKET=7"}, none, none, none, {{board, 7}});
    close(none);
    std::string got;
    EXPECT_TRUE(ReadUntil(caller, got, "Please wait", CallMs)) << got;
    EXPECT_EQ(door.Wait(CallMs), 0);
    ExpectWholeCall(got);
    EXPECT_TRUE(drop.WrittenBack());
    EXPECT_EQ(fcntl(board, F_GETFL), flagsBefore);
    if (tcp) {
      EXPECT_EQ(NoDelay(board), noDelayBefore);
    }
    // Not shut down: the board goes on with its caller.
    EXPECT_EQ(send(board, "back", 4, MSG_NOSIGNAL), 4);
    got.clear();
    EXPECT_TRUE(ReadUntil(caller, got, "back", 3000)) << got;
    close(board);
    close(caller);
  }
}

// A DOOR32.SYS of a socket caller (comm type 2, the descriptor on line 2):
// the call runs on that socket and the file stays byte for byte as it was.
TEST(SocketLine, Door32SysNamesTheSocketAndIsLeftAsItWas) {
  TempFolder folder;
  std::string drop = folder.File("door32.sys");
  const std::string bytes = "2\r\n6\r\n115200\r\nMystic 1.12\r\n5\r\nJohn Smith\r\njs\r\n20\r\n30\r\n1\r\n4\r\n";
  folder.Write("door32.sys", bytes);
  // The configuration names it in capitals, as DOS would; it is found.
  std::string config = ConfigText(folder.File("DOOR32.SYS"));
  folder.Write("DOORCONF.CFG", config);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  int none = open("/dev/null", O_RDWR | O_CLOEXEC);
  BoardDoor door(folder, {"DOORCONF.CFG"}, none, none, none, {{pair[0], 6}});
  close(none);
  std::string got;
  EXPECT_TRUE(ReadUntil(pair[1], got, "Please wait", CallMs)) << got;
  EXPECT_EQ(door.Wait(CallMs), 0);
  ExpectWholeCall(got);
  EXPECT_EQ(folder.Read("door32.sys"), bytes);
  close(pair[0]);
  close(pair[1]);
}

// The door connects to the board's relay: a port on the loopback address
// (ENiGMA's {srvPort}, WWIV's %Z), the same port by host name (looked up
// by the program, which may be linked wholly statically), and a
// UNIX-domain socket named in capitals (WWIV's %Z as a path). The
// connection is closed at the end.
TEST(SocketLine, ConnectingToTheBoardsRelayGivesTheWholeCall) {
  enum Target { PortAlone, HostName, UnixPath };
  for (Target kind : {PortAlone, HostName, UnixPath}) {
    bool unixSocket = kind == UnixPath;
    SCOPED_TRACE(kind);
    Call call("COM1:");
    DropFile drop(call.drop);
    int listener, port = 0;
    std::string target;
    if (unixSocket) {
      std::string path = call.folder.File("node1.sock");
      listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      struct sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      listen(listener, 1);
      target = call.folder.path + "/NODE1.SOCK";
    } else {
      listener = Listen(port);
      target = (kind == HostName ? "localhost:" : "") + std::to_string(port);
    }
    HeadlessDoor door(call.folder, {"DOORCONF.CFG", "CONNECT=" + target}, "");
    struct pollfd wait = {listener, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 10000), 1) << door.Out() << door.Err();
    int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::string got;
    EXPECT_TRUE(ReadUntil(caller, got, "", CallMs)) << "the door closes the connection";
    EXPECT_EQ(door.Wait(CallMs), 0);
    ExpectWholeCall(got);
    EXPECT_TRUE(drop.WrittenBack());
    EXPECT_EQ(door.Out().find("Kestrel"), std::string::npos) << "nothing for the caller on standard output";
    close(caller);
    close(listener);
  }
}

// A hang-up at the caller's end in the middle of the reminder ends the call
// as a carrier loss: at once, exit code 0, the drop file written back.
TEST(CallerHangsUp, EveryLineEndsTheCallAsACarrierLoss) {
  enum Kind { Terminal, Pipes, SocketPair, Tcp, Connect };
  for (Kind kind : {Terminal, Pipes, SocketPair, Tcp, Connect}) {
    SCOPED_TRACE(kind);
    Call call(kind == Terminal || kind == Pipes ? "COM0:STDIO" : "COM1:");
    DropFile drop(call.drop);
    BoardTerminal terminal;
    int callerEnd = -1, other = -1, listener = -1, port = 0;
    int none = open("/dev/null", O_RDWR | O_CLOEXEC);
    std::unique_ptr<BoardDoor> door;
    std::unique_ptr<HeadlessDoor> headless;
    if (kind == Terminal) {
      door = std::make_unique<BoardDoor>(call.folder, std::vector<std::string>{"DOORCONF.CFG"}, terminal.slave,
                                         terminal.slave, none, std::vector<std::pair<int, int>>{}, true);
      callerEnd = terminal.master;
      close(terminal.slave);
      terminal.slave = -1;
    } else if (kind == Pipes) {
      int in[2], out[2];
      pipe2(in, O_CLOEXEC);
      pipe2(out, O_CLOEXEC);
      door = std::make_unique<BoardDoor>(call.folder, std::vector<std::string>{"DOORCONF.CFG"}, in[0], out[1], none);
      close(in[0]);
      close(out[1]);
      callerEnd = out[0];
      other = in[1];
    } else if (kind == SocketPair || kind == Tcp) {
      int board;
      if (kind == Tcp) {
        TcpPair(board, callerEnd);
      } else {
        int pair[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        board = pair[0];
        callerEnd = pair[1];
      }
      door = std::make_unique<BoardDoor>(call.folder, std::vector<std::string>{"DOORCONF.CFG", "SOCKET=5"}, none,
                                         none, none, std::vector<std::pair<int, int>>{{board, 5}});
      close(board);
    } else {
      listener = Listen(port);
      headless = std::make_unique<HeadlessDoor>(call.folder,
                                                std::vector<std::string>{"DOORCONF.CFG", "CONNECT=" + std::to_string(port)}, "");
      struct pollfd wait = {listener, POLLIN, 0};
      ASSERT_EQ(poll(&wait, 1, 10000), 1);
      callerEnd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(none);
    std::string got;
    EXPECT_TRUE(ReadUntil(callerEnd, got, "second delay...", 10000)) << got;
    long hungUpAt = NowMs();
    close(callerEnd);
    if (kind == Terminal) terminal.master = -1;
    if (other >= 0) close(other);
    int code = door ? door->Wait(8000) : headless->Wait(8000);
    EXPECT_EQ(code, 0);
    EXPECT_LT(NowMs() - hungUpAt, 8000) << "the ten seconds are not waited out";
    EXPECT_TRUE(drop.WrittenBack());
    if (listener >= 0) close(listener);
  }
}

// However the door ends once the call is on the line (the reminder done, a
// fatal error, the carrier gone, a board's signal), the board's terminal
// settings and the board's socket's blocking mode are exactly as they
// were. (On a pseudo-terminal the carrier is lost only with its far end,
// after which it has no settings left to look at: CallerHangsUp.)
TEST(LineRestored, AfterEveryEnd) {
  enum End { Normal, Fatal, Carrier, Term, Hup, Int };
  const int signals[] = {0, 0, 0, SIGTERM, SIGHUP, SIGINT};
  for (bool onSocket : {false, true}) {
    for (End end : {Normal, Fatal, Carrier, Term, Hup, Int}) {
      if (end == Carrier && !onSocket) continue;
      SCOPED_TRACE(std::string(onSocket ? "socket " : "terminal ") + std::to_string(int(end)));
      Call call(onSocket ? "COM1:" : "COM0:STDIO");
      if (end == Fatal) {
        // Six lines: the main program's read of line 7 fails once the
        // call is on the line.
        std::string full = ConfigText(call.drop);
        size_t at = 0;
        for (int i = 0; i < 6; i++) at = full.find("\r\n", at) + 2;
        call.folder.Write("DOORCONF.CFG", full.substr(0, at));
      }
      BoardTerminal terminal;
      int board = -1, caller = -1;
      int flagsBefore = 0;
      int none = open("/dev/null", O_RDWR | O_CLOEXEC);
      std::unique_ptr<BoardDoor> door;
      if (onSocket) {
        TcpPair(board, caller);
        flagsBefore = fcntl(board, F_GETFL);
        door = std::make_unique<BoardDoor>(call.folder, std::vector<std::string>{"DOORCONF.CFG", "SOCKET=3"}, none,
                                           none, none, std::vector<std::pair<int, int>>{{board, 3}});
      } else {
        door = std::make_unique<BoardDoor>(call.folder, std::vector<std::string>{"DOORCONF.CFG"}, terminal.slave,
                                           terminal.slave, terminal.slave, std::vector<std::pair<int, int>>{}, true);
      }
      close(none);
      int callerEnd = onSocket ? caller : terminal.master;
      std::string got;
      if (end != Fatal) {
        EXPECT_TRUE(ReadUntil(callerEnd, got, "second delay...", 10000)) << got;
      }
      if (signals[end]) kill(door->pid, signals[end]);
      if (end == Carrier) shutdown(caller, SHUT_RDWR);
      EXPECT_EQ(door->Wait(end == Normal ? CallMs : 8000), end == Fatal ? 62 : 0);
      if (onSocket) {
        EXPECT_EQ(fcntl(board, F_GETFL), flagsBefore);
        close(board);
        close(caller);
      } else {
        ReadUntil(terminal.master, got, "", 500);
        EXPECT_TRUE(terminal.SettingsAsBefore());
      }
    }
  }
}
