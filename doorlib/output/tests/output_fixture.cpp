/*
 * Plays both ends of a call for the output tests: the test reads and writes the master of a
 * pseudo-terminal, while the COM driver opens the slave through the COM1 environment variable.
 * SetUp leaves a local session, and ConnectCaller makes it a remote one, so it must run before a
 * test exchanges bytes with the caller. The door may still hold printed output, so both receiving
 * methods release it before they read. Waits on the driver poll in short real pauses and give up
 * after a fixed number of rounds.
 */
#include "output_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>

#include "doorlib/core/held_output.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/video.h"
#include "platform/wait.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"
#include "tests/support/door_setup.h"
#include "tests/support/local_screen.h"
#include "tests/support/pseudo_terminal.h"

namespace {
constexpr int QuietMs = 150;     // a line that stays quiet this long has nothing more
// At 10 ms a round, a wait gives up after about a second.
constexpr int GiveUpRounds = 100;

[[noreturn]] void EndCallForTest() { ProgramExit(0); }

// With no descriptors to watch, poll is a plain sleep in real time, whatever the fake clock says.
void Pause(int ms) { poll(nullptr, 0, ms); }
}  // namespace

bool PseudoCaller::Open() { return OpenRawPseudoTerminal(master, slave, slaveName); }

void PseudoCaller::Close() {
  if (master >= 0) close(master);
  if (slave >= 0) close(slave);
  master = slave = -1;
}

void PseudoCaller::Send(const std::string& bytes) {
  size_t done = 0;
  // A write may take only part of the bytes, so each round goes on from what was taken.
  while (done < bytes.size()) {
    ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string PseudoCaller::Receive() {
  SendHeldOutput();  // a printed line's bytes go out by the door's next wait
  for (int round = 0; round < GiveUpRounds; round++) {
    int sent = 0, waiting = 0;
    int16_t error = 0;
    ComTxStatus(1, sent, waiting, error);
    if (error != 0 || waiting == 0) break;
    Pause(10);
  }
  std::string received;
  char buffer[4096];
  struct pollfd fd = {master, POLLIN, 0};
  // The quiet time starts afresh after each read, so a burst with short gaps comes whole, and even
  // an empty result costs one full QuietMs.
  while (poll(&fd, 1, QuietMs) > 0 && (fd.revents & POLLIN)) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, size_t(n));
  }
  return received;
}

std::string PseudoCaller::ReceiveCount(size_t count) {
  SendHeldOutput();  // a printed line's bytes go out by the door's next wait
  std::string received;
  char buffer[4096];
  struct pollfd fd = {master, POLLIN, 0};
  // Stops as soon as count is reached, without Receive's quiet wait. One read can bring more than
  // was asked for, so surplus bytes may show in the result; after 2 s of silence it comes back
  // short.
  while (received.size() < count && poll(&fd, 1, 2000) > 0 && (fd.revents & POLLIN)) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, size_t(n));
  }
  return received;
}

void OutputTest::SetUp() {
  ResetRecords();
  ResetDoorProgram();
  SetCarrierLossHook(EndCallForTest);

  // Saturday 26 December 2026, 10:00:00; 500 minutes granted.
  ClockSetFake(2026, 12, 26, 10 * 3600);
  SetUpLocalCaller(10 * 3600);
  Caller.GraphicsMode = 1;
  Caller.MinutesLeft = 500;
  Caller.DoorStartTime = "10:00";
  Output.CurrentForeground = 7;
  ResetLocalScreen();
}

void OutputTest::TearDown() {
  SendHeldOutputNoWait();  // nothing this caller was to get waits for the next one
  if (portOpen) {
    int16_t error = 0;
    // The port closes before the pseudo-terminal, because closing the master first would look like
    // a hang-up to the driver.
    ComClose(1, error);
    portOpen = false;
  }
  caller.Close();
  unsetenv("COM1");
  ConsoleClearFakeInput();
  SetCallOverSignalled(false);
}

void OutputTest::ConnectCaller() {
  // A failed ASSERT leaves only this method; portOpen then stays false and TearDown does not close
  // a port that never opened.
  ASSERT_TRUE(caller.Open());
  setenv("COM1", caller.slaveName.c_str(), 1);
  Caller.CommPort = 1;
  Caller.BaudRate = 2400;
  Caller.DataBits = 8;
  int16_t error = 0;
  ComOpen(1, 2400, 0, 1, 8, error);  // no parity, one stop bit, 8 data bits
  ASSERT_EQ(error, 0);
  portOpen = true;
}

void OutputTest::ClearMainWindow() {
  ColourCode(7, 0);
  int16_t error = 0;
  WinClear(1, error);
}

void OutputTest::WaitForCallerBytes(int count) {
  for (int round = 0; round < GiveUpRounds; round++) {
    int waiting = 0;
    int16_t error = 0;
    ComRxCount(1, waiting, error);
    if (waiting >= count) return;
    Pause(10);
  }
  FAIL() << "the caller's bytes did not arrive";
}

void OutputTest::HangUpAndWaitForCarrierLoss() {
  close(caller.master);
  // Marks the descriptor as closed, so that TearDown's Close does not close the same number again.
  caller.master = -1;
  for (int round = 0; round < GiveUpRounds; round++) {
    if (CarrierPresent() == 0) return;
    Pause(10);
  }
  FAIL() << "the carrier did not drop";
}

namespace {
std::string pendingAnswers;

// Each wait of the fake clock is a prompt waiting for its key: the sysop
// types the next answer.
void TypeNextAnswer() {
  // Answers go out one key per wait: with "yn" the first wait pushes "y" and leaves "n", and a
  // wait after the last answer pushes nothing.
  if (pendingAnswers.empty()) return;
  ConsolePushKey(pendingAnswers.substr(0, 1));
  pendingAnswers.erase(0, 1);
}
}  // namespace

std::string OutputTest::AnswerPrompts(const std::string& answers, const std::function<void()>& show) {
  pendingAnswers = answers;
  WaitSetFakeHook(TypeNextAnswer);
  try {
    show();
  } catch (...) {
    // The hook outlives this call unless removed, and would go on typing into later waits.
    WaitSetFakeHook(nullptr);
    throw;
  }
  WaitSetFakeHook(nullptr);
  EXPECT_EQ(pendingAnswers, "") << "a prompt fewer than answers";
  return caller.Receive();
}

// A cell is two bytes, character then attribute. On 80 columns, row 2 column 3 is cell 82, at
// offset 164.
static int CellOffset(int row, int column) { return ((row - 1) * VideoColumns + (column - 1)) * 2; }

std::string ScreenText(int row, int column, int length) {
  std::string text;
  // Stops at the right edge: on 80 columns, five characters from column 78 give three.
  for (int c = column; c < column + length && c <= VideoColumns; c++) text += char(VideoMemory()[CellOffset(row, c)]);
  return text;
}

uint8_t AttributeAt(int row, int column) { return VideoMemory()[CellOffset(row, column) + 1]; }

void PutCell(int row, int column, char c, uint8_t attribute) {
  VideoMemory()[CellOffset(row, column)] = uint8_t(c);
  VideoMemory()[CellOffset(row, column) + 1] = attribute;
}

void MainCursor(int& row, int& column) {
  int16_t error = 0;
  WinGetCursor(1, row, column, error);
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Matches do not overlap: "aa" is found twice in "aaaa". The search moves on by the length of
  // part, which must therefore not be empty.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

std::string Repeat(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; i++) text += part;
  return text;
}
