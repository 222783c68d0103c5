// The direct read: while the door waits (WaitForEvent), its poll watches
// the open lines for input too, and the door's own thread moves what came
// into the receive ring. A key then wakes the door at once, instead of
// waking the pump first and the door only when the pump signals it.
//
// The input is the door's alone from its wait on (inputWithDoor), as long
// as nothing waits in the transmit ring: the pump then polls the line only
// for its hang-up and output room, so that a key wakes one thread, not two
// that meet on ComLock. The door keeps the input after the wait too, until
// it uses the port for anything else than a look at what came or a send:
// each look (ComDoorLooks) reads the line first, as the wait would have
// (unless the door's last read left it empty just now: the looks of one
// pass of its loop add no read to the wait's, ComDoorReadAgain), and a send reads it
// before its direct write (the same way) and gives the input back to
// the pump after it (so that an echo goes out before the pump is woken);
// every other operation gives it back before it acts (ComFindChannel), so
// that what came before it is read under the rules that held then. A pump
// given the input back polls for it again and reads what came meanwhile.
// A door that only looks and waits (GetInput waiting for a key) thus never
// wakes the pump.
//
// Why nothing changes for the bytes: both threads read the device only
// with ComLock held and through the same receive (ComReceiveFromDevice),
// so the bytes enter the ring in the order the line gave them and every
// XON/XOFF rule applies as before; whatever the door sees of the receive
// side it has read up to the moment it looks. A pause the door's read
// begins or ends is the pump's to act on (holding the device's output,
// sending again): the pump is kicked for it. While bytes wait in the ring
// (a long or held send) the pump keeps the input and reads it as it comes,
// so that a caller's XOFF stops its transmission as soon as it did; the
// hang-up of the line is the pump's to see in every state, and the door's
// too while it waits.
#include "platform/clock.h"
#include "platform/wait.h"
#include "support/serial/com_channel.h"

namespace {
// The channels whose devices the current wait watches, in poll order, and
// their generations, so that a port closed and opened again meanwhile is
// not read on stale news.
int watched[ComChannels];
int watchedGeneration[ComChannels];

int Prepare(struct pollfd* fds, int room, int& timeoutMs) {
  (void)timeoutMs;
  bool rearm = false;
  int used = 0;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    for (int i = 0; i < ComChannels && used < room; i++) {
      ComChannel& channel = ComChannelTable[i];
      if (!channel.open || channel.suspended || channel.lineGone || channel.device.fd < 0) continue;
      // POLLRDHUP: a socket whose far end shut its side down.
      fds[used] = {channel.device.fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
      watched[used] = i;
      watchedGeneration[used] = channel.generation;
      // A pump that still watches the input is woken to stop, so that the
      // next key does not wake it too (it would leave the key to the door,
      // but only after waking). With bytes in the ring the input stays the
      // pump's.
      if (channel.tx.count.load() == 0) {
        ComForgetQuickLook();
        channel.inputWithDoor = true;
        if (channel.pumpWatchesInput) rearm = true;
      } else if (channel.inputWithDoor) {
        channel.inputWithDoor = false;
        channel.doorEmptiedUs = -1;
        if (!channel.pumpWatchesInput) rearm = true;
      }
      used++;
    }
  }
  if (rearm) ComPumpRearm();
  return used;
}

void Handle(const struct pollfd* fds, int count) {
  bool kick = false;
  bool any = false;
  for (int k = 0; k < count; k++)
    if (fds[k].revents != 0) any = true;
  if (!any) return;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    for (int k = 0; k < count; k++) {
      short revents = fds[k].revents;
      if (revents == 0) continue;
      ComChannel& channel = ComChannelTable[watched[k]];
      if (channel.generation != watchedGeneration[k] || !channel.open || channel.suspended || channel.lineGone)
        continue;
      bool hungUp = (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
      if (ComDoorReadsLine(channel, hungUp)) kick = true;
    }
  }
  if (kick) ComPumpKick();
}

const WaitService directRead = {Prepare, Handle};
}  // namespace

bool ComDoorReadsLine(ComChannel& channel, bool hungUp) {
  bool pausedBefore = channel.paused;
  uint8_t line = 0;
  bool emptied = false;
  if (ComReceiveFromDevice(channel, hungUp, &emptied)) line = LineDataReady;
  channel.doorEmptiedUs = emptied ? ClockMonotonicUs() : -1;
  // The pump is not woken for what the door read: the line errors that
  // came with it are counted here, as its pass would count them.
  line |= ComCountLineErrors(channel);
  if (line != 0) channel.lastLineStatus.fetch_or(line);
  return channel.paused != pausedBefore || channel.lineGone;
}

bool ComDoorReadAgain(const ComChannel& channel) {
  return channel.doorEmptiedUs < 0 || ClockMonotonicUs() - channel.doorEmptiedUs >= ComReadAgainUs;
}

void ComDoorLooks(ComChannel& channel) {
  if (!channel.inputWithDoor || !ComDoorReadAgain(channel)) return;
  bool serve = false;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    if (channel.inputWithDoor && channel.open && !channel.suspended && !channel.lineGone)
      serve = ComDoorReadsLine(channel, false);
  }
  if (serve) ComPumpKick();
}

void ComDoorGivesInputBack(ComChannel& channel, bool readFirst) {
  if (!channel.inputWithDoor) return;
  bool serve = false;
  bool rearm = false;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    if (readFirst && channel.open && !channel.suspended && !channel.lineGone)
      serve = ComDoorReadsLine(channel, false);
    channel.inputWithDoor = false;
    channel.doorEmptiedUs = -1;
    rearm = !channel.pumpWatchesInput;
  }
  if (serve)
    ComPumpKick();
  else if (rearm)
    ComPumpRearm();
}

void ComDirectReadWatch(bool on) {
  if (on)
    WaitAddService(&directRead);
  else
    WaitRemoveService(&directRead);
}
