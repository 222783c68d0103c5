// The console on a real terminal: a child process runs it on a
// pseudo-terminal while the test plays the sysop's terminal on the other
// side, typing keys when the child asks for them and reading what the
// child draws. The child reports its findings on a pipe.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <curses.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/shell.h"
#include "platform/video.h"
#include "platform/wait.h"

namespace {
int reportFd = -1;
std::string failures;

void Say(const std::string& line) {
  std::string text = line + "\n";
  ssize_t ignored = write(reportFd, text.data(), text.size());
  (void)ignored;
}

void Check(bool ok, const std::string& what) {
  if (!ok) failures += what + "; ";
}

int64_t NowMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Asks the terminal side for the next keys and waits for one key.
std::string NextKey(const std::string& step) {
  Say(step);
  int64_t giveUp = NowMs() + 5000;
  while (NowMs() < giveUp) {
    std::string key = ConsoleReadKey();
    if (!key.empty()) return key;
    WaitForEvent(100);
  }
  return "(no key)";
}

bool SameModes(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string Cells(int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; i++) text += char(VideoMemory()[2 * (row * VideoColumns + column + i)]);
  return text;
}

// What the terminal side does when the child says a step's name.
struct Step {
  std::string name;
  std::string type;   // bytes typed on the terminal
  int rows = 0, columns = 0;  // a new terminal size, when not 0
  bool hangUp = false;        // then the terminal side closes its end
};

const char* const NoTerminal = "no pseudo-terminal on this machine";

struct TerminalRun {
  std::string output;  // everything the child wrote to the terminal
  std::string report;  // the child's last line
  int status = 0;
  struct termios modesAfter;
};

// Runs child() on a new pseudo-terminal of 25 x 80, answering its steps.
TerminalRun RunOnTerminal(void (*child)(), const std::vector<Step>& steps, bool stopAndContinue = false) {
  TerminalRun run;
  int reportPipe[2];
  if (pipe(reportPipe) != 0) return run;
  struct winsize size = {25, 80, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    close(reportPipe[0]);
    close(reportPipe[1]);
    run.report = NoTerminal;
    return run;
  }
  if (pid == 0) {
    close(reportPipe[0]);
    reportFd = reportPipe[1];
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    child();
    Say("result " + (failures.empty() ? std::string("OK") : failures));
    _exit(0);
  }
  close(reportPipe[1]);
  std::string lines;
  bool reportOpen = true;
  int64_t giveUp = NowMs() + 20000;
  while (NowMs() < giveUp) {
    struct pollfd fds[2] = {{master, POLLIN, 0}, {reportPipe[0], POLLIN, 0}};
    int count = poll(fds, reportOpen ? 2 : 1, 100);
    char buffer[4096];
    if (count > 0 && (fds[0].revents & POLLIN)) {
      ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) run.output.append(buffer, size_t(got));
    }
    if (reportOpen && count > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
      ssize_t got = read(reportPipe[0], buffer, sizeof buffer);
      if (got <= 0) {
        reportOpen = false;
      } else {
        lines.append(buffer, size_t(got));
        size_t end;
        while ((end = lines.find('\n')) != std::string::npos) {
          std::string line = lines.substr(0, end);
          lines.erase(0, end + 1);
          if (line.rfind("result ", 0) == 0) run.report = line.substr(7);
          for (const Step& step : steps) {
            if (step.name != line) continue;
            if (step.rows) {
              struct winsize newSize = {uint16_t(step.rows), uint16_t(step.columns), 0, 0};
              ioctl(master, TIOCSWINSZ, &newSize);
            }
            if (!step.type.empty()) {
              ssize_t ignored = write(master, step.type.data(), step.type.size());
              (void)ignored;
            }
            if (step.hangUp && master >= 0) {
              close(master);
              master = -1;  // poll() passes over it from now on
            }
          }
        }
      }
    }
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG | (stopAndContinue ? WUNTRACED : 0));
    if (done == pid && WIFSTOPPED(status)) {
      // The child stopped itself: the terminal must be as it was meanwhile.
      tcgetattr(master, &run.modesAfter);
      run.report += (run.modesAfter.c_lflag & ICANON) ? "" : "stopped with the console's modes; ";
      kill(pid, SIGCONT);
      continue;
    }
    if (done == pid) {
      run.status = status;
      // Whatever is still in the terminal's buffer and on the pipe.
      ssize_t got;
      fcntl(master, F_SETFL, O_NONBLOCK);
      while ((got = read(master, buffer, sizeof buffer)) > 0) run.output.append(buffer, size_t(got));
      while (reportOpen && (got = read(reportPipe[0], buffer, sizeof buffer)) > 0) lines.append(buffer, size_t(got));
      size_t at = lines.rfind("result ");
      if (at != std::string::npos) run.report = lines.substr(at + 7, lines.find('\n', at) - at - 7);
      if (master >= 0) {
        tcgetattr(master, &run.modesAfter);
        close(master);
      }
      close(reportPipe[0]);
      return run;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (master >= 0) close(master);
  close(reportPipe[0]);
  run.report += "the child did not finish";
  return run;
}

void DrawTypeAndStop() {
  struct termios before, after;
  tcgetattr(STDOUT_FILENO, &before);
  VideoReset();
  Check(ConsoleHasTerminal(), "standard output not taken for a terminal");
  ConsoleStart();
  ConsoleStart();  // a second start changes nothing
  Check(ConsoleActive(), "console not active on a terminal");
  uint8_t* memory = VideoMemory();
  memory[0] = 0xC4;
  memory[1] = 0x1E;
  memory[2] = 'X';
  memory[3] = 0x8C;  // blinking light red
  ConsolePlainWrite("\r\n", 7);
  ConsolePlainWrite("Hello sysop\r\n", 12);
  Check(Cells(1, 0, 11) == "Hello sysop", "plain write not in video memory");
  Check(memory[2 * 80 + 1] == 0x0C, "plain write colour");
  int page = 0, row = 0, column = 0;
  VideoGetCursor(page, row, column);
  Check(row == 2 && column == 0, "cursor after the plain write");
  ConsoleRefresh();

  Check(NextKey("F1") == std::string("\0\x3b", 2), "F1");
  Check(NextKey("ESC") == "\x1b", "a lone Esc");
  Check(NextKey("ALT-X") == std::string("\0\x2d", 2), "Alt-X");
  Check(NextKey("E-ACUTE") == "\x82", "e acute");
  Check(NextKey("F10-SPLIT") == std::string("\0\x44", 2), "F10 in two pieces");

  Say("LINE");
  std::string line;
  Check(ConsolePlainReadLine(line) && line == "ac", "line with Backspace: " + line);
  Check(Cells(2, 0, 3) == "ac ", "echo of the line: " + Cells(2, 0, 3));

  VideoShowCursor(false);
  ConsoleRefresh();
  ConsoleStop();
  Check(!ConsoleActive(), "console still active after stop");
  tcgetattr(STDOUT_FILENO, &after);
  Check(SameModes(before, after), "terminal modes not put back");
  ConsoleStop();  // a second stop changes nothing
}

TEST(ConsoleOnATerminal, DrawsReadsKeysAndPutsTheTerminalBack) {
  std::vector<Step> steps = {
      {"F1", "\x1bOP"},
      {"ESC", "\x1b"},
      {"ALT-X", "\x1bx"},
      {"E-ACUTE", "\xc3\xa9"},
      {"F10-SPLIT", "\x1b[21"},  // the rest comes with the next step
      {"F10-SPLIT", "~"},
      {"LINE", "ab\x7f" "c\r"},
  };
  TerminalRun run = RunOnTerminal(DrawTypeAndStop, steps);
  if (run.report == NoTerminal) GTEST_SKIP() << NoTerminal;
  EXPECT_EQ(run.report, "OK");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  EXPECT_NE(run.output.find("\xe2\x94\x80"), std::string::npos) << "C4h drawn as U+2500";
  EXPECT_NE(run.output.find("Hello sysop"), std::string::npos);
  if (getenv("SHOW_TERMINAL_OUTPUT")) fprintf(stderr, "%s", run.output.c_str());
  bool blink = run.output.find("\x1b[5m") != std::string::npos || run.output.find(";5m") != std::string::npos;
  EXPECT_TRUE(blink) << "blink";
  EXPECT_NE(run.output.find("\x1b[?1049h"), std::string::npos) << "alternate screen taken";
  EXPECT_NE(run.output.rfind("\x1b[?1049l"), std::string::npos) << "alternate screen left";
  size_t hidden = run.output.rfind("\x1b[?25l"), shown = run.output.rfind("\x1b[?25h");
  ASSERT_NE(hidden, std::string::npos) << "cursor hidden while the door ran";
  EXPECT_TRUE(shown != std::string::npos && shown > hidden) << "cursor shown at the end";
}

void CrashWithTheConsoleOn() {
  ConsoleStart();
  ConsolePlainWrite("about to fail\r\n", 7);
  ConsoleRefresh();
  Say("result OK");
  abort();
}

TEST(ConsoleOnATerminal, ACrashPutsTheTerminalBack) {
  TerminalRun run = RunOnTerminal(CrashWithTheConsoleOn, {});
  if (run.report == NoTerminal) GTEST_SKIP() << NoTerminal;
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT);
  EXPECT_TRUE(run.modesAfter.c_lflag & ICANON) << "line mode back";
  EXPECT_TRUE(run.modesAfter.c_lflag & ECHO) << "echo back";
  EXPECT_NE(run.output.rfind("\x1b[?1049l"), std::string::npos) << "alternate screen left";
  EXPECT_NE(run.output.rfind("\x1b[?25h"), std::string::npos) << "cursor shown";
}

// The terminal hangs up while the local log-on waits for its answer (and
// the door is not told by a SIGHUP): the answer has ended, it is not
// waited for for ever.
void HangUpWhileALineIsRead() {
  signal(SIGHUP, SIG_IGN);
  ConsoleStart();
  Say("HANG-UP");
  std::string line;
  Check(!ConsolePlainReadLine(line), "a line read from a terminal that hung up: " + line);
  ConsoleStop();
}

TEST(ConsoleOnATerminal, AHangUpEndsTheLineBeingTyped) {
  Step hangUp;
  hangUp.name = "HANG-UP";
  hangUp.hangUp = true;
  TerminalRun run = RunOnTerminal(HangUpWhileALineIsRead, {hangUp});
  if (run.report == NoTerminal) GTEST_SKIP() << NoTerminal;
  EXPECT_EQ(run.report, "OK");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
}

void StopContinueAndResize() {
  ConsoleStart();
  ConsolePlainWrite("before the stop\r\n", 7);
  ConsoleRefresh();
  raise(SIGTSTP);  // as Ctrl-Z would
  struct termios modes;
  tcgetattr(STDOUT_FILENO, &modes);
  Check(!(modes.c_lflag & ICANON) && !(modes.c_lflag & ECHO), "console modes not back after SIGCONT");
  Say("RESIZE");
  int64_t giveUp = NowMs() + 5000;
  while (NowMs() < giveUp && LINES != 30) {
    WaitForEvent(50);
    ConsoleRefresh();
  }
  Check(LINES == 30 && COLS == 100, "new size not taken: " + std::to_string(LINES) + "x" + std::to_string(COLS));
  ConsoleStop();
}

TEST(ConsoleOnATerminal, StopContinueAndResizeLeaveTheTerminalWorking) {
  TerminalRun run = RunOnTerminal(StopContinueAndResize, {{"RESIZE", "", 30, 100}}, true);
  if (run.report == NoTerminal) GTEST_SKIP() << NoTerminal;
  EXPECT_EQ(run.report, "OK");
  EXPECT_TRUE(WIFEXITED(run.status));
  EXPECT_TRUE(run.modesAfter.c_lflag & ICANON);
}
// The shell to DOS from a running console: the shell finds the terminal
// as it was before the door, and the door gets it back afterwards.
void ShellFromTheConsole() {
  struct termios before, during;
  tcgetattr(STDOUT_FILENO, &before);
  ConsoleStart();
  ConsolePlainWrite("door screen\r\n", 7);
  ConsoleRefresh();
  char folder[] = "/tmp/consoleshell.XXXXXX";
  Check(mkdtemp(folder) != nullptr, "temporary folder");
  std::string script = std::string(folder) + "/shell.sh", modes = std::string(folder) + "/modes";
  FILE* file = fopen(script.c_str(), "w");
  fprintf(file, "#!/bin/sh\nstty -g > %s\necho in the shell\n", modes.c_str());
  fclose(file);
  chmod(script.c_str(), 0700);
  setenv("SHELL", script.c_str(), 1);
  Check(RunSysopShell(), "shell did not run");
  Check(ConsoleActive(), "console not active after the shell");
  tcgetattr(STDOUT_FILENO, &during);
  Check(!(during.c_lflag & ICANON), "console modes not back after the shell");
  ConsoleStop();
  // What stty saw, and what the terminal's modes were before the door, as
  // stty writes them.
  FILE* seen = fopen(modes.c_str(), "r");
  char line[512] = "";
  if (seen) {
    if (!fgets(line, sizeof line, seen)) line[0] = 0;
    fclose(seen);
  }
  char expected[512];
  snprintf(expected, sizeof expected, "%x:%x:%x:%x", unsigned(before.c_iflag), unsigned(before.c_oflag),
           unsigned(before.c_cflag), unsigned(before.c_lflag));
  Check(std::string(line).rfind(expected, 0) == 0, std::string("shell saw other modes: ") + line + " not " + expected);
  std::string command = std::string("rm -rf ") + folder;
  Check(system(command.c_str()) == 0, "clean up");
}

TEST(ConsoleOnATerminal, TheShellGetsTheTerminalAsItWas) {
  TerminalRun run = RunOnTerminal(ShellFromTheConsole, {});
  if (run.report == NoTerminal) GTEST_SKIP() << NoTerminal;
  EXPECT_EQ(run.report, "OK");
  size_t shell = run.output.find("in the shell");
  ASSERT_NE(shell, std::string::npos);
  size_t left = run.output.rfind("\x1b[?1049l", shell), back = run.output.find("\x1b[?1049h", shell);
  EXPECT_NE(left, std::string::npos) << "alternate screen left before the shell";
  EXPECT_NE(back, std::string::npos) << "alternate screen taken again after it";
}
}  // namespace
