// The door library's wrappers on the caller's port, with the carrier watch.
#include "doorlib/core/remote_io.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "doorlib/core/held_output.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/line_stages.h"
#include "platform/process.h"
#include "support/screen/local_output.h"
#include "support/serial/com_driver.h"
#include "support/dos/rounding.h"

namespace {
void (*carrierLossHook)() = nullptr;
void (*outputStallHook)(long) = nullptr;

// When the line last took a byte, as a second of the day; -1 before the
// first wait.
long lastMoveSecond = -1;

// A whole port number (every record's) needs no rounding.
int PortOf(float port) {
  if (port >= 0 && port <= 255) {
    const int whole = int(port);
    if (float(whole) == port) return whole;
  }
  return static_cast<int>(RoundHalfEven(port));
}

int CallerPort() {
  if (FloatBits(Caller.CommPort) != CarrierPortNow.value) return CarrierPortAnew();
  return CarrierPortNow.port;
}

// The window size a telnet client sent goes onto the caller record when the
// door looks for keys.
void NoteWindowSize() {
  int width = 0, height = 0;
  if (!LineStagesWindowSize(width, height)) return;
  Caller.WindowWidth = static_cast<int16_t>(std::min(width, 32767));
  Caller.WindowHeight = static_cast<int16_t>(std::min(height, 32767));
}

// The longest text that joins the held output in one send.
constexpr size_t HeldOutputLimit = 1024;

// A direct write that takes less than this of a part took only a little:
// twice running, the line is a slow one, and the pump serves it.
constexpr int LittleWriteBytes = 1024;

// How long one wait for room may last before the carrier is tested again.
constexpr int RoomWaitMs = 1000;
// Queues one part that fits the ring, waiting for room as long as the
// caller is there. Gives false when the driver refuses it for good.
bool SendPart(int port, const char* part, size_t count) {
  for (;;) {
    int16_t error;
    ComSendBlock(port, reinterpret_cast<const uint8_t*>(part), static_cast<int>(count), error);
    if (error != -8) return error == 0;
    if (!CarrierUp()) CarrierLost();
    WaitForRoomToSend(port, static_cast<int>(count));
  }
}

// With the fake clock of the tests a wait in which the line took nothing
// moves the clock on by its second instead of lasting it, as every wait of
// the door does then; it still waits a moment of real time, so that the
// pump can move what the line takes.
constexpr int FakeClockRealWaitMs = 50;
}  // namespace

void SetCarrierLossHook(void (*hook)()) { carrierLossHook = hook; }
void SetOutputStallHook(void (*hook)(long)) { outputStallHook = hook; }

namespace {
// One wait of a send, for room in the ring (count > 0) or, count 0, for the
// device to take more of a direct send (room there means the line has
// sent bytes: it counts as moving); then the stall hook hears how long the
// line has taken nothing.
void WaitForLineToMove(int port, int count) {
  int sent = 0, waiting = 0;
  int16_t error = 0;
  ComTxStatus(port, sent, waiting, error);  // what went out since the last look
  bool moved = sent > 0;
  bool fake = ClockIsFake();
  int waitMs = fake ? FakeClockRealWaitMs : RoomWaitMs;
  if (count > 0)
    ComWaitForRoom(port, count, waitMs);
  else if (ComWaitForDevice(port, waitMs))
    moved = true;
  int sentMeanwhile = 0;
  ComTxStatus(port, sentMeanwhile, waiting, error);
  if (sentMeanwhile > 0) moved = true;
  if (fake && !moved) ClockAdvanceFakeMs(RoomWaitMs);
  long now = ClockSecondsOfDay();
  if (moved || lastMoveSecond < 0) lastMoveSecond = now;
  long stalled = (now - lastMoveSecond + 86400) % 86400;  // across midnight too
  if (outputStallHook) outputStallHook(stalled);
}
}  // namespace

void WaitForRoomToSend(int port, int count) { WaitForLineToMove(port, count); }

void WaitForDeviceToTake(int port) { WaitForLineToMove(port, 0); }

CarrierPortMemo CarrierPortNow;

int CarrierPortAnew() {
  CarrierPortNow = CarrierPortMemo{FloatBits(Caller.CommPort), PortOf(Caller.CommPort)};
  return CarrierPortNow.port;
}

float CarrierPresent() { return CarrierUp() ? 1 : 0; }

void CarrierLost() {
  LocalColour(12, 0);
  LocalPrint("", 1);
  LocalPrint("Carrier Dropped...", 1);
  // A board's ending signal reaches here too: the log says which it was.
  LogLine(CallOverSignalled() ? "the board ended the call (hang-up signal)"
                              : "carrier lost on COM" + std::to_string(CallerPort()));
  SendHeldOutputNoWait();  // what went before, as far as the line still takes it
  Caller.BaudRate = 1;
  if (carrierLossHook) carrierLossHook();
  ProgramExit(0);  // the hook (CloseDoor) does not return; without one, end here
}

void SendToCaller(const std::string& text) {
  if (LocalCaller()) return;
  if (!CarrierUp()) CarrierLost();
  // What a printed line holds goes first, in the same send when the text
  // is short (a prompt's echo, say): one write to the line for both.
  if (HeldOutputBytes() > 0) {
    if (text.size() <= HeldOutputLimit) {
      HoldForCaller(text);
      SendHeldOutput();
      return;
    }
    SendHeldOutput();
  }
  if (text.empty()) return;
  int port = CallerPort();
  int rxSize = 0, txSize = 0;
  int16_t error;
  ComBufferSizes(port, rxSize, txSize, error);
  if (error != 0 || txSize <= 0) return;
  // A text that fits the ring goes in whole, once there is room for all of
  // it. A longer one could never fit: it goes in parts. On a free line (the
  // ring empty, nothing holding it) the door writes each part straight to
  // the line, in the size of write the line's kind likes best (the ring's
  // size unless it says otherwise). A line that takes part of a write has
  // room again soon, as a terminal or a pipe whose reader keeps up does: the
  // door writes on. A line that takes nothing is full: the door waits
  // itself until it can take more, queueing nothing, so that no hand-over
  // to the pump and back costs wake-ups. A line that takes only a little
  // at two writes running (a slow line), a line something holds, and the
  // text's last ring's worth when the line is full get the rest of the
  // part through the ring: it goes as far as the ring has room, and the
  // door waits until the pump has emptied the ring, so that the next part
  // meets an empty ring and goes straight to the line again once it is
  // free.
  if (static_cast<int>(text.size()) <= txSize) {
    SendPart(port, text.data(), text.size());
    return;
  }
  int directSize = txSize;
  ComDirectWriteSize(port, directSize, error);
  if (error != 0 || directSize <= 0) directSize = txSize;
  size_t start = 0;
  bool littleWrite = false;  // the last direct write took only a little
  bool viaRing = false;      // the rest of this part goes through the ring
  while (start < text.size()) {
    int part = static_cast<int>(std::min(text.size() - start, static_cast<size_t>(viaRing ? txSize : directSize)));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data() + start);
    int taken = -1;
    if (!viaRing) {
      ComSendDirect(port, bytes, part, taken, error);
      if (error != 0) return;
    }
    if (taken >= 0) {
      start += static_cast<size_t>(taken);
      bool again = littleWrite;
      littleWrite = taken > 0 && taken < std::min(part, LittleWriteBytes);
      if (taken == part || (taken > 0 && !(littleWrite && again))) continue;
      // The text's last ring's worth goes into the ring, as a short text
      // does: the send returns while the line still sends it.
      if (taken == 0 && text.size() - start > static_cast<size_t>(txSize)) {
        if (!CarrierUp()) CarrierLost();
        WaitForLineToMove(port, 0);
        continue;
      }
      viaRing = true;  // a little twice running (a slow line), or the last part
      continue;
    }
    littleWrite = viaRing = false;
    ComSendSome(port, bytes, part, taken, error);
    if (error != 0) return;
    start += static_cast<size_t>(taken);
    if (taken == part) continue;
    if (!CarrierUp()) CarrierLost();
    WaitForRoomToSend(port, txSize);
  }
}

float CallerKeysWaiting() {
  if (LocalCaller()) return 0;
  if (!CarrierUp()) CarrierLost();
  SendHeldOutput();  // a door that looks for keys in a loop of its own shows what it printed
  NoteWindowSize();
  int count;
  int16_t error;
  ComRxCount(CallerPort(), count, error);
  return static_cast<float>(count);
}

void GetCallerKey(std::string& key) {
  if (LocalCaller()) return;
  if (!CarrierUp()) CarrierLost();
  SendHeldOutput();
  NoteWindowSize();
  int port = CallerPort();
  int count;
  int16_t error;
  ComRxCount(port, count, error);
  if (count > 0) ComReceive(port, 1, key, error);
}

void SetDtr(float on) {
  if (LocalCaller()) return;
  int16_t error;
  ComSetDtr(CallerPort(), on == 1, error);
}

void SetCtsFlow(float on) {
  if (LocalCaller()) return;
  int16_t error;
  ComSetCtsFlow(CallerPort(), on == 1, error);
}

void SetRts(float on) {
  if (LocalCaller()) return;
  int16_t error;
  ComSetRts(CallerPort(), on == 1, error);
}
