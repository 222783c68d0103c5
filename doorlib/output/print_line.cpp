// The output pipeline: every line the door shows goes out through
// PrintLine, to the caller over the comm port and into the local main
// window, so that the sysop sees what the caller sees.
#include "doorlib/output/print_line.h"

#include <cmath>

#include "doorlib/core/door_state.h"
#include "doorlib/core/held_output.h"
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/string_service.h"
#include "platform/video.h"
#include "support/screen/local_output.h"
#include "doorlib/core/remote_io.h"

namespace {
constexpr int PageLines = 23;     // line ends after which the automatic pause comes
constexpr int ScreenWidth = 80;   // for centring

int LocalCursorColumn() {
  int row = 0, column = 0;
  LocalGetCursor(row, column);
  return column;
}


// The More or Press-a-key pause comes before the first line end written
// after a full page.
bool PauseDue() { return Output.LineCount > PageLines && (Output.PageMode == 1 || Output.PageMode == 2); }

// A printed line's local text ends with its first local line end in the
// same print when no pause comes between them.
bool LocalLineEndWithText() { return !PauseDue(); }

// count line ends. carrierTested: the carrier has just been tested and
// nothing since can have waited, so the first line end needs no test of
// its own (the page pause waits, and tests again after it). localFirstDone:
// the local window has had the first one (LocalLineEndWithText).
void LineEndsInFull(int count, bool carrierTested, bool localFirstDone) {
  // The answer to the More prompt is not looked at here.
  if (Output.LineCount > PageLines) {
    if (Output.PageMode == 1) {
      RunStringCommand("MORE");
      carrierTested = false;
    } else if (Output.PageMode == 2) {
      RunStringCommand("PRES");
      carrierTested = false;
    } else {
      Output.LineCount = 0;
    }
  }
  for (int i = 0; i < count; i++) {
    if (i > 0 || !localFirstDone) LocalPrint("", 1);
    if (i == 0 && carrierTested) {
      HoldForCaller("\r\n", 2);
    } else {
      HoldAfterCarrierTest("\r\n");
    }
  }
  Output.LineCount += float(count);
}

[[gnu::always_inline]] inline void LineEnds(int count, bool carrierTested, bool localFirstDone) {
  // A printed line's one line end with no pause due (the usual line): the
  // local window has it, and the carrier has just been tested.
  if (count == 1 && carrierTested && localFirstDone && !(Output.LineCount > PageLines)) {
    HoldLineEnd();
    Output.LineCount += 1.0f;
    return;
  }
  LineEndsInFull(count, carrierTested, localFirstDone);
}

bool TimeCheckSkipped() { return Output.TimeCheckGuard.size() == 1 && Output.TimeCheckGuard[0] == 'N'; }
}  // namespace

namespace {
// The line's own colour for the local window, when it is not yet set:
// set before anything can print there, or never, when the text's first
// code sets its own in the same place.
struct LocalColourDue {
  bool due = false;
  int foreground = 0, background = 0;
};

// A printed line once its colour is held: line, the text as it goes out.
//
// One reading of the clock for the time check, the status lines and the
// hold's end-of-line check. The time warnings set the guard to "N" before
// they print, so that their own lines do not run the check again from
// inside it; a warning printed (which may have waited for the line) makes a
// new reading. A check that may print has the line's local colour set
// first. The status lines draw in their own window and then make the main
// one current: a colour is due only when it is current already.
//
// The line ends its rendering with a carrier test (and a bell with one of
// its own). Without a bell, the local line end goes in the text's own
// print.
[[gnu::always_inline]] inline void PrintText(const std::string& line, int beep, int newLines,
                                             LocalColourDue colour = {}) {
  ClockReading now = ClockRead();
  if (!TimeCheckSkipped()) {
    if (colour.due && !LineTimeCheckQuiet(now)) LocalColour(colour.foreground, colour.background);
    if (CheckLineTime(now)) now = ClockRead();
  } else {
    Output.TimeCheckGuard = "Y";
  }
  const bool endWithText = newLines > 0 && beep != 1;
  const bool localEnded = RenderLineHeld(line, now, endWithText ? LocalLineEndWithText : nullptr);
  if (beep == 1) Beep();
  if (newLines > 0) LineEnds(newLines, true, localEnded);
  SendHeldOutputWhenDue(now.msOfDay);
}

// A line that CentreNext centres: a copy of the text with the blanks that
// centre it from the cursor's column, or the text itself when the cursor
// stands there or beyond.
[[gnu::noinline]] void PrintCentred(const std::string& text, int beep, int newLines) {
  const int pad = int(Output.CentreColumn) - LocalCursorColumn();
  Output.CentreColumn = 0;
  if (pad <= 0) {
    PrintText(text, beep, newLines);
    return;
  }
  PrintText(std::string(size_t(pad), ' ') + text, beep, newLines);
}
}  // namespace

void PrintLine(const std::string& text, int beep, int newLines, int colour) {
  // Every line starts with a full colour sequence for an ANSI caller, even
  // when the colour did not change; the empty send is the carrier test.
  // The local window takes the colour at once, but for a text in the main
  // window that sets its own first (the usual line): there the colour
  // is due until the line's time check, which may print (PrintText). A
  // carrier lost at the test sets a colour of its own before it prints.
  const int background = int(Output.CurrentBackground);
  if (colour != KeepColour && Output.CentreColumn == 0 && Door.CurrentWindow == 1) {
    if (const std::string* sequence = ColourCodeRefBeforeOwn(text, colour, background)) {
      HoldAfterCarrierTest(*sequence);
      PrintText(text, beep, newLines, LocalColourDue{true, colour, background});
      return;
    }
  }
  HoldAfterCarrierTest(ColourCodeRef(colour, background));
  if (Output.CentreColumn != 0) {
    PrintCentred(text, beep, newLines);
    return;
  }
  PrintText(text, beep, newLines);
}

void NewLines(int count) { LineEnds(count, false, false); }

void Beep() {
  if (Caller.PageBell == SwitchOn) VideoBell();
  HoldAfterCarrierTest("\a");
}

void CentreNext(const std::string& text) {
  double visible = double(VisibleText(text).size());
  Output.CentreColumn = float(std::floor((ScreenWidth - visible) / 2));
}

void EraseLine() {
  int column = LocalCursorColumn();
  for (int i = 1; i < column; i++) {
    LocalPrint("\b \b", 0);
    HoldAfterCarrierTest("\b \b");
  }
}
