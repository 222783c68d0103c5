/*
 * Drives the end-to-end tests' watcher and caller screens through tmux, and talks to the door's
 * watcher socket directly. Each pane has its own tmux server, reached by a socket path that every
 * later command repeats, so screens are read and keys typed by separate shell commands. A
 * watcher's process id, exit status and terminal settings come back through files in the test's
 * folder, which are polled because the pane runs on its own. The plain socket helpers connect,
 * send and read with a time limit, without tmux.
 */
#include "watch_support.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "e2e_support.h"

namespace {
// Makes one shell word: a quote inside closes the string, adds an escaped quote and opens it
// again, so it's becomes 'it'\''s'. Each shell strips one layer, so a command passed through
// several shells is quoted once for each.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that cannot be opened reads as empty, which the polling callers take as "not written
// yet".
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
  return s;
}
}  // namespace

std::string WatchBinary() { return DOOR_WATCH_BIN; }

std::string DoorSysOnNode(int node) {
  std::vector<std::string> lines = CrLfLines(DoorSysText("GR"));
  // The node number is the fourth line, so the text needs at least four.
  lines[3] = std::to_string(node);
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

long MonotonicMs() { return NowMs(); }

TmuxPane::TmuxPane(const std::string& socketPath, const std::string& command, int width, int height)
    : socket(socketPath) {
  // With /dev/null as its configuration, tmux ignores the user's own settings.
  Run("tmux -S " + Quote(socket) + " -f /dev/null new-session -d -x " + std::to_string(width) + " -y " +
      std::to_string(height) + " " + Quote(command));
  Run("tmux -S " + Quote(socket) + " set-option -g status off 2>/dev/null");
}

TmuxPane::~TmuxPane() { Run("tmux -S " + Quote(socket) + " kill-server 2>/dev/null"); }

std::string TmuxPane::Screen() const { return Run("tmux -S " + Quote(socket) + " capture-pane -p 2>/dev/null"); }

// Rows count from 1; a row outside the screen gives an empty string.
std::string TmuxPane::Row(int row) const {
  std::vector<std::string> rows = TrimmedRows(Screen());
  return row >= 1 && row <= int(rows.size()) ? rows[row - 1] : "";
}

// Looks every 50 ms, so text that comes and goes between two looks can be missed.
bool TmuxPane::WaitFor(const std::string& text, int timeoutMs) const {
  for (long end = NowMs() + timeoutMs; NowMs() < end; SleepMs(50))
    if (Screen().find(text) != std::string::npos) return true;
  return false;
}

bool TmuxPane::WaitForRow(int row, const std::string& text, int timeoutMs) const {
  for (long end = NowMs() + timeoutMs; NowMs() < end; SleepMs(50))
    if (Row(row).find(text) != std::string::npos) return true;
  return false;
}

// The keys go unquoted, so the shell splits them into several tmux key names; Type quotes its text
// and sends it literally.
void TmuxPane::Keys(const std::string& tmuxKeys) const { Run("tmux -S " + Quote(socket) + " send-keys " + tmuxKeys); }

void TmuxPane::Type(const std::string& literal) const {
  Run("tmux -S " + Quote(socket) + " send-keys -l " + Quote(literal));
}

std::string TmuxPane::Tty() const {
  return Trim(Run("tmux -S " + Quote(socket) + " display-message -p '#{pane_tty}'"));
}

// The inner shell writes its own process id and then becomes the watcher through exec, so
// watch.pid names the watcher itself. The outer shell outlives it to record the exit status and
// then the terminal settings; the final sleep keeps the pane readable. The argument is unquoted,
// so it may be empty or several words.
WatcherPane::WatcherPane(const std::string& f, const std::string& runFolder, const std::string& argument, int width,
                         int height)
    : folder(f),
      pane(f + "/watch.sock",
           "sh -c " +
               Quote("sh -c " +
                     Quote("stty -g > " + Quote(f + "/watch.stty.before") + "; echo $$ > " + Quote(f + "/watch.pid") +
                           " && exec env DOOR_RUN_DIR=" + Quote(runFolder) + " " + Quote(WatchBinary()) + " " +
                           argument) +
                     "; echo $? > " + Quote(f + "/watch.exit") + "; stty -g > " + Quote(f + "/watch.stty.after") +
                     "; sleep 600"),
           width, height) {}

pid_t WatcherPane::Pid() const {
  for (int i = 0; i < 100; i++) {
    std::string text = ReadText(folder + "/watch.pid");
    if (!text.empty()) return pid_t(atoi(text.c_str()));
    SleepMs(20);
  }
  return -1;
}

int WatcherPane::WaitExit(int timeoutMs) const {
  for (long end = NowMs() + timeoutMs; NowMs() < end; SleepMs(50)) {
    std::string text = ReadText(folder + "/watch.exit");
    // The shell creates the file before echo fills it; the newline shows that the status is
    // complete.
    if (!text.empty() && text.back() == '\n') return atoi(text.c_str());
  }
  return -1;
}

std::string WatcherPane::SttyBefore() const { return ReadText(folder + "/watch.stty.before"); }
std::string WatcherPane::SttyAfter() const {
  // These settings are written after watch.exit, so they may still be missing when WaitExit
  // returns.
  for (int i = 0; i < 50 && ReadText(folder + "/watch.stty.after").empty(); i++) SleepMs(20);
  return ReadText(folder + "/watch.stty.after");
}

// The fifo must exist before the pane's cat opens it. That cat ends when the writer closes, so one
// CallerScreen takes one Show.
CallerScreen::CallerScreen(const std::string& folder) : fifo(folder + "/caller.fifo") {
  mkfifo(fifo.c_str(), 0600);
  pane = std::make_unique<TmuxPane>(folder + "/caller.sock", "stty raw -echo; cat " + Quote(fifo) + "; sleep 600",
                                    80, 25);
}

// Turns a form feed into cursor home and clear, and byte C4 into the UTF-8 line character U+2500;
// other bytes pass unchanged. The loop variable is unsigned because a signed char would never
// equal 0xC4.
void CallerScreen::Show(const std::string& received) {
  std::string shown;
  for (unsigned char c : received) {
    if (c == 0x0C) {
      shown += "\x1b[H\x1b[2J";
    } else if (c == 0xC4) {
      shown += "\xe2\x94\x80";
    } else {
      shown += char(c);
    }
  }
  std::ofstream(fifo, std::ios::binary) << shown;
}

int ConnectTo(const std::string& path) {
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for its closing NUL.
  if (path.size() >= sizeof address.sun_path) return -1;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// A closed peer gives false with errno EPIPE instead of a SIGPIPE that would end the test; a
// partial send is false too.
bool SendBytes(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// Waits out the whole time even after bytes have come, unless the peer ends. A read error such as
// ECONNRESET counts as closed, and a timeout leaves closed false.
std::string ReadFor(int fd, int timeoutMs, bool& closed) {
  std::string got;
  closed = false;
  for (long end = NowMs() + timeoutMs; !closed;) {
    long left = end - NowMs();
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) break;
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      closed = true;
    } else {
      got.append(buffer, size_t(n));
    }
  }
  return got;
}

// One type byte, a four-byte length with the high byte first (here 3), then the three bytes it
// counts, the purpose last.
std::string HelloBytes(int purpose) { return std::string{1, 0, 0, 0, 3, 0, 1, char(purpose)}; }

std::vector<std::string> TrimmedRows(const std::string& screen) {
  std::vector<std::string> rows = ScreenLines(screen);
  for (std::string& row : rows)
    while (!row.empty() && row.back() == ' ') row.pop_back();
  return rows;
}

// An empty prefix matches any socket name; with several matches the last one listed wins, and no
// match or no folder gives an empty string.
std::string SocketIn(const std::string& runFolder, const std::string& prefix) {
  std::string found;
  if (DIR* dir = opendir(runFolder.c_str())) {
    while (struct dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.rfind(prefix, 0) == 0 && name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0)
        found = runFolder + "/" + name;
    }
    closedir(dir);
  }
  return found;
}

// Keeps the permission bits without the file type; -1, which no mode can equal, tells that the
// path is gone.
int ModeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}
