// The watchers' protocol: encoders, and the reader that checks every length
// before it uses it. The layout is in watch_protocol.h.
#include "platform/watch_protocol.h"

#include <cstring>

namespace {
// What each type may carry, and who sends it.
struct WatchTypeEntry {
  uint8_t type;
  // A type sent to the wrong side is refused just like an unknown one.
  WatchSide readBy;
  // Both bounds are inclusive and count the payload without its header.
  uint32_t minLength, maxLength;
  const char* name;
};
// The 2 added to Welcome's fixed 20 bytes is the length byte of each text: 22 bytes with both
// empty, 20 + 2 + 2 * 255 = 532 with both full.
const WatchTypeEntry watchTypes[] = {
    {WatchHello, WatchSide::Door, 3, 3, "Hello"},
    {WatchKey, WatchSide::Door, 1, 2, "Key"},
    {WatchWelcome, WatchSide::Watcher, WatchWelcomeFixedBytes + 2,
     WatchWelcomeFixedBytes + 2 + 2 * WatchTextMax, "Welcome"},
    {WatchScreen, WatchSide::Watcher, WatchScreenBytes, WatchScreenBytes, "Screen"},
};

const WatchTypeEntry* FindType(uint8_t type) {
  for (const WatchTypeEntry& entry : watchTypes)
    if (entry.type == type) return &entry;
  return nullptr;
}

void Put8(std::string& out, uint8_t v) { out += char(v); }
// High byte first, so 0x1234 goes out as 12h, 34h. The wider writers split their value in halves
// and end up here, which keeps the same order.
void Put16(std::string& out, uint16_t v) {
  Put8(out, uint8_t(v >> 8));
  Put8(out, uint8_t(v));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, uint16_t(v >> 16));
  Put16(out, uint16_t(v));
}
void Put64(std::string& out, uint64_t v) {
  Put32(out, uint32_t(v >> 32));
  Put32(out, uint32_t(v));
}

// The length field leaves out the header. Nothing is checked against watchTypes here, so a payload
// outside its bounds is refused only by the reader.
std::string Message(uint8_t type, const std::string& payload) {
  std::string out;
  out.reserve(WatchHeaderBytes + payload.size());
  Put8(out, type);
  Put32(out, uint32_t(payload.size()));
  out += payload;
  return out;
}

// Reads fields in order; any read past the end marks the whole read bad.
struct Fields {
  // A view, not a copy: the payload must outlive this reader.
  std::string_view bytes;
  size_t at = 0;
  bool ok = true;
  // `at` never passes the end, so the subtraction cannot wrap, whereas `at + n` could. Once false,
  // ok stays false, so callers can read every field and check once at the end.
  bool Have(size_t n) {
    if (!ok || n > bytes.size() - at) ok = false;
    return ok;
  }
  // Width is at most 8 bytes. A failed read gives 0 and does not move `at`.
  uint64_t Number(int width) {
    if (!Have(size_t(width))) return 0;
    uint64_t v = 0;
    for (int i = 0; i < width; i++) v = v << 8 | uint8_t(bytes[at++]);
    return v;
  }
  std::string Text() {
    // If the length byte itself is missing, n is 0, but ok is already false and Have(0) still
    // fails.
    size_t n = size_t(Number(1));
    if (!Have(n)) return "";
    std::string text(bytes.substr(at, n));
    at += n;
    return text;
  }
  bool AllUsed() const { return ok && at == bytes.size(); }
};
}  // namespace

std::string WatchEncodeHello(const WatchHelloMessage& hello) {
  std::string payload;
  Put16(payload, hello.version);
  Put8(payload, hello.purpose);
  return Message(WatchHello, payload);
}

std::string WatchEncodeKey(std::string_view key) { return Message(WatchKey, std::string(key)); }

std::string WatchEncodeWelcome(const WatchWelcomeMessage& welcome) {
  std::string payload;
  Put16(payload, welcome.version);
  Put16(payload, welcome.node);
  Put32(payload, welcome.pid);
  Put64(payload, uint64_t(welcome.startedAt));
  Put32(payload, uint32_t(welcome.minutesLeft));
  for (const std::string* text : {&welcome.callerName, &welcome.program}) {
    // The length must fit its single byte: uncut, a text of 256 bytes would be announced as 0 and
    // its bytes read as the next field.
    std::string cut = text->substr(0, WatchTextMax);
    Put8(payload, uint8_t(cut.size()));
    payload += cut;
  }
  return Message(WatchWelcome, payload);
}

std::string WatchEncodeScreen(const WatchScreenMessage& screen) {
  std::string payload;
  payload.reserve(WatchScreenBytes);
  Put8(payload, screen.cursorRow);
  Put8(payload, screen.cursorColumn);
  Put8(payload, screen.cursorShown ? 1 : 0);
  payload.append(reinterpret_cast<const char*>(screen.cells), WatchScreenCellBytes);
  return Message(WatchScreen, payload);
}

void WatchReaderFeed(WatchReader& reader, std::string_view bytes) {
  if (!reader.problem.empty()) return;
  reader.buffer.append(bytes);
}

WatchRead WatchReaderNext(WatchReader& reader, uint8_t& type, std::string& payload) {
  if (!reader.problem.empty()) return WatchRead::Bad;
  if (reader.buffer.size() < WatchHeaderBytes) return WatchRead::NeedMore;
  // Unsigned bytes matter here: a plain char may be signed, and 81h would then turn negative.
  const uint8_t* header = reinterpret_cast<const uint8_t*>(reader.buffer.data());
  uint32_t length = uint32_t(header[1]) << 24 | uint32_t(header[2]) << 16 | uint32_t(header[3]) << 8 | header[4];
  // Type and length are judged from the header alone, so a huge announced length is refused at
  // once instead of being waited for.
  const WatchTypeEntry* entry = FindType(header[0]);
  if (entry == nullptr || entry->readBy != reader.side) {
    reader.problem = "message type " + std::to_string(header[0]) + " is not one this side reads";
  } else if (length < entry->minLength || length > entry->maxLength) {
    reader.problem = std::string(entry->name) + " message of " + std::to_string(length) + " bytes (allowed " +
                     std::to_string(entry->minLength) + " to " + std::to_string(entry->maxLength) + ")";
  }
  if (!reader.problem.empty()) {
    reader.buffer.clear();
    reader.buffer.shrink_to_fit();
    return WatchRead::Bad;
  }
  // Nothing is consumed yet, so the header is parsed again on the next call. A Hello needs 5 + 3
  // bytes: with 7 buffered, 2 < 3 asks for more.
  if (reader.buffer.size() - WatchHeaderBytes < length) return WatchRead::NeedMore;
  type = header[0];
  payload.assign(reader.buffer, WatchHeaderBytes, length);
  // What remains is the start of the next message, so one feed can yield several: call again until
  // NeedMore.
  reader.buffer.erase(0, WatchHeaderBytes + length);
  return WatchRead::Message;
}

// Any version decodes; comparing it with WatchVersion is left to the caller, which can still
// answer a peer of another version.
bool WatchDecodeHello(std::string_view payload, WatchHelloMessage& hello) {
  Fields f{payload};
  hello.version = uint16_t(f.Number(2));
  hello.purpose = uint8_t(f.Number(1));
  return f.AllUsed() && (hello.purpose == WatchPurposeDescribe || hello.purpose == WatchPurposeWatch);
}

// The key is filled in even when the result is false. The scan code after a NUL is not checked.
bool WatchDecodeKey(std::string_view payload, std::string& key) {
  key.assign(payload);
  if (payload.size() == 1) return payload[0] != '\0';
  return payload.size() == 2 && payload[0] == '\0';
}

bool WatchDecodeWelcome(std::string_view payload, WatchWelcomeMessage& welcome) {
  Fields f{payload};
  welcome.version = uint16_t(f.Number(2));
  welcome.node = uint16_t(f.Number(2));
  welcome.pid = uint32_t(f.Number(4));
  welcome.startedAt = int64_t(f.Number(8));
  // Going through uint32_t brings the sign back: FFFFFFFFh becomes -1.
  welcome.minutesLeft = int32_t(uint32_t(f.Number(4)));
  welcome.callerName = f.Text();
  welcome.program = f.Text();
  return f.AllUsed();
}

bool WatchDecodeScreen(std::string_view payload, WatchScreenMessage& screen) {
  // This must come first, since the fixed offsets and the memcpy below rely on the full size.
  if (payload.size() != WatchScreenBytes) return false;
  screen.cursorRow = uint8_t(payload[0]);
  screen.cursorColumn = uint8_t(payload[1]);
  screen.cursorShown = (payload[2] & 1) != 0;
  memcpy(screen.cells, payload.data() + 3, WatchScreenCellBytes);
  // A flag bit other than bit 0 makes the message invalid rather than being ignored.
  return screen.cursorRow < 25 && screen.cursorColumn < 80 && (uint8_t(payload[2]) & ~1) == 0;
}
