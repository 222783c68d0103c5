// The local log-on: with LOCAL on the command line the sysop answers two
// questions at the local console and the caller record gets fixed values
// for everything else. No port is opened, no drop file is written.
#include "doorlib/core/local_logon.h"

#include <cstring>

#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/video.h"

namespace {
std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string WithoutOuterBlanks(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return std::string();
  size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

// The end of a plain console line: on the local screen the teletype needs
// CR and LF; standard output, when the console does not run, takes LF.
std::string PlainLine(const std::string& text) { return text + (ConsoleActive() ? "\r\n" : "\n"); }

// One answer as BASIC's INPUT takes it into a single string: blanks around
// it dropped; an answer in double quotes taken without them; a comma
// outside quotes (which would start a second answer), or text after the
// closing quote, refused. False when the answer is refused.
bool TakeAnswer(const std::string& typed, std::string& answer) {
  std::string text = WithoutOuterBlanks(typed);
  if (!text.empty() && text[0] == '"') {
    size_t close = text.find('"', 1);
    if (close == std::string::npos) {
      answer = text.substr(1);
      return true;
    }
    answer = text.substr(1, close - 1);
    return WithoutOuterBlanks(text.substr(close + 1)).empty();
  }
  if (text.find(',') != std::string::npos) return false;
  answer = text;
  return true;
}

// Asks until an answer is taken. When standard input ends before an answer
// comes (a board started the door headless with nothing to read), the
// question can never be answered: the door says so and ends, as its other
// start-up failures do, instead of asking for ever.
std::string Ask(const std::string& question, int colour) {
  for (;;) {
    ConsolePlainWrite(question + "? ", colour);
    std::string typed;
    if (!ConsolePlainReadLine(typed)) {
      ConsolePlainWrite(PlainLine(""), colour);
      ConsolePlainWrite(PlainLine("No answer for the local log-on: the keyboard input has ended."), 12);
      ProgramExit(0);
    }
    std::string answer;
    if (TakeAnswer(typed, answer)) return answer;
    ConsolePlainWrite(PlainLine("Redo from start"), colour);
  }
}

// The local screen cleared and the cursor home, as CLS does.
void ClearLocalScreen() {
  VideoClearRect(0, 0, 0, VideoRows - 1, VideoColumns - 1, 0x07);
  VideoSetCursor(0, 0, 0);
  VideoChanged();
}
}  // namespace

void LocalLogOn() {
  Caller.DataBits = 8;
  Caller.SysopName = Caller.SysopFirstName + " " + Caller.SysopLastName;
  Caller.BaudRate = 1;
  Caller.Password = "WHATEVERS";
  std::memset(Caller.MemorizedMsg, 0, sizeof Caller.MemorizedMsg);
  Caller.ByteLimit = 999;
  Caller.CallInfoLine9 = 0;
  Caller.UserRecordNo = 0;

  ClearLocalScreen();
  Caller.UserName = UpperCase(Ask("Please enter your full complete name", 14));
  Caller.FirstName = Caller.UserName.substr(0, Caller.UserName.find(' '));
  std::string ansi = UpperCase(Ask("Do you want ANSI graphics (Y/N)", 10));
  Caller.GraphicsMode = !ansi.empty() && ansi[0] == 'Y' ? 1 : 0;

  Caller.MinutesAtStart = 500;
  Caller.CommPort = 0;
  StartTimeDeadline(500);
  Caller.MinutesLeft = GetMinutesLeft();
  Caller.DoorStartTime = ClockTimeText().substr(0, 5);
  Caller.PageBell = SwitchOn;
  Caller.CallerAlarm = SwitchOn;
  Caller.DisplayOn = 0;
  Caller.PrinterOn = 0;
  Caller.Node = 1;
  Caller.Conference = 0;

  Output.CurrentForeground = 7;
}
