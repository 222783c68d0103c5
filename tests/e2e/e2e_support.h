// Running the real door program the way a board and a sysop do: in a
// temporary folder with real configuration and drop files, with the
// caller's line on a pseudo-terminal (COMn names it), and the sysop's
// console either absent (standard output a file) or a tmux pane.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

std::string DoorBinary();
// The door program linked with the shared C library, which an LD_PRELOAD
// tool such as faketime can reach (the door itself may be wholly static).
std::string DoorSharedBinary();
std::string SourceDir();

struct TempFolder {
  std::string path;
  TempFolder();
  ~TempFolder();
  std::string File(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
};

// A nine-line configuration (CR LF ends) naming the drop file.
std::string ConfigText(const std::string& dropFilePath, const std::string& board = "Kestrel's Nest BBS",
                       const std::string& amount = "25", const std::string& lineEnd = "\r\n");

// A DOOR.SYS of 31 lines (CR LF ends) for JOHN SMITH on the port given at
// 38400 bps, with graphics "GR" or "NG" and 60 minutes left.
std::string DoorSysText(const std::string& graphics, const std::string& port = "COM1:");
// The rows of a captured screen (split at LF).
std::vector<std::string> ScreenLines(const std::string& screen);
// The lines of a text with CR LF line ends.
std::vector<std::string> CrLfLines(const std::string& text);

// The caller's end of a pseudo-terminal pair; the door opens the other end
// by the name in COMn.
struct CallerLine {
  int master = -1;
  std::string slaveName;
  std::string received;
  CallerLine();
  ~CallerLine();
  // Reads what has arrived, for up to timeoutMs or until the text contains
  // `until`; true when `until` was seen (or it is empty).
  bool ReadUntil(const std::string& until, int timeoutMs);
  // Reads until the far end is gone or timeoutMs passes.
  void ReadToEnd(int timeoutMs);
  void Send(const std::string& bytes);
  void HangUp();  // closes the caller's end: the door sees the carrier drop
};

// A door started without a terminal: standard input from the given text,
// standard output and error to files in the folder.
struct HeadlessDoor {
  pid_t pid = -1;
  std::string outPath, errPath;
  int status = -1;
  // program: the door program to run, the reminder unless given.
  HeadlessDoor(const TempFolder& folder, const std::vector<std::string>& args, const std::string& input,
               const std::vector<std::string>& env = {}, const std::string& program = DoorBinary());
  // Waits for the end, up to timeoutMs; the exit code, or -1 on a time-out
  // (the door is then killed), or 128+signal.
  int Wait(int timeoutMs);
  std::string Out() const;
  std::string Err() const;
  void Signal(int sig);
};

// The door on a tmux pane of 80 x 25 (or the size given), as the sysop sees it.
struct TmuxDoor {
  std::string socket, folder;
  // The door runs behind the command given (such as faketime), if any.
  TmuxDoor(const TempFolder& folder, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
           int width = 80, int height = 25, const std::vector<std::string>& wrapper = {},
           const std::string& program = DoorBinary());
  ~TmuxDoor();
  std::string Screen(bool withColours = false) const;  // capture-pane
  // The screen with the lines scrolled off it: after the door has ended,
  // its last screen stands there, written back onto the terminal.
  std::string ScreenAndHistory() const;
  // Polls the screen and its history until they hold text; true when they did.
  bool WaitForScreen(const std::string& text, int timeoutMs) const;
  void Keys(const std::string& tmuxKeys) const;  // send-keys (tmux key names)
  void Type(const std::string& literal) const;   // send-keys -l
  // The door's exit code once it has ended, or -1 after timeoutMs.
  int WaitExit(int timeoutMs) const;
  // stty -g of the pane's terminal before the door started and after it ended.
  std::string SttyBefore() const;
  std::string SttyAfter() const;
  pid_t DoorPid() const;
};

std::string Run(const std::string& command);  // shell command's stdout
void SleepMs(int ms);

// A parameterised test's name from the case it runs: its number and its
// text with every character that a test name cannot hold made '_' (an
// empty text is "none"), so that the summary says the case.
std::string CaseName(size_t index, const std::string& text);

// Milliseconds of the monotonic clock.
long NowMs();

// The board: forks the door in the folder with the given descriptors as
// its standard input, output and error and the inherited ones (from, to)
// at their numbers; with controllingTerminal, the pseudo-terminal given as
// standard input becomes the door's controlling terminal, as a board's is.
// A door still running when the record goes is killed.
struct BoardDoor {
  pid_t pid = -1;
  int status = -1;
  BoardDoor(const TempFolder& folder, const std::vector<std::string>& args, int in, int out, int err,
            const std::vector<std::pair<int, int>>& inherited = {}, bool controllingTerminal = false);
  ~BoardDoor();
  // The exit code (128 + the signal for a door killed by one), or -1 when
  // the door is still running after timeoutMs.
  int Wait(int timeoutMs);
};

// A board's listening socket on a free loopback port, which port names.
int Listen(int& port);
