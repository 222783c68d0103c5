// What a running door and a watcher (door-watch) say to each other over
// the door's UNIX-domain socket. Version 1.
//
// Every message is a header of 5 bytes and then its payload:
//   offset 0  1 byte   the message type (below)
//   offset 1  4 bytes  the payload's length in bytes, unsigned, big-endian
//   offset 5  length   the payload
// All numbers are big-endian (network order). A message of an unknown
// type, or whose length is outside the bounds its type allows, is an
// error: the reader says so as soon as the header is in, before it keeps
// any of the payload, and the connection is dropped.
//
// Watcher to door:
//   Hello  (01h), 3 bytes: version (2 bytes, 1), purpose (1 byte: 1 asks
//          for the door's description only, 2 watches the screen). It is
//          the first message; the door answers with Welcome, and for a
//          watch goes on with Screen messages.
//   Key    (02h), 1 or 2 bytes: one key as the PC keyboard gives it: one
//          character of code page 437 (not NUL), or NUL and a scan code
//          (F1 to F10 are 59 to 68, Alt-X 45, Alt-N 49).
// Door to watcher:
//   Welcome (81h), 22 to 532 bytes:
//     offset 0   2 bytes  version (1)
//     offset 2   2 bytes  node number (0: a door without a node)
//     offset 4   4 bytes  process id
//     offset 8   8 bytes  start of the door, seconds since 1970 (UTC)
//     offset 16  4 bytes  minutes left, signed
//     offset 20  1 byte   n, then n bytes: the caller's name
//     then       1 byte   m, then m bytes: the program's name and version
//     (both texts in code page 437; nothing may follow them)
//   Screen  (82h), 4003 bytes: the local screen as video memory holds it:
//     offset 0  1 byte   cursor row (0 to 24)
//     offset 1  1 byte   cursor column (0 to 79)
//     offset 2  1 byte   flags: bit 0 the cursor is shown
//     offset 3  4000     80 x 25 cells of character and attribute, row by
//                        row; rows 24 and 25 are the status lines
// The door sends the whole screen each time, at most 30 times a second;
// changes in between are folded into the next one. When the door ends it
// closes the socket: the watcher reads the end of the stream.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t WatchVersion = 1;
constexpr size_t WatchHeaderBytes = 5;

enum WatchType : uint8_t {
  WatchHello = 0x01,
  WatchKey = 0x02,
  WatchWelcome = 0x81,
  WatchScreen = 0x82,
};

enum WatchPurpose : uint8_t { WatchPurposeDescribe = 1, WatchPurposeWatch = 2 };

constexpr int WatchScreenCellBytes = 4000;
constexpr size_t WatchScreenBytes = 3 + WatchScreenCellBytes;
constexpr size_t WatchWelcomeFixedBytes = 20;
constexpr size_t WatchTextMax = 255;

struct WatchHelloMessage {
  uint16_t version = 0;
  uint8_t purpose = 0;
};

struct WatchWelcomeMessage {
  uint16_t version = WatchVersion;
  uint16_t node = 0;
  uint32_t pid = 0;
  int64_t startedAt = 0;
  int32_t minutesLeft = 0;
  std::string callerName;
  std::string program;
};

struct WatchScreenMessage {
  uint8_t cursorRow = 0, cursorColumn = 0;
  bool cursorShown = false;
  uint8_t cells[WatchScreenCellBytes];
};

// One message, whole, as it goes on the socket.
std::string WatchEncodeHello(const WatchHelloMessage& hello);
std::string WatchEncodeKey(std::string_view key);
std::string WatchEncodeWelcome(const WatchWelcomeMessage& welcome);  // texts cut to 255 bytes
std::string WatchEncodeScreen(const WatchScreenMessage& screen);

// Which side a reader is on: the door reads what watchers send, a watcher
// what the door sends. Each accepts only its side's types.
enum class WatchSide { Door, Watcher };

enum class WatchRead { Message, NeedMore, Bad };

// The bytes of one connection as they arrive. Taking the messages out with
// WatchReaderNext after every feed keeps it to one message (the largest
// is a Screen) and the bytes of one read, so a peer cannot make it grow.
struct WatchReader {
  WatchSide side = WatchSide::Door;
  std::string buffer;
  std::string problem;  // why the stream is bad, once it is
};

// Adds bytes; once the stream is bad nothing more is kept.
void WatchReaderFeed(WatchReader& reader, std::string_view bytes);

// The next whole message. Message: type and payload are set, and the
// message is gone from the buffer. NeedMore: nothing whole yet. Bad: the
// stream is broken for good (reader.problem says how); every later call
// says Bad too.
WatchRead WatchReaderNext(WatchReader& reader, uint8_t& type, std::string& payload);

// The payloads, each checked field by field: false when the payload is not
// one of its type (then the output is not to be used).
bool WatchDecodeHello(std::string_view payload, WatchHelloMessage& hello);
bool WatchDecodeKey(std::string_view payload, std::string& key);
bool WatchDecodeWelcome(std::string_view payload, WatchWelcomeMessage& welcome);
bool WatchDecodeScreen(std::string_view payload, WatchScreenMessage& screen);
