// The sysop's console: video memory page 0 drawn with ncursesw on the
// terminal that standard output is, with the terminal put back exactly at
// every end of the program, on a crash, around the shell and across
// Ctrl-Z. The keyboard is in console_keyboard.cpp, the plain output and
// line input in console_plain.cpp.
#include "platform/console.h"

#include <curses.h>
#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console_state.h"
#include "platform/process.h"
#include "platform/video.h"

ConsoleStateRecord ConsoleState;

namespace {
SCREEN* terminalScreen = nullptr;
// What the terminal shows: page 0 as last drawn, and the cursor.
uint8_t shown[VideoColumns * VideoRows * 2];
bool shownValid = false;
int shownCursor = -2;  // curs_set state last given
int shownLines = 0, shownColumns = 0;
int64_t lastDrawMs = 0;
bool drawPending = false;
// Redraws while output runs are this far apart at least.
constexpr int RedrawIntervalMs = 20;

std::atomic<bool> resized{false};

// The colour set the terminal allows: 16 foregrounds on 8 backgrounds as
// colour pairs, 8 on 8 with bold for bright, or none (bold and reverse).
enum class ColourSet { Sixteen, Eight, None };
ColourSet colourSet = ColourSet::None;
const short PcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// For a crash: the terminal modes before the start, and the terminal's
// strings that end the attributes, show the cursor and leave the
// alternate screen, written from the signal handler.
struct termios originalModes;
char crashRestore[128];
size_t crashRestoreLength = 0;
const int crashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int CrashSignalCount = sizeof crashSignals / sizeof crashSignals[0];
struct sigaction previousCrashActions[CrashSignalCount];
struct sigaction previousWinch;

void OnResize(int) { resized = true; }

void OnCrash(int signal) {
  if (ConsoleState.active && !ConsoleState.suspended) {
    tcsetattr(STDOUT_FILENO, TCSANOW, &originalModes);
    ssize_t ignored = write(STDOUT_FILENO, crashRestore, crashRestoreLength);
    (void)ignored;
  }
  for (int i = 0; i < CrashSignalCount; i++)
    if (crashSignals[i] == signal) sigaction(signal, &previousCrashActions[i], nullptr);
  // A fault happens again when the instruction is retried, now with the
  // old handler; the others are raised again.
  if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL) raise(signal);
}

void AddCrashString(const char* capability) {
  char* value = tigetstr(const_cast<char*>(capability));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return;
  size_t length = strlen(value);
  if (crashRestoreLength + length >= sizeof crashRestore) return;
  memcpy(crashRestore + crashRestoreLength, value, length);
  crashRestoreLength += length;
}

void InstallCrashHandlers() {
  crashRestoreLength = 0;
  AddCrashString("sgr0");
  AddCrashString("cnorm");
  AddCrashString("rmcup");
  struct sigaction action = {};
  action.sa_handler = OnCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  for (int i = 0; i < CrashSignalCount; i++) sigaction(crashSignals[i], &action, &previousCrashActions[i]);
}

void RemoveCrashHandlers() {
  for (int i = 0; i < CrashSignalCount; i++) sigaction(crashSignals[i], &previousCrashActions[i], nullptr);
}

void SetUpColours() {
  colourSet = ColourSet::None;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    colourSet = ColourSet::Sixteen;
    for (int foreground = 0; foreground < 16; foreground++)
      for (int background = 0; background < 8; background++)
        init_pair(short(1 + foreground * 8 + background),
                  short(PcToCurses[foreground & 7] + (foreground & 8 ? 8 : 0)), PcToCurses[background]);
  } else if (COLOR_PAIRS >= 64) {
    // Pair 0 is the terminal's own; black on black (which shows nothing)
    // is drawn as a blank in white on black instead.
    colourSet = ColourSet::Eight;
    for (int foreground = 0; foreground < 8; foreground++)
      for (int background = 0; background < 8; background++)
        if (foreground * 8 + background != 0)
          init_pair(short(foreground * 8 + background), PcToCurses[foreground], PcToCurses[background]);
  }
}

// One cell of video memory as ncurses draws it.
void CellToCurses(uint8_t character, uint8_t attribute, cchar_t& cell) {
  int foreground = attribute & 0x0F, background = (attribute >> 4) & 0x07;
  attr_t attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  wchar_t text[2] = {wchar_t(character ? Cp437ToUnicode(character) : U' '), 0};
  if (colourSet == ColourSet::Sixteen) {
    pair = short(1 + foreground * 8 + background);
  } else if (colourSet == ColourSet::Eight) {
    if (foreground & 8) attributes |= A_BOLD;
    pair = short((foreground & 7) * 8 + background);
    if (pair == 0) {
      pair = 7 * 8;
      text[0] = L' ';
    }
  } else {
    if (foreground & 8) attributes |= A_BOLD;
    if (background != 0) attributes |= A_REVERSE;
    if ((foreground & 7) == background) text[0] = L' ';
  }
  setcchar(&cell, text, attributes, pair, nullptr);
}

void TakeNewSize() {
  if (!resized.exchange(false)) return;
  struct winsize size;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
}

// A terminal smaller than the door's 80 x 25 screen loses rows or columns
// (the second status line first). The door says so on the terminal's last
// row, once for each size it finds, in light red, and runs on; the door's
// own output on that row (a cell that is not blank) draws over it again.
bool noticeShown = false;

bool BlankCells(const uint8_t* cells, int count) {
  for (int i = 0; i < count; i++)
    if ((cells[2 * i] != ' ' && cells[2 * i] != 0) || (cells[2 * i + 1] & 0x70) != 0) return false;
  return true;
}

void SmallTerminalNotice() {
  noticeShown = false;
  if (LINES >= VideoRows && COLS >= VideoColumns) return;
  noticeShown = true;
  std::string notice = "terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) + "; the door needs " +
                       std::to_string(VideoColumns) + "x" + std::to_string(VideoRows);
  for (int column = 0; column < COLS && column < int(notice.size()); column++) {
    cchar_t cell;
    CellToCurses(uint8_t(notice[size_t(column)]), 0x0C, cell);
    mvadd_wch(LINES - 1, column, &cell);
  }
}

void Draw() {
  TakeNewSize();
  bool newSize = LINES != shownLines || COLS != shownColumns;
  if (newSize) {
    // A new size: everything is drawn again, and what lies beyond the 80
    // x 25 screen is blank.
    shownLines = LINES;
    shownColumns = COLS;
    shownValid = false;
    erase();
  }
  const uint8_t* page = VideoMemory();
  int rows = LINES < VideoRows ? LINES : VideoRows;
  int columns = COLS < VideoColumns ? COLS : VideoColumns;
  for (int row = 0; row < rows; row++) {
    if (noticeShown && !newSize && row == LINES - 1) {
      if (BlankCells(page + 2 * row * VideoColumns, columns)) continue;  // the notice stays
      noticeShown = false;
      shownValid = false;  // the whole row is drawn over it
    }
    for (int column = 0; column < columns; column++) {
      int at = 2 * (row * VideoColumns + column);
      if (shownValid && shown[at] == page[at] && shown[at + 1] == page[at + 1]) continue;
      cchar_t cell;
      CellToCurses(page[at], page[at + 1], cell);
      mvadd_wch(row, column, &cell);
    }
  }
  memcpy(shown, page, sizeof shown);
  shownValid = true;
  if (newSize) SmallTerminalNotice();

  int cursorPage = 0, cursorRow = 0, cursorColumn = 0;
  VideoGetCursor(cursorPage, cursorRow, cursorColumn);
  bool visible = VideoCursorVisible() && cursorPage == 0 && cursorRow >= 0 && cursorRow < rows &&
                 cursorColumn >= 0 && cursorColumn < columns;
  if (visible) move(cursorRow, cursorColumn);
  if (int(visible) != shownCursor) {
    curs_set(visible ? 1 : 0);
    shownCursor = visible;
  }
  refresh();
  lastDrawMs = ClockMonotonicMs();
  drawPending = false;
}
}  // namespace

void ConsoleStart() {
  if (ConsoleState.active) return;
  AtProgramEnd(ConsoleStop);
  if (!isatty(STDOUT_FILENO)) return;
  tcgetattr(STDOUT_FILENO, &originalModes);
  setlocale(LC_CTYPE, "");

  // ncurses puts handlers of its own on signals that have none: its
  // SIGINT and SIGTERM handlers would end the program at once, past the
  // door's own ending, so they are kept away; the resize is ours.
  struct sigaction ignore = {}, oldInt, oldTerm, resize = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, nullptr, &oldInt);
  sigaction(SIGTERM, nullptr, &oldTerm);
  if (oldInt.sa_handler == SIG_DFL) sigaction(SIGINT, &ignore, nullptr);
  if (oldTerm.sa_handler == SIG_DFL) sigaction(SIGTERM, &ignore, nullptr);
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, &previousWinch);

  terminalScreen = newterm(nullptr, stdout, stdin);

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (terminalScreen == nullptr) {
    sigaction(SIGWINCH, &previousWinch, nullptr);
    return;
  }
  set_term(terminalScreen);
  cbreak();  // keeps Ctrl-C a signal: the sysop may end the call with it
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);  // the key sequences are decoded by our own table
  typeahead(-1);          // and ncurses never reads the keyboard
  // Ctrl-S and Ctrl-Q are keys here, not flow control of the screen.
  struct termios modes;
  if (tcgetattr(STDOUT_FILENO, &modes) == 0) {
    modes.c_iflag &= tcflag_t(~(IXON | IXOFF));
    tcsetattr(STDOUT_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();
  SetUpColours();
  InstallCrashHandlers();

  ConsoleState.active = true;
  ConsoleState.suspended = false;
  ConsoleState.keyboard = isatty(STDIN_FILENO) ? STDIN_FILENO : -1;
  ConsoleState.keyboardGone = false;
  ConsoleKeyboardForget();
  shownValid = false;
  shownCursor = -2;
  shownLines = shownColumns = 0;
  Draw();
}

bool ConsoleActive() { return ConsoleState.active; }

bool ConsoleHasTerminal() { return isatty(STDOUT_FILENO) != 0; }

void ConsoleRefresh() {
  if (ConsoleTerminalOn()) Draw();
}

void ConsoleRefreshSoon() {
  if (!ConsoleTerminalOn()) return;
  drawPending = true;
  if (ClockMonotonicMs() - lastDrawMs >= RedrawIntervalMs) Draw();
}

void ConsoleStop() {
  if (!ConsoleState.active) return;
  if (!ConsoleState.suspended) {
    if (drawPending) Draw();
    curs_set(1);
    endwin();
  }
  delscreen(terminalScreen);
  terminalScreen = nullptr;
  RemoveCrashHandlers();
  sigaction(SIGWINCH, &previousWinch, nullptr);
  // The modes exactly as they were, whatever ncurses kept.
  tcsetattr(STDOUT_FILENO, TCSADRAIN, &originalModes);
  fflush(stdout);
  ConsoleWriteFinalScreen();
  ConsoleState = ConsoleStateRecord{};
}

void ConsoleBell() {
  if (ConsoleTerminalOn()) beep();
}

void ConsoleSuspend() {
  if (!ConsoleTerminalOn()) return;
  if (drawPending) Draw();
  curs_set(1);
  endwin();
  fflush(stdout);
  ConsoleState.suspended = true;
}

void ConsoleResume() {
  if (!ConsoleState.active || !ConsoleState.suspended) return;
  ConsoleState.suspended = false;
  reset_prog_mode();
  // The shell may have left anything on the screen and changed its size.
  resized = true;
  clearok(curscr, TRUE);
  shownValid = false;
  shownCursor = -2;
  ConsoleKeyboardForget();
  Draw();
}
