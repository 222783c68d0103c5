/*
 * Drives ClearScreen, GotoXY and DetectAnsi and checks both ends: the bytes that reach the caller,
 * and the local screen with the main window's cursor. Every test connects the caller first, then
 * sets BaudRate to 1 where it needs a local call, or GraphicsMode where it needs a terminal
 * without ANSI. A local call has to leave the line silent.
 */
#include "doorlib/output/screen_control.h"

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "output_fixture.h"
#include "support/serial/com_driver.h"

namespace {
class ScreenControlTest : public OutputTest {};

TEST_F(ScreenControlTest, ClearScreenInLocalModeClearsTheMainWindowOnlyAndSendsNothing) {
  ConnectCaller();
  Caller.BaudRate = 1;
  PrintLine("some text", 0, 1, 7);
  // Foreground 14 on background 1 makes the attribute 1 * 16 + 14 = 0x1E expected in the cleared
  // cells.
  ColourCode(14, 1);
  Output.LineCount = 9;
  Door.CurrentWindow = 2;
  // The mark lies in a status row, so the blank expected there at the end shows that the row was
  // redrawn.
  PutCell(24, 79, 'Q', 0x07);
  ClearScreen();
  EXPECT_EQ(caller.Receive(), "");
  EXPECT_EQ(Door.CurrentWindow, 1);
  EXPECT_EQ(Output.LineCount, 0);
  EXPECT_EQ(ScreenText(1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(AttributeAt(1, 1), 0x1E) << "cleared in the current colours";
  EXPECT_EQ(AttributeAt(23, 80), 0x1E);
  int row, column;
  MainCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  // The status lines are drawn again.
  EXPECT_EQ(ScreenText(24, 3, 19), " (Local) JOHN SMITH");
  EXPECT_EQ(ScreenText(24, 79, 1), " ");
}

TEST_F(ScreenControlTest, ClearScreenSendsFormFeedToARemoteCaller) {
  ConnectCaller();
  ClearScreen();
  EXPECT_EQ(caller.Receive(), CLEAR);
  EXPECT_EQ(ScreenText(24, 3, 8), " (2400) ");
}

TEST_F(ScreenControlTest, GotoXYSendsWhatWasAskedButStaysInTheLocalWindow) {
  ConnectCaller();
  // The call changes both variables: the caller is sent 25;90 as asked, and they come back limited
  // to the main window's 23 rows and 80 columns.
  float row = 25, column = 90;
  GotoXY(row, column);
  EXPECT_EQ(caller.Receive(), "\x1b[25;90f");
  EXPECT_EQ(row, 23);
  EXPECT_EQ(column, 80);
  int r, c;
  MainCursor(r, c);
  EXPECT_EQ(r, 23);
  EXPECT_EQ(c, 80);

  row = 5;
  column = 12;
  GotoXY(row, column);
  EXPECT_EQ(caller.Receive(), "\x1b[5;12f");
  MainCursor(r, c);
  EXPECT_EQ(r, 5);
  EXPECT_EQ(c, 12);
}

TEST_F(ScreenControlTest, GotoXYDoesNothingWithoutAnsi) {
  ConnectCaller();
  for (float mode : {0.0f, 2.0f}) {
    Caller.GraphicsMode = mode;
    float row = 25, column = 90;
    GotoXY(row, column);
    EXPECT_EQ(caller.Receive(), "");
    EXPECT_EQ(row, 25);
    EXPECT_EQ(column, 90);
    int r, c;
    MainCursor(r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
  }
}

TEST_F(ScreenControlTest, DetectAnsiFindsACursorPositionReport) {
  ConnectCaller();
  caller.Send("\x1b[12;40R");
  // The report is eight bytes long; waiting for them all puts the answer in place before
  // DetectAnsi looks.
  WaitForCallerBytes(8);
  EXPECT_EQ(DetectAnsi(), 1);
  EXPECT_EQ(caller.Receive(), "\x1b[6n");
  int waiting = -1;
  int16_t error = 0;
  ComRxCount(1, waiting, error);
  EXPECT_EQ(waiting, 0) << "the answer is consumed";
}

TEST_F(ScreenControlTest, DetectAnsiWithoutAnAnswerOrWithAnotherGivesZero) {
  ConnectCaller();
  EXPECT_EQ(DetectAnsi(), 0);
  caller.Send("hello");
  WaitForCallerBytes(5);
  EXPECT_EQ(DetectAnsi(), 0);
}

TEST_F(ScreenControlTest, DetectAnsiInLocalModeAsksNothing) {
  ConnectCaller();
  Caller.BaudRate = 1;
  EXPECT_EQ(DetectAnsi(), 0);
  EXPECT_EQ(caller.Receive(), "");
}
}  // namespace
