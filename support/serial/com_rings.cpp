// The two rings of a channel. Each is a single-producer, single-consumer
// queue: the side that fills it moves only the write position and raises
// the count, the side that empties it moves only the read position and
// lowers the count. The count is raised only after the bytes are in place
// and lowered only after they are taken, so either side may run at any
// moment on the pump thread.
#include <cstring>

#include "support/serial/com_channel.h"

void ComRingEmpty(ComRing& ring) {
  ring.readPos = ring.writePos = ring.start;
  ring.count.store(0);
}

void ComRingsLayout(ComChannel& channel) {
  // The receive ring comes first in the area, the transmit ring after it.
  channel.rx.start = 0;
  channel.rx.size = channel.rxSize;
  channel.tx.start = channel.rxSize;
  channel.tx.size = ComAreaBytes - channel.rxSize;
  for (ComRing* ring : {&channel.rx, &channel.tx}) {
    ring->last = ring->start + ring->size - 1;
    ComRingEmpty(*ring);
  }
}

bool ComRingPut(ComRing& ring, uint8_t* area, const uint8_t* bytes, int count) {
  // The part up to the end of the ring and the part after the wrap go in
  // first; then one step of the count hands all of them to the pump. The
  // count before that step tells whether the ring was empty: the pump
  // looks at the count after its own last step before it sleeps, so it is
  // asleep (or about to see these bytes) exactly then.
  int first = ring.last - ring.writePos + 1;
  if (first > count) first = count;
  memcpy(area + ring.writePos, bytes, first);
  if (count > first) memcpy(area + ring.start, bytes + first, count - first);
  ring.writePos = ring.start + (ring.writePos - ring.start + count) % ring.size;
  return ring.count.fetch_add(count) == 0;
}

int ComRingTake(ComRing& ring, const uint8_t* area, uint8_t* bytes, int count) {
  int waiting = ring.count.load();
  if (count > waiting) count = waiting;
  int done = 0;
  while (done < count) {
    int piece = ring.last - ring.readPos + 1;
    if (piece > count - done) piece = count - done;
    memcpy(bytes + done, area + ring.readPos, piece);
    ring.readPos += piece;
    if (ring.readPos > ring.last) ring.readPos = ring.start;
    ring.count.fetch_sub(piece);
    done += piece;
  }
  return done;
}
