// Shared set-up of the output tests: fresh global records, the two local
// windows in video memory, a fake clock, the fake keyboard, and a
// pseudo-terminal standing in for the caller's modem line, so that tests
// can check the exact bytes the caller receives.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

// ANSI colour sequences as the caller receives them.
const std::string BLACK_ON_BLACK = "\x1b[0;30;40m";
const std::string WHITE_ON_BLACK = "\x1b[0;37;40m";
const std::string LIGHT_GREEN_ON_BLACK = "\x1b[1;32;40m";
const std::string LIGHT_CYAN_ON_BLACK = "\x1b[1;36;40m";
const std::string LIGHT_RED_ON_BLACK = "\x1b[1;31;40m";
const std::string YELLOW_ON_BLACK = "\x1b[1;33;40m";
const std::string BRIGHT_WHITE_ON_BLACK = "\x1b[1;37;40m";
const std::string BRIGHT_WHITE_ON_BLUE = "\x1b[1;37;44m";
const std::string CLEAR = "\f";
const std::string BACK_OVER = "\b \b";  // one column erased

// The caller's end of a pseudo-terminal; the door opens the other end as
// COM1.
struct PseudoCaller {
  int master = -1;
  int slave = -1;
  std::string slaveName;
  bool Open();
  void Close();
  void Send(const std::string& bytes);
  // Everything the door has sent so far: waits until the driver's transmit
  // ring is empty, then reads what the line holds.
  std::string Receive();
  // Reads until n bytes have come (or the line stays quiet for a while).
  std::string ReceiveCount(size_t n);
};

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A remote ANSI caller at 2400 bps on COM1 (the pseudo-terminal).
  void ConnectCaller();
  // White on black, window 1 cleared, cursor at its top left.
  void ClearMainWindow();
  // Waits until the door's receive ring holds count bytes from the caller.
  void WaitForCallerBytes(int count);
  // Waits until the driver sees the carrier gone after a hang-up.
  void HangUpAndWaitForCarrierLoss();

  // Runs show, in which the sysop answers each More or Press-any-key prompt
  // with the next key of answers once the prompt waits for it; gives what
  // the caller was sent.
  std::string AnswerPrompts(const std::string& answers, const std::function<void()>& show);

  PseudoCaller caller;
  bool portOpen = false;
};

// Video memory page 0: the characters of a screen row (1-based) from a
// column, and the attribute of a cell.
std::string ScreenText(int row, int column, int length);
uint8_t AttributeAt(int row, int column);
void PutCell(int row, int column, char c, uint8_t attribute);
// The main window's cursor (1-based).
void MainCursor(int& row, int& column);
int Count(const std::string& text, const std::string& part);
std::string Repeat(const std::string& part, int times);
