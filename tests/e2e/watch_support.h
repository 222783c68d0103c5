// The sysop's watcher on a tmux pane, and a caller whose terminal is a tmux
// pane too (the door's COM1 is the pane's terminal), so that both screens
// can be captured and compared; and raw clients of a door's socket.
#pragma once
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

std::string WatchBinary();

// The e2e support's DOOR.SYS (graphics, CR LF) with the node on line 4.
std::string DoorSysOnNode(int node);

// A tmux server of its own with one pane running a shell command.
struct TmuxPane {
  std::string socket;
  TmuxPane(const std::string& socketPath, const std::string& command, int width, int height);
  ~TmuxPane();
  std::string Screen() const;  // capture-pane, rows split at LF
  std::string Row(int row) const;  // 1-based, trailing blanks removed
  bool WaitFor(const std::string& text, int timeoutMs) const;
  bool WaitForRow(int row, const std::string& text, int timeoutMs) const;  // the row holds the text
  void Keys(const std::string& tmuxKeys) const;
  void Type(const std::string& literal) const;
  std::string Tty() const;  // the pane's terminal device
};

// door-watch with the arguments given, on its own pane of 80 x 25 (or as
// given); the run folder is named by DOOR_RUN_DIR.
struct WatcherPane {
  std::string folder;
  TmuxPane pane;
  WatcherPane(const std::string& folder, const std::string& runFolder, const std::string& argument,
              int width = 80, int height = 25);
  pid_t Pid() const;                 // door-watch's process
  int WaitExit(int timeoutMs) const;  // its exit code, or -1
  std::string SttyBefore() const;
  std::string SttyAfter() const;
};

// The caller's screen: what the caller received, shown on a pane as a
// caller's ANSI terminal shows it (a form feed clears the screen; code
// page 437's C4h, the reminder's one such character, is a line).
struct CallerScreen {
  std::string fifo;
  std::unique_ptr<TmuxPane> pane;
  explicit CallerScreen(const std::string& folder);
  void Show(const std::string& received);
};

// A raw client of a door's socket. Connect gives -1 when refused.
int ConnectTo(const std::string& path);
bool SendBytes(int fd, const std::string& bytes);
// Reads what comes for up to timeoutMs; closed is set when the door closed
// the connection.
std::string ReadFor(int fd, int timeoutMs, bool& closed);
// A Hello of the given purpose (1 describe, 2 watch) as the door reads it.
std::string HelloBytes(int purpose);

// The rows of a screen capture without their trailing blanks.
std::vector<std::string> TrimmedRows(const std::string& screen);
// The path of the one socket in the folder whose name begins so, or "".
std::string SocketIn(const std::string& runFolder, const std::string& prefix);
long MonotonicMs();
// stat's mode bits (permissions only) of a path, or -1.
int ModeOf(const std::string& path);
