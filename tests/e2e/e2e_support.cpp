/*
 * Starts the door program in the ways the end-to-end tests need and collects what it shows and how
 * it ends. HeadlessDoor works with plain files, TmuxDoor with a tmux pane and BoardDoor with
 * descriptors the test supplies, while CallerLine is the far end of a serial line. Files pass
 * through a TempFolder, which must outlive the door using it. Waiting is done by polling against
 * NowMs deadlines.
 */
#include "e2e_support.h"

#include <cctype>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

std::string DoorBinary() { return DOOR_BIN; }
std::string DoorSharedBinary() { return DOOR_SHARED_BIN; }
std::string SourceDir() { return DOOR_SOURCE_DIR; }

void SleepMs(int ms) {
  // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below one second.
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

long NowMs() {
  struct timespec t;
  // Monotonic, so setting the system clock does not move a deadline.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Gives the command's standard output only; its exit status is dropped, and a failed popen gives
// an empty string.
std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Makes one shell word of the text: it's becomes 'it'\''s'. The result can be quoted again, which
// the nested shells of TmuxDoor rely on.
static std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

TempFolder::TempFolder() {
  // An array and not a literal, because mkdtemp writes the chosen name into it.
  char pattern[] = "/tmp/doore2e.XXXXXX";
  path = mkdtemp(pattern);
}

TempFolder::~TempFolder() { Run("rm -rf " + Quote(path)); }

void TempFolder::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // door is started.
  std::ofstream(File(name), std::ios::binary) << bytes;
}

std::string TempFolder::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ConfigText(const std::string& dropFilePath, const std::string& board, const std::string& amount,
                       const std::string& lineEnd) {
  const std::string lines[] = {dropFilePath,       board,       "Jane",          "Sysop", amount,
                               "Thank you kindly!", "Jane Sysop", "12 Perch Lane", "Kestrel Falls, KS 66000"};
  std::string text;
  for (const auto& line : lines) text += line + lineEnd;
  return text;
}

// The reader goes by position: port is the first of the 31 lines and graphics the 20th, so a line
// added or dropped shifts those after it.
std::string DoorSysText(const std::string& graphics, const std::string& port) {
  const std::string lines[] = {port,   "38400",        "8",        "1",          "N",     "Y",        "N",
                               "Y",    "Y",            "JOHN SMITH", "Wichita, KS", "316-555-0101", "316-555-0102",
                               "SECRET", "100",        "12",       "12/01/26",   "3600",  "60",       graphics,
                               "24",   "N",            "1,2,3",    "1",          "12/31/27", "42",    "Z",
                               "3",    "4",            "120",      "9999"};
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With <=, a text ending in a newline gives a last empty line, and an empty text gives one empty
  // line.
  while (start <= screen.size()) {
    size_t end = screen.find('\n', start);
    if (end == std::string::npos) end = screen.size();
    lines.push_back(screen.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A last CR LF adds no empty line, unlike ScreenLines, and an empty text gives none. A lone LF
// stays inside its line, so wrong line ends show up in a comparison.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

CallerLine::CallerLine() {
  int slave = -1;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
    slaveName = name;
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    // Set before the door opens the line; the settings last while the master is open, though this
    // slave descriptor is closed next.
    tcsetattr(slave, TCSANOW, &raw);
    close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    // Only this test holds the caller's end: closing it must be a hang-up.
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }
}

CallerLine::~CallerLine() {
  if (master >= 0) close(master);
}

// Adds to received and searches all of it, so text from an earlier call matches at once. An empty
// until collects for the whole time and then gives true.
bool CallerLine::ReadUntil(const std::string& until, int timeoutMs) {
  long end = NowMs() + timeoutMs;
  for (;;) {
    if (!until.empty() && received.find(until) != std::string::npos) return true;
    long left = end - NowMs();
    if (left <= 0 || master < 0) return until.empty();
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0)
      received.append(buffer, size_t(n));
    else if (p.revents & POLLHUP)
      SleepMs(20);  // nobody has the line open at the moment
  }
}

// Looks for a text not expected on the line, so it reads for the full time unless the line has
// been hung up.
void CallerLine::ReadToEnd(int timeoutMs) { ReadUntil(std::string(1, '\xff') + "never-there", timeoutMs); }

void CallerLine::Send(const std::string& bytes) {
  ssize_t n = write(master, bytes.data(), bytes.size());
  (void)n;
}

void CallerLine::HangUp() {
  if (master >= 0) close(master);
  // Makes a later ReadUntil return at once and keeps the destructor from closing the number twice.
  master = -1;
}

HeadlessDoor::HeadlessDoor(const TempFolder& folder, const std::vector<std::string>& args, const std::string& input,
                           const std::vector<std::string>& env, const std::string& program) {
  outPath = folder.File("door.out");
  errPath = folder.File("door.err");
  std::string inPath = folder.File("door.in");
  // Written before the fork, so the child finds its input complete.
  folder.Write("door.in", input);
  pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal, as under a board without a screen
    int in = open(inPath.c_str(), O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(folder.path.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, so each entry needs a copy of its own.
    for (const auto& e : env) putenv(strdup(e.c_str()));
    std::vector<char*> argv;
    std::string bin = program;
    argv.push_back(bin.data());
    // execv wants writable strings; argv points into these copies, which must not change from here
    // on.
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    // Reached only when execv fails. _exit keeps the child from running the test's exit handlers
    // or writing its buffered output a second time.
    _exit(127);
  }
}

int HeadlessDoor::Wait(int timeoutMs) {
  long end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    int st;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      // A signal shows as 128 plus its number, so SIGTERM (15) gives 143.
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status;
    }
    SleepMs(20);
  }
  // A door that overruns its time is killed and reaped, so the -1 leaves no process behind.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

std::string HeadlessDoor::Out() const {
  std::ifstream in(outPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string HeadlessDoor::Err() const {
  std::ifstream in(errPath, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void HeadlessDoor::Signal(int sig) { kill(pid, sig); }

TmuxDoor::TmuxDoor(const TempFolder& f, const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int width, int height, const std::vector<std::string>& runUnder, const std::string& program) {
  folder = f.path;
  socket = f.File("tmux.sock");
  // The shell writes its own process number and then execs, so the number in door.pid carries over
  // to env and on to the program it starts. The terminal settings are saved before the door can
  // touch them.
  std::string command = "cd " + Quote(folder) + " && stty -g > stty.before && echo $$ > door.pid && exec env";
  for (const auto& e : env) command += " " + Quote(e);
  for (const auto& w : runUnder) command += " " + Quote(w);
  command += " " + Quote(program);
  for (const auto& a : args) command += " " + Quote(a);
  // The pane's shell records the exit code and the terminal settings after
  // the door, then waits so that the screen can still be read.
  // It lets Ctrl-C and Ctrl-\ typed on the pane (they reach the whole
  // foreground group) pass it by, as a board's shell would.
  std::string wrapper = "sh -c " + Quote("trap : INT QUIT; sh -c " + Quote(command) + "; echo $? > " +
                                         Quote(folder + "/door.exit") + "; stty -g > " +
                                         Quote(folder + "/stty.after") + "; sleep 600");
  // A socket in the test's folder and an empty configuration keep this server apart from the
  // user's own tmux.
  Run("tmux -S " + Quote(socket) + " -f /dev/null new-session -d -x " + std::to_string(width) + " -y " +
      std::to_string(height) + " " + Quote(wrapper));
  // The status line would take a row from the height asked for.
  Run("tmux -S " + Quote(socket) + " set-option -g status off 2>/dev/null");
}

TmuxDoor::~TmuxDoor() { Run("tmux -S " + Quote(socket) + " kill-server 2>/dev/null"); }

std::string TmuxDoor::Screen(bool withColours) const {
  return Run("tmux -S " + Quote(socket) + " capture-pane -p" + (withColours ? " -e" : "") + " 2>/dev/null");
}

std::string TmuxDoor::ScreenAndHistory() const {
  // Starts up to 100 lines back in the history, so text that has scrolled off the pane is still
  // found.
  return Run("tmux -S " + Quote(socket) + " capture-pane -p -S -100 2>/dev/null");
}

bool TmuxDoor::WaitForScreen(const std::string& text, int timeoutMs) const {
  long end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    if (ScreenAndHistory().find(text) != std::string::npos) return true;
    SleepMs(100);
  }
  return false;
}

void TmuxDoor::Keys(const std::string& tmuxKeys) const {
  // Left unquoted so that one call can send several key names, such as Up Enter; Type quotes its
  // text and sends it literally.
  Run("tmux -S " + Quote(socket) + " send-keys " + tmuxKeys);
}

void TmuxDoor::Type(const std::string& literal) const {
  Run("tmux -S " + Quote(socket) + " send-keys -l " + Quote(literal));
}

int TmuxDoor::WaitExit(int timeoutMs) const {
  long end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    std::ifstream in(folder + "/door.exit");
    int code;
    // Fails while the file is missing or still empty, as it is between the shell creating it and
    // echo writing the code.
    if (in >> code) return code;
    SleepMs(100);
  }
  return -1;
}

std::string TmuxDoor::SttyBefore() const { return Run("cat " + Quote(folder + "/stty.before")); }
std::string TmuxDoor::SttyAfter() const {
  WaitExit(5000);
  // The exit code is written before stty.after, so the second file needs a moment more.
  SleepMs(200);
  return Run("cat " + Quote(folder + "/stty.after") + " 2>/dev/null");
}

pid_t TmuxDoor::DoorPid() const {
  std::ifstream in(folder + "/door.pid");
  // Stays -1 when the file is not there yet.
  pid_t pid = -1;
  in >> pid;
  return pid;
}

// The index keeps names apart when their texts become alike: index 3 with "COM1:" gives 3_COM1_.
// Only letters, digits and underscores are left, as GoogleTest asks of parameter names.
std::string CaseName(size_t index, const std::string& text) {
  std::string name = std::to_string(index) + "_";
  std::string shown = text.empty() ? "none" : text.substr(0, 40);
  for (char c : shown) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

BoardDoor::BoardDoor(const TempFolder& folder, const std::vector<std::string>& args, int in, int out, int err,
                     const std::vector<std::pair<int, int>>& inherited, bool controllingTerminal) {
  pid = fork();
  if (pid != 0) return;
  setsid();
  // Everything first out of the way of the numbers it goes to.
  int high[3] = {fcntl(in, F_DUPFD, 100), fcntl(out, F_DUPFD, 100), fcntl(err, F_DUPFD, 100)};
  std::vector<std::pair<int, int>> moved;
  // F_DUPFD picks a free number from 100 up. Without this, an inherited descriptor that is now 1
  // would be overwritten by the dup2 onto 1 before it was moved.
  for (const auto& [from, to] : inherited) moved.push_back({fcntl(from, F_DUPFD, 100), to});
  dup2(high[0], 0);
  dup2(high[1], 1);
  dup2(high[2], 2);
  for (const auto& [from, to] : moved) dup2(from, to);
  // Needs the new session from setsid and the terminal already on descriptor 0, so it cannot come
  // earlier.
  if (controllingTerminal) ioctl(0, TIOCSCTTY, 0);
  if (chdir(folder.path.c_str()) != 0) _exit(127);
  std::vector<char*> argv;
  std::string bin = DoorBinary();
  argv.push_back(bin.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

BoardDoor::~BoardDoor() {
  // Once Wait has stored a status the process is reaped and its number may belong to another. The
  // pid check matters too: kill with -1 would signal every process the user may reach.
  if (status < 0 && pid > 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// A timeout leaves the door running, unlike HeadlessDoor::Wait, so a test can wait again; the
// destructor ends it if need be.
int BoardDoor::Wait(int timeoutMs) {
  long end = NowMs() + timeoutMs;
  while (NowMs() < end) {
    int st;
    if (waitpid(pid, &st, WNOHANG) == pid) {
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status;
    }
    SleepMs(20);
  }
  return -1;
}

int Listen(int& port) {
  // Close-on-exec, so a door started later does not hold the listening socket.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is still 0 here, so the system picks a free one; getsockname then reads it back for
  // the caller, who also has to close the socket.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 4);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}
