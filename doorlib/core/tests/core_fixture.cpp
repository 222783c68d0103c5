/*
 * Runs the door on a fake clock and gives it a scripted keyboard and caller. ResetDoor sets the
 * known start and hangs two callbacks on the wait: one types the queued keys that have fallen due,
 * the other tells how long it is until the next. The key queue, the record of wait ends and the
 * start time are shared state that lasts until the next ResetDoor. A PtyCaller turns the local
 * caller into a remote one, so it is made after ResetDoor.
 */
#include "core_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "doorlib/core/held_output.h"
#include "doorlib/core/output_stall.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/video.h"
#include "platform/wait.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"
#include "tests/support/door_setup.h"
#include "tests/support/local_screen.h"
#include "tests/support/pseudo_terminal.h"

namespace {
void EndThroughCloseDoor() { CloseDoor(); }

int startDay = 0;
long startSecond = 0;

struct TimedKey {
  long after;
  std::string key;
};
std::vector<TimedKey> timedKeys;
std::vector<long> waitEnds;

void TypeDueKeys() {
  waitEnds.push_back(FakeSecondsPassed() * 1000 + ClockMsOfDay() % 1000);
  long now = FakeSecondsPassed();
  while (!timedKeys.empty() && timedKeys.front().after <= now) {
    ConsolePushKey(timedKeys.front().key);
    timedKeys.erase(timedKeys.begin());
  }
}
// A key typed at its moment wakes the wait that waits then.
long MsUntilNextKey() {
  if (timedKeys.empty()) return -1;
  long left = timedKeys.front().after - FakeSecondsPassed();
  return left > 0 ? left * 1000 : 0;
}
}  // namespace

long FakeSecondsPassed() {
  int year, month, day, weekday;
  ClockDate(year, month, day, weekday);
  // The day difference carries the count over midnight: from 86300 on day 7 to 200 on day 8 is
  // 86400 + 200 - 86300 = 300. Only the day of the month is compared, so a run must stay within
  // the month.
  return (day - startDay) * 86400L + ClockSecondsOfDay() - startSecond;
}

int FakeWaits() { return int(waitEnds.size()); }
long FakeWaitEndMs(int wait) { return waitEnds.at(size_t(wait)); }

void TypeAfter(long seconds, const std::string& key) {
  // The queue stays sorted by time, which TypeDueKeys needs because it looks only at the front;
  // keys for the same second keep their call order.
  size_t at = 0;
  while (at < timedKeys.size() && timedKeys[at].after <= seconds) at++;
  timedKeys.insert(timedKeys.begin() + long(at), TimedKey{seconds, key});
}

void ResetDoor(long secondsOfDay) {
  ResetRecords();
  ResetDoorProgram();
  ClockSetFake(2026, 1, 7, secondsOfDay);
  startDay = 7;
  startSecond = secondsOfDay;
  timedKeys.clear();
  waitEnds.clear();
  WaitSetFakeHook(TypeDueKeys);
  WaitSetFakeNextEvent(MsUntilNextKey);
  SetCarrierLossHook(EndThroughCloseDoor);
  SetOutputStallHook(EndCallOnStalledOutput);
  ResetLocalScreen();

  SetUpLocalCaller(secondsOfDay);
  Caller.DropFileKind = "LOCAL";
  Caller.SysopName = "JANE SYSOP";
  Caller.PageBell = SwitchOn;
  Caller.CallerAlarm = SwitchOn;
  Caller.Node = 1;
  Output.CurrentForeground = 7;
}

std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= VideoRows; row++) text += ScreenRow(row) + "\n";
  return text;
}

PtyCaller::PtyCaller() {
  int slave = -1;
  std::string name;
  if (!OpenRawPseudoTerminal(master, slave, name)) return;
  close(slave);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  setenv("COM1", name.c_str(), 1);
  int16_t error = 0;
  ComOpen(1, -384, 0, 1, 8, error);  // rate code of 38400 bps, no parity
  // The port was opened directly through the driver, so the caller record is made to match by
  // hand.
  Caller.BaudRate = 38400;
  Caller.CommPort = 1;
  Caller.ComPortName = "COM1:";
}

PtyCaller::~PtyCaller() {
  SendHeldOutputNoWait();  // nothing this caller was to get waits for the next one
  int16_t error = 0;
  ComClose(1, error);
  if (master >= 0) close(master);
  unsetenv("COM1");
}

void PtyCaller::Send(const std::string& bytes) {
  ssize_t n = write(master, bytes.data(), bytes.size());
  (void)n;
}

bool PtyCaller::WaitReceived(int count) {
  for (int i = 0; i < 200; i++) {
    int waiting = 0;
    int16_t error = 0;
    ComRxCount(1, waiting, error);
    if (waiting >= count) return true;
    // With no descriptor to watch, poll is just a 10 ms sleep in real time; 200 turns make the two
    // seconds.
    struct pollfd none = {-1, 0, 0};
    poll(&none, 0, 10);
  }
  return false;
}

// The search covers everything received so far, so text that came during an earlier call counts at
// once.
bool PtyCaller::ReadUntil(const std::string& text) {
  for (int i = 0; i < 200; i++) {
    if (received.find(text) != std::string::npos) return true;
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, size_t(n));
    }
  }
  // The last turn may have read the text after its own check.
  return received.find(text) != std::string::npos;
}

// What arrives is added to received, not dropped; a silent line takes 20 turns of 10 ms, about 200
// ms.
void PtyCaller::Drain() {
  for (int i = 0; i < 20; i++) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buffer[4096];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) received.append(buffer, size_t(n));
    }
  }
}
