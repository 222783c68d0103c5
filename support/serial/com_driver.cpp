// The serial-port driver: ports 1 to 16 over two channels, each with a
// receive ring and a transmit ring of 8192 bytes in one 16,384-byte area.
//
// Who does what:
// - The door's own thread (the foreground) calls the Com operations. It
//   fills the transmit ring (ComSend, all or nothing) and empties the
//   receive ring (ComReceive, at most 1024 bytes a call), and changes the
//   settings under ComLock.
// - The pump thread (com_pump.cpp) stands in for the UART's interrupt
//   handler and the timer tick: it empties the transmit ring into the
//   device and fills the receive ring from it, keeps the modem and line
//   status, and runs the flow control. It holds ComLock while it serves.
// - The rings are single-producer, single-consumer queues (com_rings.cpp):
//   the foreground owns the transmit write and the receive read positions,
//   the pump the other two, and the counts change only by atomic steps.
// - The direct write (com_direct_write.cpp): a send that finds the ring
//   empty and nothing holding the line writes to the device itself, under
//   ComLock, and queues only what the device did not take; a long send on
//   a free line waits for the device itself and queues nothing.
// - The direct read (com_direct_read.cpp): while the door waits, and after
//   its wait until it next uses the port for more than a look or a send,
//   the door's own thread reads the line's input and the pump leaves it
//   alone, watching only for the hang-up: a key then wakes one thread.
// - Waking: the foreground kicks the pump through an eventfd when it queues
//   bytes into an empty ring; the pump signals the door's eventfd (a source
//   of WaitForEvent) when bytes arrive, room appears for a waiting send, or
//   the carrier changes.
// - Restoring: every open saves the device's settings and modem lines
//   (platform/serial_device.h); ComClose and every end of the program
//   (AtProgramEnd, and atexit for a plain return from main) put them back
//   and end the pump thread.
#include "support/serial/com_driver.h"

#include <algorithm>

#include <errno.h>
#include <string.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/line_stages.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/serial/com_channel.h"

ComChannel ComChannelTable[ComChannels];
std::mutex ComLock;

namespace {
bool initialised = false;
bool noCloseAtExit = false;
bool doorWakeAdded = false;
pid_t ownerProcess = 0;  // the process that opened the ports

// How long a closing port waits for its last bytes when none go out.
constexpr int CloseStallMs = 2000;

bool AnyOpen() {
  for (const ComChannel& channel : ComChannelTable)
    if (channel.open) return true;
  return false;
}

// Blocks until the door's wake-up descriptor is signalled, a signal that
// ends the call arrives, or timeoutMs passes; with outFd (not -1), also
// until that descriptor can take bytes or has hung up: true when it can.
// The signal handlers write to a descriptor of their own after they set
// the flag: with it, testing the flag and then polling misses no signal. Without it (the
// handlers not installed), the four signals are blocked while the flag is
// tested and unblocked only inside ppoll, so that one arriving in between
// still ends the wait at once.
bool WaitOnDoorWake(int timeoutMs, int outFd = -1) {
  struct timespec limit = {timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  uint64_t count;  // one read of an eventfd takes its whole count
  int signalFd = CallOverWakeFd();
  if (signalFd >= 0) {
    if (CallOverSignalled()) return false;
    struct pollfd fds[3] = {{ComDoorWakeFd(), POLLIN, 0}, {signalFd, POLLIN, 0}, {outFd, POLLOUT, 0}};
    if (poll(fds, outFd >= 0 ? 3 : 2, timeoutMs) <= 0) return false;
    if ((fds[0].revents & POLLIN) && read(fds[0].fd, &count, sizeof count) < 0) {
    }
    // What is left of a signal whose flag has been cleared since (a test
    // does that) would end every later wait at once: it is dropped.
    if ((fds[1].revents & POLLIN) && !CallOverSignalled()) WaitDrainFd(signalFd);
    return outFd >= 0 && fds[2].revents != 0;
  }
  sigset_t ending, before;
  sigemptyset(&ending);
  sigaddset(&ending, SIGHUP);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  bool writable = false;
  if (!CallOverSignalled()) {
    struct pollfd fds[2] = {{ComDoorWakeFd(), POLLIN, 0}, {outFd, POLLOUT, 0}};
    if (ppoll(fds, outFd >= 0 ? 2 : 1, timeoutMs < 0 ? nullptr : &limit, &before) > 0 &&
        (fds[0].revents & POLLIN) && read(fds[0].fd, &count, sizeof count) < 0) {
    }
    writable = outFd >= 0 && fds[1].revents != 0;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return writable;
}

// The last bytes of the call still go out before the port is put back:
// until the ring and the device are empty (true), or (false) the carrier
// drops, the call is ended by a signal, or nothing has moved for a while (a
// CTS or XOFF hold that never ends).
bool LastBytesWentOut(int index) {
  ComChannel& channel = ComChannelTable[index];
  int64_t lastMove = ClockMonotonicMs();
  long lastLeft = -1;
  for (;;) {
    long left;
    {
      std::lock_guard<std::mutex> hold(ComLock);
      if (channel.lineGone || channel.suspended || !(channel.deviceModem & ModemDcd)) return false;
      left = channel.tx.count.load() + channel.device.kind->outputQueued(channel.device);
    }
    if (left == 0) return true;
    if (CallOverSignalled()) return false;
    int64_t now = ClockMonotonicMs();
    if (left != lastLeft) {
      lastLeft = left;
      lastMove = now;
    } else if (now - lastMove >= CloseStallMs) {
      return false;
    }
    // The pump says when the ring is empty; what the device still holds
    // shows only when asked, so look again every tenth of a second.
    ComRoomWanted[index] = channel.tx.size;
    WaitOnDoorWake(100);
    ComRoomWanted[index] = 0;
  }
}

// When the wait for the last bytes gives up, what the device still holds
// is dropped before the settings go back: a real port whose CTS is held low
// would otherwise keep the close waiting in the kernel for its closing wait
// (30 seconds by default) after the door has given up.
void DrainBeforeClose(int index) {
  if (LastBytesWentOut(index)) return;
  std::lock_guard<std::mutex> hold(ComLock);
  ComChannel& channel = ComChannelTable[index];
  if (channel.open && channel.device.kind->flushOutput) channel.device.kind->flushOutput(channel.device);
}

void CloseAllPorts() {
  // A child process that ends without exec (through exit, not _exit) has
  // no pump thread and must leave the parent's port alone.
  if (ownerProcess != 0 && getpid() != ownerProcess) return;
  if (!noCloseAtExit) {
    for (int i = 0; i < ComChannels; i++)
      if (ComChannelTable[i].open) DrainBeforeClose(i);  // at once after a signal
  }
  ComPumpStop();
  std::lock_guard<std::mutex> hold(ComLock);
  for (ComChannel& channel : ComChannelTable) {
    if (noCloseAtExit) continue;  // the ports stay as the door left them
    if (channel.open) ComCloseChannel(channel);
    channel.port = 0;
    channel.base = 0;
    channel.irq = 0;
  }
  if (!noCloseAtExit)
    for (int port = 1; port <= ComPorts; port++) ComPortTable[port].channel = -1;
  if (doorWakeAdded) {
    WaitRemoveSource(ComDoorWakeFd());
    ComDirectReadWatch(false);
    doorWakeAdded = false;
  }
  initialised = false;  // the next port operation arms the exit handling again
}

void AtExitCloseAll() { CloseAllPorts(); }

// A device answers for the port when its node exists as a character
// device; whether it is a terminal shows when it is opened. A port
// attached to another kind of line (standard I/O, a socket) shows it only
// when it is opened.
bool DeviceAnswers(int port) {
  if (SerialPortAttached(port)) return true;
  struct stat info;
  std::string path = SerialDevicePathForPort(port);
  if (stat(path.c_str(), &info) != 0) {
    SerialSetOpenFailure(strerror(errno));
    return false;
  }
  if (!S_ISCHR(info.st_mode)) {
    SerialSetOpenFailure("not a terminal");
    return false;
  }
  return true;
}

int16_t CheckLine(int rate, int parity, int stopBits, int dataBits, const ComRate*& found) {
  found = ComFindRate(rate);
  if (!found) return ComBadRate;
  if (parity < 0 || parity > 4) return ComBadParity;
  if (stopBits != 1 && stopBits != 2) return ComBadStopBits;
  if (dataBits < 5 || dataBits > 8) return ComBadDataBits;
  return ComDone;
}
}  // namespace

void ComInitialise() {
  if (initialised) return;
  initialised = true;
  ownerProcess = getpid();
  AtProgramEnd(CloseAllPorts);
  static bool atExitRegistered = false;
  if (!atExitRegistered) {
    atExitRegistered = true;
    atexit(AtExitCloseAll);
  }
  // The PC asked the BIOS for the machine model here (a PS/2 got its own
  // port table) and copied the BIOS's COM addresses into ports 1 to 4.
  // Linux has neither: the start values stand until ComUsePs2Table or
  // ComSetPortAddress.
}

int ComFindChannelAsIs(int port, int16_t& error) {
  ComInitialise();
  if (port < 1 || port > ComPorts) {
    error = ComBadPort;
    return -1;
  }
  int assigned = ComPortTable[port].channel;
  if (assigned >= 0) {
    error = ComDone;
    return assigned;
  }
  int free = -1;
  for (int i = 0; i < ComChannels && free < 0; i++)
    if (ComChannelTable[i].port == 0) free = i;
  if (free < 0) {
    error = ComNoChannel;
    return -1;
  }
  if (!DeviceAnswers(port)) {
    error = ComNoUart;
    return -1;
  }
  ComChannelTable[free].port = port;
  ComPortTable[port].channel = static_cast<int8_t>(free);
  error = ComDone;
  return free;
}

int ComFindChannel(int port, int16_t& error) {
  int index = ComFindChannelAsIs(port, error);
  if (index >= 0) ComDoorGivesInputBack(ComChannelTable[index]);
  return index;
}

namespace {
// The channel of a port that has one, once the exit handling is armed (the
// case of every look at an open port); -1 for ComFindChannelAsIs to decide.
inline int AssignedChannel(int port) {
  return initialised && port >= 1 && port <= ComPorts ? ComPortTable[port].channel : -1;
}

// The open channel of a port, or nullptr with the error set.
ComChannel* OpenChannelOf(int port, int16_t& error) {
  int index = AssignedChannel(port);
  if (index >= 0)
    error = ComDone;
  else
    index = ComFindChannelAsIs(port, error);
  if (index < 0) return nullptr;
  if (!ComChannelTable[index].open) {
    error = ComNotOpen;
    return nullptr;
  }
  return &ComChannelTable[index];
}
}  // namespace

ComChannel* ComLookChannel(int port, int16_t& error) {
  ComChannel* channel = OpenChannelOf(port, error);
  if (!channel) return nullptr;
  ComDoorLooks(*channel);
  ComPumpStartIfDue();
  return channel;
}

ComChannel* ComStatusChannel(int port, int16_t& error) {
  ComChannel* channel = OpenChannelOf(port, error);
  if (!channel) return nullptr;
  if (channel->inputWithDoor) ComDoorLooks(*channel);  // no call while the pump has the input
  // The carrier test of the first send finds the status the open has just
  // read; a door that keeps looking without using the port gets the pump.
  if (ComPumpDue() && ClockMonotonicMs() - channel->openMs >= ComOpenStatusMs) ComPumpStartIfDue();
  return channel;
}

namespace {
[[gnu::noinline]] uint8_t ModemStatusAfterLook(int port) {
  int16_t error;
  ComChannel* channel = ComStatusChannel(port, error);
  return channel ? channel->lastModemStatus.load() : 0;
}
}  // namespace

ComQuickLook ComQuickLookNow;

void ComForgetQuickLook() { ComQuickLookNow = ComQuickLook{}; }

// Beside the look, so that the carrier test of every printed piece makes
// one call into the driver. The usual case, an open port whose input the
// pump has and no pump due, has nothing to look at or start: its status
// is read at once, without the look's frame, and from the second look on
// without finding its channel again.
uint8_t ComModemStatus(int port) {
  if (port == ComQuickLookNow.port && ComQuickLookNow.status) return ComQuickLookNow.status->load();
  const int index = AssignedChannel(port);
  if (index >= 0) {
    const ComChannel& channel = ComChannelTable[index];
    if (channel.open && !channel.inputWithDoor.load() && !ComPumpDue()) {
      ComQuickLookNow = ComQuickLook{port, &channel.lastModemStatus};
      return channel.lastModemStatus.load();
    }
  }
  return ModemStatusAfterLook(port);
}

ComChannel* ComSendChannel(int port, int16_t& error) { return OpenChannelOf(port, error); }

ComChannel* ComOpenChannel(int port, int16_t& error) {
  ComChannel* channel = OpenChannelOf(port, error);
  if (!channel) return nullptr;
  ComDoorGivesInputBack(*channel);
  ComPumpStartIfDue();
  return channel;
}

void ComOpen(int port, int rate, char parity, int stopBits, int dataBits, int16_t& error) {
  SerialSetOpenFailure("");  // the kinds and the device check say why this open fails
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  ComChannel& channel = ComChannelTable[index];
  if (channel.open) {
    // Opening again would save the driver's own settings as the ones to
    // put back at the end; ComSetLine changes an open port.
    error = ComStillOpen;
    return;
  }
  channel.irq = ComPortTable[port].irq;
  channel.base = ComPortTable[port].address;
  const ComRate* found = nullptr;
  error = CheckLine(rate, static_cast<unsigned char>(parity), stopBits, dataBits, found);
  if (error != ComDone) return;
  std::unique_lock<std::mutex> hold(ComLock);
  channel.rateCode = static_cast<int16_t>(rate);
  channel.parity = static_cast<uint8_t>(parity);
  channel.stopBits = static_cast<uint8_t>(stopBits);
  channel.dataBits = static_cast<uint8_t>(dataBits);
  channel.divisor = found->divisor;
  channel.lineControl = ComLineControlByte(channel.parity, stopBits, dataBits);

  // The device layer keeps the settings and modem lines as they were
  // before the open, in place of the UART's five saved registers.
  channel.device = SerialDevice{};
  // The telnet and UTF-8 stages, where the command line asked for them,
  // stand between the driver and the line.
  channel.device.kind = LineStagesWrap(SerialDeviceKindForPort(port));
  if (!channel.device.kind->open(channel.device, SerialDevicePathForPort(port))) {
    channel.port = 0;  // nothing answers there: the channel stays free
    ComPortTable[port].channel = -1;
    error = ComNoUart;
    return;
  }
  SerialDevice& device = channel.device;
  if (!device.kind->configure(device, found->bitsPerSecond, channel.parity, stopBits, dataBits)) {
    device.kind->restore(device);
    error = ComBadRate;  // the device cannot run at that rate or format
    return;
  }
  device.kind->setCtsFlow(device, channel.ctsFlow);
  device.kind->setModemLine(device, ModemDtr | ModemRts, true);
  channel.interruptEnable = 0x0F;
  channel.modemControl = 0x0B;  // DTR, RTS, OUT2
  device.kind->flushInput(device);  // what waited before the open is dropped

  channel.lineGone = false;
  channel.paused = false;
  channel.suspended = false;
  channel.delayCountdown = 0;
  channel.charDelay = 0;
  channel.breakCount = channel.framingCount = channel.parityCount = channel.overrunCount = 0;
  channel.sentCount = 0;
  channel.lastLineStatus = LineTxEmpty | LineTxIdle;
  // Errors the device counted before this open are not this call's.
  channel.noErrorCounts = !device.kind->lineErrors(device, channel.errorTotals);
  channel.haveErrorTotals = !channel.noErrorCounts;
  channel.openTick = channel.lastLineErrorTick = channel.lastServiceTick = ComTickNow();
  channel.openMs = ClockMonotonicMs();
  ComReadFirstModemStatus(channel);
  ComRingsLayout(channel);
  channel.generation++;
  channel.open = true;
  hold.unlock();

  if (!doorWakeAdded) {
    WaitAddSource(ComDoorWakeFd());
    ComDirectReadWatch(true);
    doorWakeAdded = true;
  }
  ComPumpStartSoon();
  ComPumpKick();  // a pump already running serves this port too
  error = ComDone;
}

void ComSetPortAddress(int port, int address, int irq, int16_t& error) {
  int16_t ignored;
  ComFindChannel(port, ignored);
  if (port < 1 || port > ComPorts) {
    error = ComBadPort;
    return;
  }
  if (irq < 0 || irq > 15) {
    error = ComBadIrq;
    return;
  }
  ComPortTable[port].address = static_cast<uint16_t>(address);
  ComPortTable[port].irq = static_cast<int16_t>(irq);
  error = ComDone;
}

// Both sends first offer the bytes to the direct write (com_direct_write.cpp),
// which takes what the device takes when the ring is empty and nothing
// holds the line; the rest goes into the ring with one step of its count,
// and the pump is kicked once, when the ring was empty before.
void ComSendBlock(int port, const uint8_t* bytes, int count, int16_t& error) {
  ComChannel* channel = ComSendChannel(port, error);
  if (!channel || count <= 0) return;
  ComRing& tx = channel->tx;
  // All or nothing as before: a text the ring could not hold is refused
  // even when the device might have taken it.
  if (tx.count.load() + count > tx.size) {
    ComDoorGivesInputBack(*channel);
    error = ComNoRoom;
    return;
  }
  int direct = std::max(0, ComWriteDirect(*channel, bytes, count));
  ComPumpStartIfDue();
  if (direct < count && ComRingPut(tx, channel->area, bytes + direct, count - direct)) ComPumpKick();
}

// The device may take more than the ring holds; the ring then takes what
// it has room for of the rest.
void ComSendSome(int port, const uint8_t* bytes, int count, int& taken, int16_t& error) {
  taken = 0;
  ComChannel* channel = ComSendChannel(port, error);
  if (!channel || count <= 0) return;
  ComRing& tx = channel->tx;
  int direct = std::max(0, ComWriteDirect(*channel, bytes, count));
  ComPumpStartIfDue();
  int room = tx.size - tx.count.load();
  int queued = count - direct < room ? count - direct : room;
  taken = direct + queued;
  if (queued > 0 && ComRingPut(tx, channel->area, bytes + direct, queued)) ComPumpKick();
}

namespace {
// The descriptor a wait for room on the device polls; -1 none (a test's
// device may have none: its bytes go the ring's way).
int DeviceOutputFd(const SerialDevice& device) { return device.outFd >= 0 ? device.outFd : device.fd; }
}  // namespace

void ComSendDirect(int port, const uint8_t* bytes, int count, int& taken, int16_t& error) {
  taken = -1;
  ComChannel* channel = ComSendChannel(port, error);
  if (!channel) return;
  if (count > 0 && DeviceOutputFd(channel->device) >= 0) taken = ComWriteDirect(*channel, bytes, count);
  ComDoorGivesInputBack(*channel);
  ComPumpStartIfDue();
}

bool ComWaitForDevice(int port, int timeoutMs) {
  int16_t error;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return false;
  int outFd = DeviceOutputFd(channel->device);
  return outFd >= 0 && WaitOnDoorWake(timeoutMs, outFd);
}

void ComSend(int port, const std::string& text, int16_t& error) {
  ComSendBlock(port, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), error);
}

void ComReceive(int port, int maximum, std::string& text, int16_t& error) {
  text.clear();
  ComChannel* channel = ComLookChannel(port, error);
  if (!channel || maximum <= 0) return;
  if (maximum > ComMaxReceive) maximum = ComMaxReceive;
  uint8_t bytes[ComMaxReceive];
  int got = ComRingTake(channel->rx, channel->area, bytes, maximum);
  text.assign(reinterpret_cast<const char*>(bytes), got);
}

void ComRxCount(int port, int& count, int16_t& error) {
  count = 0;
  ComChannel* channel = ComLookChannel(port, error);
  if (channel) count = channel->rx.count.load();
}

void ComTxStatus(int port, int& sent, int& waiting, int16_t& error) {
  sent = waiting = 0;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  sent = channel->sentCount.exchange(0);
  waiting = channel->tx.count.load();
}

void ComModemBits(int port, int flags[8], int16_t& error) {
  for (int i = 0; i < 8; i++) flags[i] = 0;
  ComChannel* channel = ComLookChannel(port, error);
  if (!channel) return;
  uint8_t status = channel->lastModemStatus.load();
  for (int i = 0; i < 8; i++) flags[i] = (status >> (7 - i)) & 1;  // DCD first
}

void ComSetCtsFlow(int port, bool on, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  ComChannel& channel = ComChannelTable[index];
  {
    std::lock_guard<std::mutex> hold(ComLock);
    channel.ctsFlow = on;
    if (channel.open) channel.device.kind->setCtsFlow(channel.device, on);
  }
  if (channel.open) ComPumpKick();
}

void ComSuspend(int port, int16_t& error) {
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  std::lock_guard<std::mutex> hold(ComLock);
  channel->suspended = true;
}

void ComResume(int port, int16_t& error) {
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel) return;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    channel->suspended = false;
  }
  // Bytes that came meanwhile waited in the device's own buffer; the pump
  // takes them now.
  ComPumpKick();
}

void ComCloseChannel(ComChannel& channel) {
  channel.device.kind->restore(channel.device);
  ComForgetQuickLook();
  channel.open = false;
  channel.paused = false;
  channel.inputWithDoor = false;
  channel.doorEmptiedUs = -1;
  channel.generation++;
}

void ComClose(int port, int16_t& error) {
  int index = ComFindChannel(port, error);
  if (index < 0) return;
  if (!ComChannelTable[index].open) {
    error = ComNotOpen;
    return;
  }
  DrainBeforeClose(index);
  {
    std::lock_guard<std::mutex> hold(ComLock);
    ComCloseChannel(ComChannelTable[index]);
  }
  if (AnyOpen())
    ComPumpKick();  // it must stop polling the closed device
  else
    ComPumpStop();
}

void ComWaitForRoom(int port, int count, int timeoutMs) {
  int16_t error;
  ComChannel* channel = ComOpenChannel(port, error);
  if (!channel || count <= 0) return;
  int index = static_cast<int>(channel - ComChannelTable);
  ComRing& tx = channel->tx;
  // More than the ring holds never fits: waiting for it would never end.
  if (count > tx.size) return;
  uint8_t carrier = channel->lastModemStatus.load() & ModemDcd;
  int64_t end = ClockMonotonicMs() + timeoutMs;
  for (;;) {
    ComRoomWanted[index] = count;
    if (tx.size - tx.count.load() >= count) break;
    if ((channel->lastModemStatus.load() & ModemDcd) != carrier || CallOverSignalled()) break;
    int64_t left = end - ClockMonotonicMs();
    if (left <= 0) break;
    WaitOnDoorWake(static_cast<int>(left));
  }
  ComRoomWanted[index] = 0;
}

void ComNoCloseAtExit(bool on) { noCloseAtExit = on; }
