// The door's watchers' socket from outside: the run folder and the modes,
// folders that are not to be used, a stale socket, two doors on one node,
// the socket's removal at every end, a peer of another user, and clients
// that send nonsense. The door runs headless for a caller on a
// pseudo-terminal and waits at its Press-any-key prompt (@WAIT@).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "e2e_support.h"
#include "watch_support.h"

namespace {
const std::string Prompt = "] to continue:";

struct Call {
  TempFolder folder;
  CallerLine caller;
  std::unique_ptr<HeadlessDoor> door;
  Call(const std::vector<std::string>& env, const std::string& amount = "@WAIT@25") {
    folder.Write("DOOR.SYS", DoorSysOnNode(3));
    folder.Write("DOORCONF.CFG", ConfigText(folder.File("DOOR.SYS"), "Kestrel's Nest BBS", amount));
    std::vector<std::string> all = env;
    all.push_back("COM1=" + caller.slaveName);
    door = std::make_unique<HeadlessDoor>(folder, std::vector<std::string>{"DOORCONF.CFG"}, "", all);
  }
  bool Waiting() { return caller.ReadUntil(Prompt, 15000); }
  // Ends the call at once, as a board does.
  int End() {
    door->Signal(SIGTERM);
    return door->Wait(5000);
  }
};

// The door's Welcome comes back for a Hello on the socket.
bool Answers(const std::string& path) {
  int fd = ConnectTo(path);
  if (fd < 0) return false;
  SendBytes(fd, HelloBytes(1));
  bool closed = false;
  std::string got = ReadFor(fd, 2000, closed);
  close(fd);
  return got.size() > 5 && uint8_t(got[0]) == 0x81;
}

// A socket file left behind: bound, then closed without removing it.
void LeaveStaleSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
}
}  // namespace

TEST(WatchSocket, TheRunFolderIsMade0700AndTheSocket0600) {
  TempFolder top;
  std::string run = top.File("run");
  Call call({"DOOR_RUN_DIR=" + run});
  ASSERT_TRUE(call.Waiting());
  EXPECT_EQ(ModeOf(run), 0700);
  EXPECT_EQ(ModeOf(run + "/node3.sock"), 0600);
  EXPECT_TRUE(Answers(run + "/node3.sock"));
  EXPECT_EQ(call.End(), 0);
  EXPECT_EQ(ModeOf(run + "/node3.sock"), -1);
}

TEST(WatchSocket, WithoutDoorRunDirTheFolderIsDoorInTheRuntimeFolder) {
  TempFolder runtime;
  Call call({"DOOR_RUN_DIR=", "XDG_RUNTIME_DIR=" + runtime.path});
  ASSERT_TRUE(call.Waiting());
  EXPECT_EQ(ModeOf(runtime.File("door")), 0700);
  EXPECT_TRUE(Answers(runtime.File("door/node3.sock")));
  EXPECT_EQ(call.End(), 0);
}

struct BadFolder {
  const char* what;
  void (*make)(const std::string& path);
  const char* report;
};

TEST(WatchSocket, AFolderNotToBeUsedIsReportedAndTheDoorRunsWithoutWatchers) {
  const BadFolder cases[] = {
      {"open to others", [](const std::string& p) { mkdir(p.c_str(), 0755); }, "is open to other users."},
      {"another user's",
       [](const std::string& p) {
         mkdir(p.c_str(), 0700);
         ASSERT_EQ(chown(p.c_str(), 4321, 4321), 0);
       },
       "belongs to another user."},
      {"a file", [](const std::string& p) { close(open(p.c_str(), O_CREAT | O_WRONLY, 0600)); }, "is not a folder."},
  };
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  for (const BadFolder& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder top;
    std::string run = top.File("run");
    c.make(run);
    Call call({"DOOR_RUN_DIR=" + run});
    ASSERT_TRUE(call.Waiting()) << call.door->Err();
    EXPECT_EQ(call.door->Err(), "The run folder " + run + " " + c.report + " The door runs without watchers.\n");
    EXPECT_EQ(SocketIn(run, ""), "");
    EXPECT_EQ(call.End(), 0);
  }
}

TEST(WatchSocket, AStaleSocketIsReplacedAndTwoDoorsOnOneNodeAreToldApart) {
  TempFolder top;
  std::string run = top.File("run");
  mkdir(run.c_str(), 0700);
  LeaveStaleSocket(run + "/node3.sock");
  ASSERT_FALSE(Answers(run + "/node3.sock"));
  Call first({"DOOR_RUN_DIR=" + run});
  ASSERT_TRUE(first.Waiting());
  EXPECT_TRUE(Answers(run + "/node3.sock"));

  Call second({"DOOR_RUN_DIR=" + run});
  ASSERT_TRUE(second.Waiting());
  std::string own = run + "/node3-" + std::to_string(second.door->pid) + ".sock";
  EXPECT_TRUE(Answers(own));
  std::string list = ::Run("DOOR_RUN_DIR=" + run + " " + WatchBinary());
  EXPECT_NE(list.find("   3  node3  "), std::string::npos) << list;
  EXPECT_NE(list.find("   3  node3-" + std::to_string(second.door->pid)), std::string::npos) << list;
  std::string ask = ::Run("DOOR_RUN_DIR=" + run + " " + WatchBinary() + " 3 2>&1; echo exit $?");
  EXPECT_NE(ask.find("more than one door runs on node 3: node3 node3-"), std::string::npos) << ask;
  EXPECT_NE(ask.find("exit 1"), std::string::npos) << ask;

  EXPECT_EQ(second.End(), 0);
  EXPECT_EQ(ModeOf(own), -1);
  EXPECT_TRUE(Answers(run + "/node3.sock"));  // the first door's socket is left alone
  EXPECT_EQ(first.End(), 0);
  EXPECT_EQ(SocketIn(run, ""), "");
}

TEST(WatchSocket, ALocalDoorClaimsNoNode) {
  TempFolder top;
  std::string run = top.File("run");
  TempFolder folder;
  folder.Write("DOORCONF.CFG", ConfigText("DOOR.SYS", "Kestrel's Nest BBS", "@WAIT@25"));
  HeadlessDoor door(folder, {"DOORCONF.CFG", "LOCAL"}, "JANE DOE\nn\n", {"DOOR_RUN_DIR=" + run});
  std::string own = run + "/local-" + std::to_string(door.pid) + ".sock";
  for (int i = 0; i < 100 && ModeOf(own) < 0; i++) SleepMs(50);
  EXPECT_TRUE(Answers(own));
  std::string list = ::Run("DOOR_RUN_DIR=" + run + " " + WatchBinary());
  EXPECT_NE(list.find("   -  local-" + std::to_string(door.pid)), std::string::npos) << list;
  door.Signal(SIGTERM);
  EXPECT_EQ(door.Wait(5000), 0);
  EXPECT_EQ(ModeOf(own), -1);
}

// Every end removes the socket.
struct Ending {
  const char* what;
  void (*end)(Call& call, const std::string& socket);
};

class WatchSocketEnd : public ::testing::TestWithParam<Ending> {};

TEST_P(WatchSocketEnd, RemovesTheSocket) {
  TempFolder top;
  std::string run = top.File("run");
  Call call({"DOOR_RUN_DIR=" + run});
  ASSERT_TRUE(call.Waiting());
  std::string socket = run + "/node3.sock";
  ASSERT_TRUE(Answers(socket));
  GetParam().end(call, socket);
  EXPECT_EQ(call.door->Wait(20000), 0);
  EXPECT_EQ(ModeOf(socket), -1);
  EXPECT_EQ(CrLfLines(call.folder.Read("DOOR.SYS")).size(), 31u);  // written back
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WatchSocketEnd,
    ::testing::Values(Ending{"the door's own end", [](Call& c, const std::string&) { c.caller.Send("x"); }},
                      Ending{"F8 from a watcher",
                             [](Call&, const std::string& socket) {
                               int fd = ConnectTo(socket);
                               SendBytes(fd, HelloBytes(2) + std::string{2, 0, 0, 0, 2, 0, 66});
                               SleepMs(500);
                               close(fd);
                             }},
                      Ending{"carrier loss", [](Call& c, const std::string&) { c.caller.HangUp(); }},
                      Ending{"SIGTERM", [](Call& c, const std::string&) { c.door->Signal(SIGTERM); }},
                      Ending{"SIGHUP", [](Call& c, const std::string&) { c.door->Signal(SIGHUP); }},
                      Ending{"SIGINT", [](Call& c, const std::string&) { c.door->Signal(SIGINT); }}),
    [](const ::testing::TestParamInfo<Ending>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; p++)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// A peer of another user id is closed without an answer. The peer has the
// right to pass the folder's and socket's modes (CAP_DAC_OVERRIDE), so only
// the door's credential check stands in its way. The door may close it
// before or after its Hello arrives: its read ends with ECONNRESET (the
// Hello left unread) or end of file (closed first, the send then failing
// with EPIPE), never with a byte of a welcome.
TEST(WatchSocket, APeerOfAnotherUserIsClosedUnanswered) {
  if (geteuid() != 0) GTEST_SKIP() << "a peer of another user id needs root to start";
  TempFolder top;
  std::string run = top.File("run");
  Call call({"DOOR_RUN_DIR=" + run});
  ASSERT_TRUE(call.Waiting());
  std::string socket = run + "/node3.sock";
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_KEEPCAPS, 1);
    if (setresgid(4321, 4321, 4321) != 0 || setresuid(4321, 4321, 4321) != 0) _exit(2);
    struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    struct __user_cap_data_struct data[2] = {};
    data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
    if (syscall(SYS_capset, &header, data) != 0) _exit(3);
    int fd = ConnectTo(socket);
    if (fd < 0) _exit(4);
    bool sent = SendBytes(fd, HelloBytes(1));
    if (!sent && errno != EPIPE) _exit(5);
    struct pollfd closing = {fd, POLLIN, 0};
    if (poll(&closing, 1, 5000) != 1) _exit(8);  // still open: not refused
    char byte;
    ssize_t n = read(fd, &byte, 1);
    if (n > 0) _exit(6);             // the door answered
    _exit(n == 0 || errno == ECONNRESET ? 0 : 7);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Answers(socket));  // the same user is served
  EXPECT_EQ(call.End(), 0);
}

// Nonsense from clients is dropped while the call goes on with its timing.
TEST(WatchSocket, BadClientsAreDroppedAndTheCallKeepsItsTime) {
  TempFolder top;
  std::string run = top.File("run");
  Call call({"DOOR_RUN_DIR=" + run});
  ASSERT_TRUE(call.Waiting());
  std::string socket = run + "/node3.sock";

  struct BadClient {
    const char* what;
    std::string bytes;
    int closedWithinMs;
  };
  const BadClient clients[] = {
      {"garbage", "GET / HTTP/1.0\r\n\r\n", 500},
      {"length 2^32-1", std::string{2, '\xff', '\xff', '\xff', '\xff'}, 500},
      {"a key before hello", std::string{2, 0, 0, 0, 1, 'x'}, 500},
      {"half a message, then nothing", std::string{1, 0, 0}, 3000},
      {"nothing at all", "", 3000},
      {"a hello, then half a key", HelloBytes(2) + std::string{2, 0, 0}, 3000},
  };
  for (const BadClient& c : clients) {
    SCOPED_TRACE(c.what);
    int fd = ConnectTo(socket);
    ASSERT_GE(fd, 0);
    if (!c.bytes.empty()) SendBytes(fd, c.bytes);
    bool closed = false;
    long start = MonotonicMs();
    for (; !closed && MonotonicMs() - start < c.closedWithinMs + 1000;) ReadFor(fd, 100, closed);
    EXPECT_TRUE(closed);
    close(fd);
  }

  // A thousand connections opened and closed, then two hundred at once.
  for (int i = 0; i < 1000; i++) {
    int fd = ConnectTo(socket);
    ASSERT_GE(fd, 0) << i;
    close(fd);
  }
  std::vector<int> crowd;
  for (int i = 0; i < 200; i++) {
    int fd = ConnectTo(socket);
    if (fd >= 0) crowd.push_back(fd);
  }
  EXPECT_GE(crowd.size(), 32u);
  // The crowd is still there; a good watcher waits its turn, then is served
  // once the crowd has been dropped for saying nothing.
  SleepMs(2500);
  EXPECT_TRUE(Answers(socket));
  for (int fd : crowd) close(fd);

  // The call goes on as without them: the key answers, the delay lasts its
  // ten seconds, and the drop file goes back.
  call.caller.Send("x");
  ASSERT_TRUE(call.caller.ReadUntil("second delay...", 5000)) << call.caller.received;
  long from = MonotonicMs();
  EXPECT_TRUE(call.caller.ReadUntil("Closing Door", 12000));
  long delay = MonotonicMs() - from;
  EXPECT_GE(delay, 8800);
  EXPECT_LE(delay, 10800);
  EXPECT_EQ(call.door->Wait(10000), 0);
  EXPECT_EQ(CrLfLines(call.folder.Read("DOOR.SYS")).size(), 31u);
  EXPECT_EQ(ModeOf(socket), -1);
}
