// Where the watchers' sockets live, and what they are called.
#include "platform/run_folder.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// A variable set to nothing counts as unset, and the next choice is tried. The last one carries
// the effective user id, the same id that RunFolderReady compares with the folder's owner.
std::string RunFolderPath() {
  const char* own = getenv("DOOR_RUN_DIR");
  if (own != nullptr && own[0] != '\0') return own;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0') return std::string(runtime) + "/door";
  return "/tmp/door-" + std::to_string(geteuid());
}

bool RunFolderReady(const std::string& path, bool create, std::string& problem) {
  // A folder that exists already, perhaps made a moment ago by another door, is no failure here:
  // the checks below judge it. Only the last component is made, so a missing parent ends in the
  // problem text.
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = "The run folder " + path + " cannot be made: " + strerror(errno) + ".";
    return false;
  }
  struct stat info;
  // lstat: a link in the folder's place could lead anywhere.
  if (lstat(path.c_str(), &info) != 0) {
    problem = "The run folder " + path + " cannot be read: " + strerror(errno) + ".";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    problem = "The run folder " + path + " is not a folder.";
    return false;
  }
  if (info.st_uid != geteuid()) {
    problem = "The run folder " + path + " belongs to another user.";
    return false;
  }
  // Any permission bit for group or others refuses the folder: 0700 passes, 0750 does not.
  if ((info.st_mode & 077) != 0) {
    problem = "The run folder " + path + " is open to other users.";
    return false;
  }
  return true;
}

// For pid 812, node 3 gives node3.sock, or node3-812.sock when second is set; node 0 gives
// local-812.sock either way.
std::string RunFolderSocketName(int node, int pid, bool second) {
  if (node <= 0) return "local-" + std::to_string(pid) + ".sock";
  std::string name = "node" + std::to_string(node);
  if (second) name += "-" + std::to_string(pid);
  return name + ".sock";
}

int RunFolderNodeOfName(const std::string& name) {
  auto digits = [](const std::string& s) {
    // At most nine digits, so that atoi below cannot overflow an int.
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  std::string stem = name;
  if (stem.size() > 5 && stem.compare(stem.size() - 5, 5, ".sock") == 0) stem.resize(stem.size() - 5);
  if (stem.rfind("local-", 0) == 0) return digits(stem.substr(6)) ? 0 : -1;
  if (stem.rfind("node", 0) != 0) return -1;
  std::string rest = stem.substr(4);
  size_t dash = rest.find('-');
  std::string node = rest.substr(0, dash);
  // With "node3-812.sock", node is "3" and "812" follows the dash; "node3-" fails on its empty
  // tail.
  if (!digits(node) || (dash != std::string::npos && !digits(rest.substr(dash + 1)))) return -1;
  int n = atoi(node.c_str());
  return n >= 1 ? n : -1;
}
