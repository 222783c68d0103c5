// The direct read: while the door waits (WaitForEvent), its poll watches
// the open lines for input too, beside the pump, and the door's own thread
// moves what came into the receive ring. A key then wakes the door at
// once, as it wakes the pump, instead of waking the pump first and the
// door only when the pump signals it: the wait for the door's wake-up no
// longer follows the pump's.
//
// Why nothing changes for the bytes: both threads read the device only
// with ComLock held and through the same receive (ComReceiveFromDevice),
// so the bytes enter the ring in the order the line gave them and every
// XON/XOFF rule applies as before; whichever thread comes second finds
// nothing to read. A pause the door's read begins or ends is the pump's to
// act on (holding the device's output, sending again): the pump is kicked
// for it. The pump still reads the line whenever the door is not waiting,
// while a long send runs among others, so that a caller's XOFF is seen as
// soon as it was.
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
  std::lock_guard<std::mutex> hold(ComLock);
  int used = 0;
  for (int i = 0; i < ComChannels && used < room; i++) {
    const ComChannel& channel = ComChannelTable[i];
    if (!channel.open || channel.suspended || channel.lineGone || channel.device.fd < 0) continue;
    // POLLRDHUP: a socket whose far end shut its side down.
    fds[used] = {channel.device.fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    watched[used] = i;
    watchedGeneration[used] = channel.generation;
    used++;
  }
  return used;
}

void Handle(const struct pollfd* fds, int count) {
  bool any = false;
  for (int k = 0; k < count; k++)
    if (fds[k].revents != 0) any = true;
  if (!any) return;
  bool kick = false;
  {
    std::lock_guard<std::mutex> hold(ComLock);
    for (int k = 0; k < count; k++) {
      short revents = fds[k].revents;
      if (revents == 0) continue;
      ComChannel& channel = ComChannelTable[watched[k]];
      if (channel.generation != watchedGeneration[k] || !channel.open || channel.suspended || channel.lineGone)
        continue;
      bool hungUp = (revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
      bool pausedBefore = channel.paused;
      if (ComReceiveFromDevice(channel, hungUp)) channel.lastLineStatus.fetch_or(LineDataReady);
      if (channel.paused != pausedBefore || channel.lineGone) kick = true;
    }
  }
  if (kick) ComPumpKick();
}

const WaitService directRead = {Prepare, Handle};
}  // namespace

void ComDirectReadWatch(bool on) {
  if (on)
    WaitAddService(&directRead);
  else
    WaitRemoveService(&directRead);
}
