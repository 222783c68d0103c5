// The pump thread: what the UART's interrupt handler and the PC's timer
// tick did. It blocks in poll() on the open ports' devices and its own
// wake-up descriptor, and when a poll finds something to do it serves
// every open channel (a wake-up only to poll again, or input that the door
// reads itself, sends it back to poll without the lock): reads the modem lines, moves received bytes into the receive ring (with
// XON/XOFF), moves queued bytes from the transmit ring to the device (with
// CTS flow, transmit hold, the XOFF pause and the character delay), and
// counts line errors. It wakes the door's wait (WaitAddSource) when bytes
// arrive, when a waiting send has room, and when the carrier changes.
//
// Ticks are counted from the monotonic clock at the PC's 18.2 a second, so
// that the XOFF timeout and the character delay keep their units; the pump
// sleeps to the next tick only while one of those runs.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "platform/clock.h"
#include "platform/wait.h"
#include "support/serial/com_channel.h"

std::atomic<int> ComRoomWanted[ComChannels];
bool ComPumpIsDue = false;

namespace {
std::thread pumpThread;
bool pumpRunning = false;
void (*whenServed)() = nullptr;  // to run once the pump has started
std::atomic<bool> pumpStop{false};
std::atomic<bool> pumpServe{false};  // a kick asks for a pass over the channels
int pumpWakeFd = -1;
int doorWakeFd = -1;
constexpr int ReadChunk = 4096;
constexpr int ReadRounds = 4;  // then the other work gets its turn
constexpr int WatchdogMs = 110;  // two ticks

void SignalFd(int fd) {
  uint64_t one = 1;
  ssize_t ignored = write(fd, &one, sizeof one);
  (void)ignored;
}

int64_t TickStartMs(int64_t tick) { return (tick * 10000 + 181) / 182; }

// A dead line sends nothing: queued bytes are dropped so that no sender
// waits for room that would never come.
void DiscardTransmit(ComChannel& channel, int index) {
  ComRing& tx = channel.tx;
  int waiting = tx.count.load();
  if (waiting > 0) {
    tx.readPos = tx.start + (tx.readPos - tx.start + waiting) % tx.size;
    tx.count.fetch_sub(waiting);
  }
  if (ComRoomWanted[index].exchange(0) > 0) ComWakeDoor();
}

void StoreReceived(ComChannel& channel, const uint8_t* bytes, long count) {
  ComRing& rx = channel.rx;
  int stored = 0;
  int room = rx.size - rx.count.load();
  for (long i = 0; i < count; i++) {
    uint8_t byte = bytes[i];
    if (channel.xonXoff) {
      if (byte == channel.xoffChar) {
        channel.paused = true;
        channel.pauseStartTick = ComTickNow();
        continue;
      }
      if (channel.paused) {
        if (byte == channel.xonChar) {
          channel.paused = false;
          channel.pauseStartTick = ComTickNow();
        }
        continue;  // everything else that comes while paused is dropped too
      }
    }
    if (stored >= room) {
      channel.overrunCount.fetch_add(1);  // a full ring loses the new byte
      continue;
    }
    channel.area[rx.writePos] = byte;
    rx.writePos = rx.writePos == rx.last ? rx.start : rx.writePos + 1;
    stored++;
  }
  if (stored > 0) rx.count.fetch_add(stored);
}

}  // namespace

bool ComReceiveFromDevice(ComChannel& channel, bool hungUp, bool* emptied) {
  uint8_t bytes[ReadChunk];
  bool got = false;
  if (emptied) *emptied = false;
  for (int round = 0; round < ReadRounds; round++) {
    long count = channel.device.kind->read(channel.device, bytes, ReadChunk);
    if (count < 0 || (count == 0 && hungUp && !got)) {
      ComMarkLineGone(channel);
      break;
    }
    if (count == 0) {
      if (emptied) *emptied = true;
      break;
    }
    got = true;
    StoreReceived(channel, bytes, count);
    if (count < ReadChunk) {
      if (emptied && channel.device.kind->shortReadTakesAll) *emptied = true;
      break;
    }
  }
  return got;
}

namespace {
bool Transmit(ComChannel& channel) {
  ComRing& tx = channel.tx;
  SerialDevice& device = channel.device;
  // Bytes already handed to the device wait too while the caller's XOFF or
  // the hold stands (with CTS flow, the kernel's CRTSCTS does it).
  device.kind->holdOutput(device, !channel.ctsFlow && ComTransmitHeld(channel));
  if (ComTransmitHeld(channel) || channel.delayCountdown > 0) return true;
  bool deviceTookAll = true;
  for (;;) {
    int waiting = tx.count.load();
    if (waiting == 0) break;
    // What waits, as the part up to the ring's end and the part after the
    // wrap; one byte only while a character delay is set.
    if (channel.charDelay > 0) waiting = 1;
    int first = tx.last - tx.readPos + 1;
    if (first > waiting) first = waiting;
    int second = waiting - first;
    long put = device.kind->write(device, channel.area + tx.readPos, first, channel.area + tx.start, second);
    if (put < 0) {
      ComMarkLineGone(channel);
      return false;
    }
    if (put == 0) {
      deviceTookAll = false;
      break;
    }
    tx.readPos = tx.start + (tx.readPos - tx.start + static_cast<int>(put)) % tx.size;
    tx.count.fetch_sub(static_cast<int>(put));
    channel.sentCount.fetch_add(static_cast<int>(put));
    if (channel.charDelay > 0) {
      channel.delayCountdown = channel.charDelay;
      channel.delayStartTick = ComTickNow();
      break;
    }
    if (put < waiting) {
      deviceTookAll = false;
      break;
    }
  }
  return deviceTookAll;
}

}  // namespace

// Line errors from the device's running totals. A break is counted only
// when the break threshold has passed since the last line error: a break
// holds the line low for a while and shows up more than once.
uint8_t ComCountLineErrors(ComChannel& channel) {
  if (channel.noErrorCounts) return 0;
  SerialLineErrors now;
  if (!channel.device.kind->lineErrors(channel.device, now)) {
    channel.noErrorCounts = true;
    return 0;
  }
  SerialLineErrors before = channel.errorTotals;
  channel.errorTotals = now;
  if (!channel.haveErrorTotals) {
    channel.haveErrorTotals = true;
    return 0;
  }
  uint8_t bits = 0;
  int64_t tick = ComTickNow();
  if (now.breaks != before.breaks) {
    bits |= LineBreak;
    if (tick - channel.lastLineErrorTick >= channel.breakThreshold) {
      channel.breakCount.fetch_add(1);
      channel.lastLineErrorTick = tick;
    }
  }
  if (now.framing != before.framing) {
    bits |= LineFraming;
    channel.framingCount.fetch_add(static_cast<uint8_t>(now.framing - before.framing));
  }
  if (now.parity != before.parity) {
    bits |= LineParity;
    channel.parityCount.fetch_add(static_cast<uint8_t>(now.parity - before.parity));
  }
  if (now.overrun != before.overrun) {
    bits |= LineOverrun;
    channel.overrunCount.fetch_add(static_cast<uint8_t>(now.overrun - before.overrun));
  }
  if ((bits & ~LineBreak) != 0) channel.lastLineErrorTick = tick;
  return bits;
}

namespace {

void ServeChannel(int index, int found) {
  ComChannel& channel = ComChannelTable[index];
  channel.lastServiceTick = ComTickNow();
  if (!channel.open || channel.suspended) return;
  if (!channel.lineGone) {
    if (channel.device.modemPollMs >= 0 || channel.device.changeFd >= 0) ComReadModemStatus(channel);
    bool received = false;
    if (found & (SerialReadable | SerialHungUp)) received = ComReceiveFromDevice(channel, found & SerialHungUp);
    uint8_t line = ComCountLineErrors(channel);
    if (received) line |= LineDataReady;
    if (!channel.lineGone && Transmit(channel)) line |= LineTxEmpty | LineTxIdle;
    channel.lastLineStatus = line;
    if (received) ComWakeDoor();  // a carrier change wakes it in ComReadModemStatus
  }
  if (channel.lineGone) {
    DiscardTransmit(channel, index);
    return;
  }
  int wanted = ComRoomWanted[index].load();
  if (wanted > 0 && channel.tx.size - channel.tx.count.load() >= wanted && ComRoomWanted[index].exchange(0) > 0)
    ComWakeDoor();
}

// The tick's work: the XOFF timeout and the character delay. Gives the
// milliseconds to the next tick that matters, or -1.
int Tick(ComChannel& channel, int64_t nowMs) {
  int64_t tick = ComTickNow();
  int64_t nextMs = -1;
  if (channel.xonXoff && channel.paused) {
    if (tick - channel.pauseStartTick >= channel.xoffTimeout)
      channel.paused = false;  // the caller's XON was lost: go on by itself
    else
      nextMs = TickStartMs(channel.pauseStartTick + channel.xoffTimeout);
  }
  if (channel.delayCountdown > 0) {
    if (tick - channel.delayStartTick >= channel.delayCountdown) {
      channel.delayCountdown = 0;
    } else {
      int64_t due = TickStartMs(channel.delayStartTick + channel.delayCountdown);
      if (nextMs < 0 || due < nextMs) nextMs = due;
    }
  }
  if (nextMs < 0) return -1;
  return nextMs > nowMs ? static_cast<int>(nextMs - nowMs) : 0;
}

// Whether the pump asks the device for input in its next poll. The pump
// says it will before it looks whether the door has the input, and looks
// once more after it takes that back: a door handing the input back (it
// clears inputWithDoor, then wakes the pump unless pumpWatchesInput is
// set) may have seen the brief "set" and not woken it, but then its clear
// came before the pump's take-back, so the second look sees it. Both are
// sequentially consistent atomics, so there is no third order.
bool WatchInput(ComChannel& channel) {
  channel.pumpWatchesInput = true;
  if (!channel.inputWithDoor) return true;
  channel.pumpWatchesInput = false;
  if (channel.inputWithDoor) return false;
  channel.pumpWatchesInput = true;
  return true;
}

// What a poll found that needs the pump to serve the channels. News that is
// only the input of a line the door reads itself (it came before the pump
// heard that the door had taken the input) is the door's: the pump polls
// again without asking for it, and without the lock.
bool NeedsService(const int result[], const int which[], int count) {
  for (int k = 0; k < count; k++) {
    int news = result[k];
    if (news & ~SerialReadable) return true;
    if ((news & SerialReadable) && !ComChannelTable[which[k]].inputWithDoor) return true;
  }
  return false;
}

void PumpMain() {
  // Named for the sysop's ps -L and top -H (and for tests that look for it).
  pthread_setname_np(pthread_self(), "door-pump");
  std::unique_lock<std::mutex> lock(ComLock);
  int found[ComChannels] = {0, 0};
  while (!pumpStop) {
    // What the wait polls is copied while the lock is held: the foreground
    // may close a port (and clear its descriptors) while the pump waits.
    SerialDevice polled[ComChannels];
    SerialDevice* devices[ComChannels];
    bool wantRead[ComChannels];
    bool wantWrite[ComChannels];
    int which[ComChannels];
    int generation[ComChannels];
    int count = 0;
    int timeoutMs = -1;
    int64_t nowMs = ClockMonotonicMs();
    for (int i = 0; i < ComChannels; i++) {
      ComChannel& channel = ComChannelTable[i];
      if (!channel.open) continue;
      int due = Tick(channel, nowMs);
      ServeChannel(i, found[i]);
      due = Tick(channel, nowMs);  // a delay or pause may have begun
      if (due >= 0 && (timeoutMs < 0 || due < timeoutMs)) timeoutMs = due;
      if (channel.suspended || channel.lineGone) continue;
      polled[count].fd = channel.device.fd;
      polled[count].changeFd = channel.device.changeFd;
      polled[count].outFd = channel.device.outFd;
      polled[count].modemPollMs = channel.device.modemPollMs;
      devices[count] = &polled[count];
      wantWrite[count] = channel.tx.count.load() > 0 && !ComTransmitHeld(channel) && channel.delayCountdown == 0;
      // The watchdog of two ticks: while bytes wait for a full device, the
      // pump tries again at least this often, so that room that comes back
      // without a wake-up cannot stall the port (a lost interrupt stalled
      // the UART so).
      if (wantWrite[count] && (timeoutMs < 0 || timeoutMs > WatchdogMs)) timeoutMs = WatchdogMs;
      // The modem poll's interval counts from here, however often the
      // polls below begin again.
      int modemPollMs = channel.device.modemPollMs;
      if (modemPollMs >= 0 && (timeoutMs < 0 || modemPollMs < timeoutMs)) timeoutMs = modemPollMs;
      which[count] = i;
      generation[count] = channel.generation;
      count++;
    }
    int64_t endMs = timeoutMs < 0 ? -1 : nowMs + timeoutMs;
    int result[ComChannels] = {0, 0};
    lock.unlock();
    for (;;) {
      for (int k = 0; k < count; k++) wantRead[k] = WatchInput(ComChannelTable[which[k]]);
      int left = -1;
      if (endMs >= 0) {
        int64_t now = ClockMonotonicMs();
        left = endMs > now ? static_cast<int>(endMs - now) : 0;
      }
      int polledNews = SerialDeviceWait(devices, wantRead, wantWrite, count, pumpWakeFd, left, result);
      // A kick's flag is looked at after the wake-up was drained: a kick
      // whose signal this wait took has set it before.
      if (pumpServe.exchange(false) || polledNews <= 0 || NeedsService(result, which, count)) break;
    }
    lock.lock();
    found[0] = found[1] = 0;
    for (int k = 0; k < count; k++)  // a port closed meanwhile: its news is stale
      if (ComChannelTable[which[k]].generation == generation[k]) found[which[k]] = result[k];
  }
}
}  // namespace

void ComMarkLineGone(ComChannel& channel) {
  if (channel.lineGone) return;
  channel.lineGone = true;
  ComReadModemStatus(channel);  // carrier off, with its change bit
}

bool ComTransmitHeld(const ComChannel& channel) {
  if (channel.ctsFlow) return !(channel.deviceModem & ModemCts);
  return (channel.xonXoff && channel.paused) || channel.txHold;
}

int64_t ComTickNow() { return ClockMonotonicMs() * 182 / 10000; }

namespace {
// The modem lines as the device has them now.
uint8_t ModemLinesNow(ComChannel& channel) {
  uint8_t now = 0;
  ModemRead read = ModemRead::LineGone;
  if (!channel.lineGone) read = channel.device.kind->modemStatus(channel.device, now);
  if (read == ModemRead::NoModemLines) now = ModemCts | ModemDsr | ModemDcd;
  if (read == ModemRead::LineGone) {
    channel.lineGone = true;
    // The far end is gone: no carrier, no modem. A line without modem
    // lines keeps its CTS, which was never real.
    now = channel.deviceModem & ~(ModemDcd | ModemDsr | ModemRi);
  }
  return now;
}
}  // namespace

void ComReadFirstModemStatus(ComChannel& channel) {
  channel.deviceModem = 0;  // a line found gone at once keeps nothing
  channel.deviceModem = ModemLinesNow(channel);
  channel.lastModemStatus = channel.deviceModem;
}

void ComReadModemStatus(ComChannel& channel) {
  uint8_t now = ModemLinesNow(channel);
  uint8_t before = channel.deviceModem;
  uint8_t changes = 0;
  if ((now ^ before) & ModemCts) changes |= StatusDeltaCts;
  if ((now ^ before) & ModemDsr) changes |= StatusDeltaDsr;
  if ((before & ModemRi) && !(now & ModemRi)) changes |= StatusRingEnded;
  if ((now ^ before) & ModemDcd) changes |= StatusDeltaDcd;
  channel.deviceModem = now;
  channel.lastModemStatus = now | changes;
  if (changes & StatusDeltaDcd) ComWakeDoor();
}

int ComDoorWakeFd() {
  if (doorWakeFd < 0) doorWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return doorWakeFd;
}

void ComWakeDoor() { SignalFd(ComDoorWakeFd()); }

void ComPumpKick() {
  pumpServe = true;
  if (pumpWakeFd >= 0) SignalFd(pumpWakeFd);
}

void ComPumpRearm() {
  if (pumpWakeFd >= 0) SignalFd(pumpWakeFd);
}

namespace {
// Every real wait of the door starts a pump that is due before it blocks:
// a wait ends for bytes from the caller or a change of the carrier only
// when the pump is there to see them.
int StartDueOnWait(struct pollfd*, int, int&) {
  ComPumpStartIfDue();
  return 0;
}
void NothingToHandle(const struct pollfd*, int) {}
const WaitService startDueOnWait = {StartDueOnWait, NothingToHandle};
}  // namespace

void ComPumpStartSoon() {
  if (pumpRunning) return;
  ComForgetQuickLook();
  ComPumpIsDue = true;
  WaitAddService(&startDueOnWait);
}

void ComPumpStartIfDue() {
  if (!ComPumpIsDue) return;
  ComPumpStart();
  ComPumpKick();  // it serves the open port at once
  void (*then)() = whenServed;
  whenServed = nullptr;
  if (then) then();
}

void ComWhenServed(void (*then)()) {
  if (!ComPumpIsDue) {
    then();
    return;
  }
  whenServed = then;
}

void ComPumpStart() {
  ComPumpIsDue = false;
  if (pumpRunning) return;
  if (pumpWakeFd < 0) pumpWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  pumpStop = false;
  // The pump takes none of the asynchronous signals: SIGHUP, SIGTERM, SIGINT
  // and SIGQUIT must reach the door's own thread, whose waits they end. The
  // signals of a fault of its own stay open to it, so that a fault on the
  // pump (a device that fails that way) still meets the console's crash
  // handler, which puts the terminal back, instead of the default action.
  const int faultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
  sigset_t asynchronous, before;
  sigfillset(&asynchronous);
  for (int signal : faultSignals) sigdelset(&asynchronous, signal);
  pthread_sigmask(SIG_SETMASK, &asynchronous, &before);
  pumpThread = std::thread(PumpMain);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pumpRunning = true;
}

void ComPumpStop() {
  ComPumpIsDue = false;
  whenServed = nullptr;  // the line was never served: nothing waits for it now
  WaitRemoveService(&startDueOnWait);
  if (!pumpRunning) return;
  pumpStop = true;
  ComPumpKick();
  pumpThread.join();
  pumpRunning = false;
}
