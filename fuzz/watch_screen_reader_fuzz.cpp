// The watcher's reader of what the door sends (door-watch's side):
// arbitrary bytes, cut into reads at arbitrary points. Byte 0 gives the read
// size less one (1 to 256 bytes a read).
//
// Whatever comes: the reader never keeps more than one read and one
// Screen, and every message it gives has a length its type allows; a
// decoded Screen puts the cursor on the 80 x 25 screen, and a decoded
// Welcome encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/watch_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = size_t(data[0]) + 1;
  WatchReader reader;
  reader.side = WatchSide::Watcher;
  for (size_t at = 1; at < size; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    WatchReaderFeed(reader, std::string_view(reinterpret_cast<const char*>(data + at), n));
    uint8_t type = 0;
    std::string payload;
    WatchRead result;
    while ((result = WatchReaderNext(reader, type, payload)) == WatchRead::Message) {
      if (type == WatchScreen) {
        if (payload.size() != WatchScreenBytes) abort();
        WatchScreenMessage screen;
        if (WatchDecodeScreen(payload, screen) && (screen.cursorRow >= 25 || screen.cursorColumn >= 80)) abort();
      } else if (type == WatchWelcome) {
        WatchWelcomeMessage welcome;
        if (WatchDecodeWelcome(payload, welcome) && WatchEncodeWelcome(welcome).substr(WatchHeaderBytes) != payload)
          abort();
      } else {
        abort();
      }
    }
    if (result == WatchRead::Bad) {
      if (!reader.buffer.empty() || reader.problem.empty()) abort();
      return 0;
    }
    if (reader.buffer.size() > WatchHeaderBytes + WatchScreenBytes + piece) abort();
  }
  return 0;
}
