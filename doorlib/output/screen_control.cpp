// Operations on the screen as a whole: clearing both screens, placing the
// cursor for an ANSI caller, and asking the caller's terminal for ANSI.
#include "doorlib/output/screen_control.h"

#include <cmath>
#include <cstdint>

#include "doorlib/core/door_state.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/status_lines.h"
#include "support/screen/local_output.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"
#include "support/dos/rounding.h"

namespace {
std::string WholeNumber(float value) { return std::to_string(RoundHalfAway(value)); }
}  // namespace

// The caller's screen is cleared with FF. An ANSI caller could be sent the
// colour sequence and ESC [2J instead, but FF clears every terminal the
// boards' callers use, so one form serves them all.
void ClearScreen() {
  Door.CurrentWindow = 1;
  Output.LineCount = 0;
  // The cleared window takes the current colours. The caller is sent no
  // colour here, so no sequence is made (the first one made builds the
  // table of them all, which need not come before a door's first byte).
  UseColours(int(Output.CurrentForeground), int(Output.CurrentBackground));
  int16_t error = 0;
  WinClear(1, error);
  SendToCaller("\f");
  UpdateStatusLines();
}

void GotoXY(float& row, float& column) {
  if (Caller.GraphicsMode != 1) return;
  // The caller gets the position asked for; the local window only has 23
  // rows of 80 columns.
  std::string sequence = "\x1b[" + WholeNumber(row) + ";" + WholeNumber(column) + "f";
  if (row > 23) row = 23;
  if (column > 80) column = 80;
  LocalLocate(int(RoundHalfAway(row)), int(RoundHalfAway(column)));
  SendToCaller(sequence);
}

// The device status report request: an ANSI terminal answers with a
// cursor position report, ESC [ row ; column R. Whatever has arrived after
// a second is read and consumed. In local mode there is no terminal to ask
// and the result is 0.
float DetectAnsi() {
  if (Caller.BaudRate <= 1) return 0;
  SendToCaller("\x1b[6n");
  Delay(1);
  int port = int(RoundHalfAway(Caller.CommPort));
  int count = 0;
  int16_t error = 0;
  ComRxCount(port, count, error);
  if (error != 0 || count <= 0) return 0;
  std::string answer;
  ComReceive(port, 255, answer, error);
  return answer.find("\x1b[") != std::string::npos ? 1 : 0;
}
