// The drop file written back as a board that runs its doors as other users
// sees it: the real door, run through setpriv as another user and group,
// against a board's folder of another owner (needs root).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "e2e_support.h"

namespace {
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

std::string ReadFile(const std::string& path) { return Run("cat '" + path + "' 2>/dev/null"); }

bool HaveSetpriv() { return Run("command -v setpriv").find("setpriv") != std::string::npos; }

// The door started like a board does, in the board's folder, as the user
// the setpriv options give (none: as this process's user); standard
// output and error to files in the work folder.
struct DoorAs {
  pid_t pid = -1;
  std::string errPath;
  DoorAs(const std::string& work, const std::string& folder, const std::vector<std::string>& setpriv) {
    errPath = work + "/door.err";
    pid = fork();
    if (pid == 0) {
      setsid();
      int null = open("/dev/null", O_RDWR);
      int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(null, 1);
      dup2(err, 2);
      if (chdir(folder.c_str()) != 0) _exit(127);
      std::vector<std::string> words;
      if (!setpriv.empty()) {
        words.push_back("setpriv");
        words.insert(words.end(), setpriv.begin(), setpriv.end());
      }
      words.push_back(DoorBinary());
      words.push_back(work + "/DOORCONF.CFG");
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  // The exit code, or 128 + signal; -1 after timeoutMs (the door is killed).
  int Wait(int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      int status;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      SleepMs(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  // A call ended by the board a moment after the start: the door has read
  // the drop file and writes it back at once.
  int EndCall() {
    SleepMs(400);
    kill(pid, SIGTERM);
    return Wait(5000);
  }
  std::string Err() const { return ReadFile(errPath); }
};

// A board's set-up: the work folder (configuration, door's output) open to
// every user, and the node folder with its DOOR.SYS for a local caller,
// owned as given.
struct Board {
  TempFolder work;
  std::string node;
  std::string dropFile;
  std::string original = DoorSysText("GR", "COM0:");
  Board(uid_t uid, gid_t gid, mode_t folderMode, mode_t fileMode) {
    chmod(work.path.c_str(), 0777);
    node = work.File("NODE1");
    mkdir(node.c_str(), 0700);
    dropFile = node + "/DOOR.SYS";
    work.Write("NODE1/DOOR.SYS", original);
    work.Write("DOORCONF.CFG", ConfigText(dropFile));
    chmod(work.File("DOORCONF.CFG").c_str(), 0644);
    Own(dropFile, uid, gid, fileMode);
    Own(node, uid, gid, folderMode);
  }
  static void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) {
    if (chown(path.c_str(), uid, gid) != 0) ADD_FAILURE() << "chown " << path;
    chmod(path.c_str(), mode);
  }
  struct stat Stat() const {
    struct stat info = {};
    stat(dropFile.c_str(), &info);
    return info;
  }
};

#define REQUIRE_ROOT_AND_SETPRIV()                                                         \
  if (geteuid() != 0) GTEST_SKIP() << "running the door as other users needs root";      \
  if (!HaveSetpriv()) GTEST_SKIP() << "setpriv (util-linux) is not installed"

struct RunAsCase {
  const char* what;
  std::vector<std::string> setpriv;
  uid_t fileUid;
  gid_t fileGid;
  mode_t fileMode;
  mode_t folderMode;
};

class WriteBackKeepsTheFile : public ::testing::TestWithParam<RunAsCase> {};

// After the call the drop file is written back and is still the board's:
// the same owner, group and permission bits, nothing left beside it.
TEST_P(WriteBackKeepsTheFile, OwnerGroupAndModeAsBefore) {
  REQUIRE_ROOT_AND_SETPRIV();
  const RunAsCase& c = GetParam();
  Board board(c.fileUid, c.fileGid, c.folderMode, c.fileMode);
  struct stat before = board.Stat();
  DoorAs door(board.work.path, board.node, c.setpriv);
  EXPECT_EQ(door.EndCall(), 0) << door.Err();
  struct stat after = board.Stat();
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  std::string now = ReadFile(board.dropFile);
  EXPECT_NE(now, board.original) << "written back";
  EXPECT_EQ(CrLfLines(now).size(), 31u);
  EXPECT_EQ(Entries(board.node), std::set<std::string>{"DOOR.SYS"});
}

INSTANTIATE_TEST_SUITE_P(
    Users, WriteBackKeepsTheFile,
    ::testing::Values(
        RunAsCase{"TheBoardsOwnUser", {"--reuid=2000", "--regid=3000", "--groups=3000"}, 2000, 3000, 0660, 0770},
        RunAsCase{"AnotherUserOfTheGroup", {"--reuid=2001", "--regid=3000", "--groups=3000"}, 2000, 3000, 0660, 0770},
        RunAsCase{"RootWithNobodysFile", {}, 65534, 65534, 0640, 0755},
        RunAsCase{"AnotherUserInAReadOnlyFolder", {"--reuid=2001", "--regid=3000", "--groups=3000"}, 2000, 3000, 0660,
                  0550}),
    [](const ::testing::TestParamInfo<RunAsCase>& info) { return info.param.what; });

// A DOOR.SYS of root's, 0444, in a folder the door's user may write: the
// door finds out at start-up, before the call begins, and ends with
// "Path/File access error" naming the file; the file is untouched.
TEST(WriteBack, ADropFileTheDoorMayNotWriteEndsAtStartUpWith75) {
  REQUIRE_ROOT_AND_SETPRIV();
  Board board(0, 0, 0777, 0444);
  DoorAs door(board.work.path, board.node, {"--reuid=2001", "--regid=3000", "--groups=3000"});
  EXPECT_EQ(door.Wait(5000), 75);
  EXPECT_NE(door.Err().find("Path/File access error"), std::string::npos) << door.Err();
  EXPECT_NE(door.Err().find(board.dropFile), std::string::npos) << door.Err();
  EXPECT_EQ(ReadFile(board.dropFile), board.original);
  EXPECT_EQ(Entries(board.node), std::set<std::string>{"DOOR.SYS"});
}

// A hard-linked drop file (the node's name and the board's) keeps its
// inode: both names show the door's write-back.
TEST(WriteBack, AHardLinkedDropFileKeepsItsInode) {
  Board board(getuid(), getgid(), 0755, 0644);
  std::string boards = board.work.File("BOARD-DOOR.SYS");
  ASSERT_EQ(link(board.dropFile.c_str(), boards.c_str()), 0);
  struct stat before = board.Stat();
  DoorAs door(board.work.path, board.node, {});
  EXPECT_EQ(door.EndCall(), 0) << door.Err();
  struct stat after = board.Stat();
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  std::string now = ReadFile(board.dropFile);
  EXPECT_NE(now, board.original);
  EXPECT_EQ(ReadFile(boards), now);
}

// What a dead door left beside the drop file goes at the next start; what
// a running door has there stays.
TEST(WriteBack, LeftoversOfDeadDoorsGoAndThoseOfRunningDoorsStay) {
  Board other(getuid(), getgid(), 0755, 0644);
  DoorAs running(other.work.path, other.node, {});  // a door in its call meanwhile
  pid_t deadPid = fork();
  if (deadPid == 0) _exit(0);
  waitpid(deadPid, nullptr, 0);
  Board board(getuid(), getgid(), 0755, 0644);
  SleepMs(300);  // the running door has started
  const std::string dead = board.node + "/.DOOR.SYS.door-" + std::to_string(deadPid) + ".tmp";
  const std::string alive = board.node + "/.DOOR.SYS.door-" + std::to_string(running.pid) + ".tmp";
  board.work.Write("NODE1/" + dead.substr(board.node.size() + 1), "half a drop file");
  board.work.Write("NODE1/" + alive.substr(board.node.size() + 1), "half a drop file");
  DoorAs door(board.work.path, board.node, {});
  EXPECT_EQ(door.EndCall(), 0) << door.Err();
  EXPECT_EQ(Entries(board.node), (std::set<std::string>{"DOOR.SYS", alive.substr(board.node.size() + 1)}));
  EXPECT_EQ(running.EndCall(), 0);
}

// The in-place way (a hard link) killed with SIGKILL at moments through
// the write-back: the drop file is at once the old or a new one, whole, or
// else its journal lies beside it; the next start of the door reads a
// whole file, ends as usual and leaves nothing behind.
TEST(WriteBack, AnInPlaceWriteKilledIsWholeAtOnceOrAfterTheNextStart) {
  for (int pauseMs = 0; pauseMs <= 30; pauseMs += 2) {
    SCOPED_TRACE(pauseMs);
    Board board(getuid(), getgid(), 0755, 0644);
    ASSERT_EQ(link(board.dropFile.c_str(), board.work.File("BOARD-DOOR.SYS").c_str()), 0);
    DoorAs door(board.work.path, board.node, {});
    SleepMs(300);
    kill(door.pid, SIGTERM);
    SleepMs(pauseMs);
    kill(door.pid, SIGKILL);
    door.Wait(5000);
    std::string atOnce = ReadFile(board.dropFile);
    if (CrLfLines(atOnce).size() != 31u) {
      EXPECT_GT(Entries(board.node).size(), 1u) << "a torn file has its journal";
    }
    DoorAs next(board.work.path, board.node, {});
    EXPECT_EQ(next.EndCall(), 0) << next.Err();
    EXPECT_EQ(CrLfLines(ReadFile(board.dropFile)).size(), 31u);
    EXPECT_EQ(Entries(board.node), std::set<std::string>{"DOOR.SYS"});
  }
}
}  // namespace
