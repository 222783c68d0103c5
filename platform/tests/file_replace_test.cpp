// The drop file's write-back as a board sees it: owner, group, mode and
// inode kept, by rename or in place behind a journal; a kill at every step
// of an in-place rewrite mended at the next start; leftovers of dead doors
// removed. The door runs as other users in child processes (needs root).
#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Read(const std::string& path) {
  std::string bytes;
  FileReadBytes(path, bytes);
  return bytes;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(dir))
      if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
const User Root = {0, 0, {}};
const User Board = {2000, 3000, {3000}};            // the board's own user
const User GroupMember = {2001, 3000, {3000}};      // doors run as another user of its group
const User OwnerOtherGroup = {2000, 2000, {2000, 3000}};
const User Stranger = {2002, 2002, {2002}};

// A folder tree every test user may walk: base/run is a sticky folder for
// the run folders, as /var/tmp is.
struct Tree {
  std::string base = MakeTempFolder();
  Tree() {
    chmod(base.c_str(), 0755);
    mkdir((base + "/run").c_str(), 01777);
    chmod((base + "/run").c_str(), 01777);
  }
  ~Tree() {
    std::string command = "rm -rf '" + base + "'";
    if (system(command.c_str()) != 0) {
    }
  }
  std::string RunFolder(uid_t uid) const { return base + "/run/door-" + std::to_string(uid); }
  std::string Folder(const std::string& name, uid_t uid, gid_t gid, mode_t mode) const {
    std::string path = base + "/" + name;
    mkdir(path.c_str(), 0700);
    chown(path.c_str(), uid, gid);
    chmod(path.c_str(), mode);
    return path;
  }
  std::string File(const std::string& path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) const {
    Write(path, bytes);
    chown(path.c_str(), uid, gid);
    chmod(path.c_str(), mode);
    return path;
  }
};

// Runs fn in a child process as the user, with its journals in the tree's
// run folder for that user; fn's result as the exit code, 128 + signal when
// it was killed.
int AsUser(const Tree& tree, const User& user, const std::function<int()>& fn) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(user.groups.size(), user.groups.data()) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0)
      _exit(99);
    SetRunFolderForTests(tree.RunFolder(user.uid));
    _exit(fn());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "acting as other users and groups needs root"

const std::string OldBytes = "COM1:\r\n38400\r\nJOHN SMITH\r\n60\r\n";
const std::string NewBytes = "COM1:\r\n38400\r\nJOHN SMITH\r\n75\r\nextra line\r\n";

struct OwnershipCase {
  const char* what;
  User door;
  uid_t fileUid;
  gid_t fileGid;
  mode_t fileMode;
  mode_t folderMode;  // the folder belongs to the file's owner and group
  bool inPlace;       // the way expected: the inode kept
};

class KeepsTheFile : public ::testing::TestWithParam<OwnershipCase> {};

TEST_P(KeepsTheFile, OwnerGroupAndModeAsBeforeAndNoLeftovers) {
  REQUIRE_ROOT();
  const OwnershipCase& c = GetParam();
  Tree tree;
  std::string folder = tree.Folder("node1", c.fileUid, c.fileGid, c.folderMode);
  std::string path = tree.File(folder + "/DOOR.SYS", OldBytes, c.fileUid, c.fileGid, c.fileMode);
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(AsUser(tree, c.door, [&] { return FileReplace(folder + "/door.sys", NewBytes) ? 0 : errno; }), 0);
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(Read(path), NewBytes);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
  EXPECT_EQ(Entries(folder), std::set<std::string>{"DOOR.SYS"});
  EXPECT_TRUE(Entries(tree.RunFolder(c.door.uid)).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Doors, KeepsTheFile,
    ::testing::Values(OwnershipCase{"the owner", Board, 2000, 3000, 0660, 0770, false},
                      OwnershipCase{"the owner in another group of its own", OwnerOtherGroup, 2000, 3000, 0640, 0770,
                                    false},
                      OwnershipCase{"another member of the group", GroupMember, 2000, 3000, 0660, 0770, true},
                      OwnershipCase{"root, with nobody's file", Root, 65534, 65534, 0640, 0755, false},
                      OwnershipCase{"a group member, in a read-only folder", GroupMember, 2000, 3000, 0660, 0550,
                                    true}),
    [](const ::testing::TestParamInfo<OwnershipCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// The node's PCBOARD.SYS is a hard link to the board's own: both names keep
// the one inode, and both show the new bytes.
TEST(FileReplace, AHardLinkKeepsItsInode) {
  Tree tree;
  std::string board = tree.Folder("board", getuid(), getgid(), 0755);
  std::string node = tree.Folder("node1", getuid(), getgid(), 0755);
  Write(board + "/PCBOARD.SYS", OldBytes);
  ASSERT_EQ(link((board + "/PCBOARD.SYS").c_str(), (node + "/PCBOARD.SYS").c_str()), 0);
  struct stat before, after;
  ASSERT_EQ(stat((board + "/PCBOARD.SYS").c_str(), &before), 0);
  ASSERT_TRUE(FileReplace(node + "/PCBOARD.SYS", NewBytes));
  ASSERT_EQ(stat((node + "/PCBOARD.SYS").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(Read(board + "/PCBOARD.SYS"), NewBytes);
  EXPECT_EQ(Read(node + "/PCBOARD.SYS"), NewBytes);
  EXPECT_EQ(Entries(node), std::set<std::string>{"PCBOARD.SYS"});
}

// A drop file the door's user may not write is not written, even where
// the folder would take a replacement.
TEST(FileReplace, AFileTheDoorMayNotWriteStaysAsItIs) {
  REQUIRE_ROOT();
  Tree tree;
  std::string folder = tree.Folder("node1", 0, 0, 0777);
  std::string path = tree.File(folder + "/DOOR.SYS", OldBytes, 0, 0, 0444);
  EXPECT_EQ(AsUser(tree, GroupMember, [&] { return FileMayWrite(path) ? 1 : 0; }), 0);
  EXPECT_EQ(AsUser(tree, GroupMember, [&] { return FileReplace(path, NewBytes) ? 0 : errno; }), EACCES);
  EXPECT_EQ(Read(path), OldBytes);
  EXPECT_EQ(Entries(folder), std::set<std::string>{"DOOR.SYS"});
  EXPECT_EQ(AsUser(tree, Board, [&] { return FileMayWrite(path) ? 1 : 0; }), 0);
}

// Where the in-place way is taken, and where its journal goes.
struct InPlaceCase {
  const char* what;
  User door;
  mode_t folderMode;
  bool hardLink;
};

class KilledInPlace : public ::testing::TestWithParam<InPlaceCase> {
 protected:
  Tree tree;
  std::string folder, path;
  // Old and new bytes of several pieces each, of different lengths, so that
  // a torn file has old and new pieces and a length of either.
  std::string oldBytes = std::string(9000, 'o') + "END OF OLD\r\n";
  std::string newBytes = std::string(13000, 'n') + "END OF NEW\r\n";

  void SetUpFile() {
    const InPlaceCase& c = GetParam();
    Run("rm -rf '" + tree.base + "/node1' '" + tree.base + "/board' '" + tree.RunFolder(c.door.uid) + "'");
    folder = tree.Folder("node1", 2000, 3000, 0770);
    path = tree.File(folder + "/DOOR.SYS", oldBytes, 2000, 3000, 0660);
    if (c.hardLink) {
      std::string board = tree.Folder("board", 2000, 3000, 0770);
      link(path.c_str(), (board + "/DOOR.SYS").c_str());
    }
    chmod(folder.c_str(), c.folderMode);
  }
  static void Run(const std::string& command) {
    if (system(command.c_str()) != 0) {
    }
  }
  size_t Leftovers() const {
    return Entries(folder).size() - 1 + Entries(tree.RunFolder(GetParam().door.uid)).size();
  }
};

int stepsSeen = 0;
int killAtStep = 0;
void CountStep() {
  if (++stepsSeen == killAtStep) raise(SIGKILL);
}

// A kill at every step of the rewrite (after each piece of the journal and
// of the file, after each sync): at once the file is old or new, or torn
// with the journal beside it; after the next start it is old or new, whole,
// and nothing is left over.
TEST_P(KilledInPlace, AtEveryStepTheFileIsOldOrNewAfterTheNextStart) {
  REQUIRE_ROOT();
  const User& door = GetParam().door;
  SetUpFile();
  killAtStep = 0;
  int steps = AsUser(tree, door, [&] {
    SetFileReplaceStepHookForTests(CountStep);
    return FileReplace(path, newBytes) ? stepsSeen : 0;
  });
  ASSERT_GT(steps, 6);  // several pieces each of journal and file
  ASSERT_LT(steps, 100);
  ASSERT_EQ(Read(path), newBytes);
  int torn = 0, mended = 0;
  for (int step = 1; step <= steps; step++) {
    SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
    SetUpFile();
    killAtStep = step;
    ASSERT_EQ(AsUser(tree, door,
                     [&] {
                       SetFileReplaceStepHookForTests(CountStep);
                       FileReplace(path, newBytes);
                       return 0;
                     }),
              128 + SIGKILL);
    std::string atOnce = Read(path);
    if (atOnce != oldBytes && atOnce != newBytes) {
      torn++;
      EXPECT_GT(Leftovers(), 0u) << "a torn file has its journal";
    }
    ASSERT_EQ(AsUser(tree, door, [&] {
                FileFinishEarlierReplaces(path);
                return 0;
              }),
              0);
    std::string after = Read(path);
    EXPECT_TRUE(after == oldBytes || after == newBytes) << after.size() << " bytes";
    if (atOnce != after) mended++;
    EXPECT_EQ(Leftovers(), 0u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 2000u);
    EXPECT_EQ(info.st_gid, 3000u);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
  }
  EXPECT_GT(torn, 0);
  EXPECT_EQ(mended, torn);
}

// The board has written a new drop file (in place) since the door was
// killed: the journal is dropped, the board's file stays.
TEST_P(KilledInPlace, ABoardsNewerFileIsLeftAlone) {
  REQUIRE_ROOT();
  const User& door = GetParam().door;
  SetUpFile();
  killAtStep = 9;  // within the rewrite of the file itself
  ASSERT_EQ(AsUser(tree, door,
                   [&] {
                     SetFileReplaceStepHookForTests(CountStep);
                     FileReplace(path, newBytes);
                     return 0;
                   }),
            128 + SIGKILL);
  ASSERT_GT(Leftovers(), 0u);
  const std::string boards = "COM2:\r\n19200\r\nMARY JONES\r\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << boards;
  ASSERT_EQ(AsUser(tree, door, [&] {
              FileFinishEarlierReplaces(path);
              return 0;
            }),
            0);
  EXPECT_EQ(Read(path), boards);
  EXPECT_EQ(Leftovers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledInPlace,
                         ::testing::Values(InPlaceCase{"HardLinkJournalBeside", Root, 0770, true},
                                           InPlaceCase{"GroupMemberJournalBeside", GroupMember, 0770, false},
                                           InPlaceCase{"ReadOnlyFolderJournalInRunFolder", GroupMember, 0550, false}),
                         [](const ::testing::TestParamInfo<InPlaceCase>& info) { return info.param.what; });

pid_t DeadPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Leftovers beside the drop file: those of doors no longer running go (a
// pid now held by another program counts as no longer running), those of
// running doors and every other file stay.
TEST(FileFinishEarlierReplaces, RemovesWhatDeadDoorsLeftAndNothingElse) {
  std::string dir = MakeTempFolder();
  Write(dir + "/DOOR.SYS", OldBytes);
  pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  const std::string self = program_invocation_short_name;
  const std::string dead = std::to_string(DeadPid());
  const std::string alive = std::to_string(running);
  const std::vector<std::string> gone = {
      ".DOOR.SYS." + self + "-" + dead + ".tmp",
      ".DOOR.SYS." + self + "-" + dead + ".journal",  // cut short: the file was never touched
      ".DOOR.SYS.otherdoor-" + alive + ".tmp",
      ".DOOR.SYS." + self + "-" + std::to_string(getpid()) + ".tmp",  // an earlier process under our pid
  };
  const std::vector<std::string> kept = {
      ".DOOR.SYS." + self + "-" + alive + ".tmp",
      ".DOOR.SYS." + self + "-" + alive + ".journal",
      ".DOOR.SYS.BAK." + self + "-" + dead + ".tmp",  // another drop file's
      ".DOOR.SYS.notes",
      "DOOR.SYS." + self + "-" + dead + ".tmp",
  };
  for (const auto& name : gone) Write(dir + "/" + name, "leftover");
  for (const auto& name : kept) Write(dir + "/" + name, "leftover");
  FileFinishEarlierReplaces(dir + "/door.sys");
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("DOOR.SYS");
  EXPECT_EQ(Entries(dir), expected);
  EXPECT_EQ(Read(dir + "/DOOR.SYS"), OldBytes);
}
}  // namespace
