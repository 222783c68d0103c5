// The door's reader of what watchers send, as the watchers' socket service
// takes a client's bytes: arbitrary bytes, cut into reads at arbitrary
// points. Byte 0 gives the read size less one (1 to 256 bytes a read).
//
// Whatever comes: the reader never keeps more than one read and one
// message header, nothing is taken after the client is to be dropped, and
// every key queued for the console is a DOS key (one character that is
// not NUL, or NUL and a scan code) and never F5.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/watch_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ConsoleClearFakeInput();
  size_t piece = size_t(data[0]) + 1;
  WatchClientState client;
  bool dropped = false;
  for (size_t at = 1; at < size && !dropped; at += piece) {
    size_t n = size - at < piece ? size - at : piece;
    dropped = !WatchServiceTakeBytes(client, std::string_view(reinterpret_cast<const char*>(data + at), n));
    if (client.reader.buffer.size() > WatchHeaderBytes + 2 + piece) abort();
  }
  for (std::string key = ConsoleReadKey(); !key.empty(); key = ConsoleReadKey()) {
    if (!client.watching) abort();
    bool character = key.size() == 1 && key[0] != '\0';
    bool extended = key.size() == 2 && key[0] == '\0';
    if (!character && !extended) abort();
    if (extended && key[1] == 63) abort();
  }
  return 0;
}
