// The output pipeline: every line the door shows goes out through
// PrintLine, to the caller over the comm port and into the local main
// window, so that the sysop sees what the caller sees.
#include "doorlib/output/print_line.h"

#include <cmath>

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

}  // namespace

void PrintLine(const std::string& text, int beep, int newLines, int colour) {
  // Every line starts with a full colour sequence for an ANSI caller, even
  // when the colour did not change; the empty send is the carrier test.
  HoldAfterCarrierTest(ColourCode(colour, int(Output.CurrentBackground)));

  // The text itself, or a copy with the blanks that centre it.
  const std::string* line = &text;
  std::string centred;
  if (Output.CentreColumn != 0) {
    int pad = int(Output.CentreColumn) - LocalCursorColumn();
    if (pad > 0) {
      centred = std::string(size_t(pad), ' ') + text;
      line = &centred;
    }
    Output.CentreColumn = 0;
  }

  // The time warnings set the guard to "N" before they print, so that
  // their own lines do not run the check again from inside it.
  if (Output.TimeCheckGuard != "N") {
    Caller.MinutesLeft = GetMinutesLeft();
    CheckTimeLimit(Caller.MinutesLeft);
  } else {
    Output.TimeCheckGuard = "Y";
  }

  RenderLineHeld(*line);
  if (beep == 1) Beep();
  if (newLines > 0) NewLines(newLines);
  SendHeldOutputWhenDue();
}

void NewLines(int count) {
  // The pause comes before the first line end written after a full page;
  // the answer to the More prompt is not looked at here.
  if (Output.LineCount > PageLines) {
    if (Output.PageMode == 1) {
      RunStringCommand("MORE");
    } else if (Output.PageMode == 2) {
      RunStringCommand("PRES");
    } else {
      Output.LineCount = 0;
    }
  }
  for (int i = 0; i < count; i++) {
    LocalPrint("", 1);
    HoldAfterCarrierTest("\r\n");
  }
  Output.LineCount += float(count);
}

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
