// The watch view. The door's Screen messages are written into this
// program's own video memory, which the console (platform/console.cpp)
// draws exactly as it draws the door's local screen: code page 437 as
// Unicode, the PC colours, blink, the cursor, the 80 x 25 screen in the
// top-left corner of a larger terminal. The keyboard is the console's
// too, so terminal keys become the same DOS keys. The socket is served
// from the console's wait (wait.h), so a watcher that waits uses no
// processor time.
#include "watch_view.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/video.h"
#include "platform/wait.h"

namespace {
const std::string LeaveKey = "\x1d";                  // Ctrl-], as telnet has it
const std::string ShellKey = std::string{'\0', 63};  // F5
constexpr int NoticeMs = 4000;

int doorFd = -1;
WatchReader reader;
bool doorEnded = false;
std::string doorProblem;
// What the door's screen holds; the notice is drawn over a copy.
uint8_t doorCells[WatchScreenCellBytes];
std::string notice;
int64_t noticeUntilMs = 0;

// The door's screen into video memory; a notice goes over row 25 when the
// terminal has no row below the screen.
void ShowScreen() {
  memcpy(VideoMemory(), doorCells, WatchScreenCellBytes);
  if (!notice.empty() && LINES <= VideoRows) {
    uint8_t* row = VideoMemory() + (VideoRows - 1) * VideoColumns * 2;
    for (int column = 0; column < VideoColumns; column++) {
      row[2 * column] = column < int(notice.size()) ? uint8_t(notice[column]) : ' ';
      row[2 * column + 1] = 0x70;
    }
  }
  VideoChanged();
}

// The notice on the terminal's own last line, below the door's screen.
void DrawNoticeBelow() {
  if (LINES <= VideoRows) return;
  move(LINES - 1, 0);
  clrtoeol();
  if (!notice.empty()) mvaddnstr(LINES - 1, 0, notice.c_str(), COLS);
  refresh();
}

void SetNotice(const std::string& text) {
  notice = text;
  noticeUntilMs = text.empty() ? 0 : ClockMonotonicMs() + NoticeMs;
  ShowScreen();
  ConsoleRefresh();
  DrawNoticeBelow();
}

void TakeMessages() {
  uint8_t type = 0;
  std::string payload;
  WatchRead result;
  bool changed = false;
  while ((result = WatchReaderNext(reader, type, payload)) == WatchRead::Message) {
    WatchScreenMessage screen;
    if (type != WatchScreen || !WatchDecodeScreen(payload, screen)) continue;
    memcpy(doorCells, screen.cells, WatchScreenCellBytes);
    VideoSetCursor(0, screen.cursorRow, screen.cursorColumn);
    VideoShowCursor(screen.cursorShown);
    changed = true;
  }
  if (result == WatchRead::Bad) {
    doorProblem = reader.problem;
    doorEnded = true;
  }
  if (changed) ShowScreen();
}

int Prepare(struct pollfd* fds, int room, int& timeoutMs) {
  if (doorFd < 0 || room < 1) return 0;
  fds[0] = {doorFd, POLLIN, 0};
  if (noticeUntilMs > 0) {
    int64_t left = noticeUntilMs - ClockMonotonicMs();
    if (timeoutMs < 0 || left < timeoutMs) timeoutMs = int(left < 0 ? 0 : left);
  }
  return 1;
}

void Handle(const struct pollfd* fds, int count) {
  if (noticeUntilMs > 0 && ClockMonotonicMs() >= noticeUntilMs) SetNotice("");
  if (count < 1 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
  for (int reads = 0; reads < 64 && !doorEnded; reads++) {
    char buffer[8192];
    ssize_t n = read(doorFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) {
      doorEnded = true;
      break;
    }
    WatchReaderFeed(reader, std::string_view(buffer, size_t(n)));
    TakeMessages();
  }
}

const WaitService service = {Prepare, Handle};

void SendKey(const std::string& key) {
  std::string message = WatchEncodeKey(key);
  // A door that does not read its socket loses the key, as a full
  // keyboard buffer would; the watcher does not wait for it.
  ssize_t ignored = send(doorFd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)ignored;
}

void CloseDoorSocket() {
  if (doorFd >= 0) close(doorFd);
  doorFd = -1;
}
}  // namespace

int WatchDoor(const DoorSocket& door) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    fprintf(stderr, "door-watch: watching needs a terminal.\n");
    return 1;
  }
  WatchWelcomeMessage welcome;
  std::string problem;
  doorFd = DoorConnect(door.path, WatchPurposeWatch, 2000, reader, welcome, problem);
  if (doorFd < 0) {
    fprintf(stderr, "door-watch: %s: %s.\n", door.name.c_str(), problem.c_str());
    return 1;
  }
  std::string node = welcome.node > 0 ? std::to_string(welcome.node) : door.name;
  int flags = fcntl(doorFd, F_GETFL);
  fcntl(doorFd, F_SETFL, flags | O_NONBLOCK);
  AtProgramEnd(CloseDoorSocket);

  SignalsInstall();
  memcpy(doorCells, VideoMemory(), WatchScreenCellBytes);
  ConsoleStart();
  WaitAddService(&service);
  TakeMessages();  // a screen that came with the greeting
  bool left = false;
  while (!doorEnded && !left && !CallOverSignalled()) {
    WaitForEvent(60000);
    DrawNoticeBelow();
    for (std::string key = ConsoleReadKey(); !key.empty() && !left; key = ConsoleReadKey()) {
      if (key == LeaveKey) {
        left = true;
      } else if (key == ShellKey) {
        SetNotice("F5 (the shell to DOS) works only at the door's own keyboard.");
      } else {
        SendKey(key);
      }
    }
    // The sysop's terminal hung up: nothing more can be typed or seen.
    if (ConsoleKeyboardFd() < 0) left = true;
  }
  WaitRemoveService(&service);
  CloseDoorSocket();
  ConsoleStop();
  if (doorEnded) {
    if (!doorProblem.empty()) {
      fprintf(stderr, "door-watch: the door's messages are broken: %s.\n", doorProblem.c_str());
      return 1;
    }
    printf("Node %s has ended.\n", node.c_str());
  }
  return 0;
}
