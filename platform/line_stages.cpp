#include "platform/line_stages.h"

#include <atomic>
#include <cstring>

#include "platform/telnet_filter.h"
#include "platform/utf8_filter.h"

namespace {
bool useTelnet = false;
bool useUtf8 = false;
const SerialDeviceKind* nextInner = nullptr;  // the kind the next open wraps

// The window size is written by the pump thread and read by the door's.
std::atomic<int> windowWidth{0}, windowHeight{0};
std::atomic<bool> windowKnown{false};

constexpr long ChunkBytes = 4096;
constexpr int LongestForm = 3;      // a code-page-437 byte as UTF-8
constexpr int ReadRounds = 8;       // reads of commands only, before the pump gets its turn back
constexpr int FlushRounds = 64;     // reads while the input is dropped

struct StagedState {
  const SerialDeviceKind* innerKind = nullptr;
  SerialDevice inner;
  bool telnet = false, utf8 = false;
  TelnetFilter filter;
  Utf8Decoder decoder;
  std::string replies;  // telnet answers the line has not taken yet
  int partial = 0;      // bytes of the first waiting output byte's form already sent
  uint8_t held[2] = {};  // keys decoded beyond what the last read had room for
  int heldCount = 0;
};

StagedState& StateOf(SerialDevice& device) { return *static_cast<StagedState*>(device.state); }

// The descriptors the pump polls are the inner line's.
void Mirror(SerialDevice& device, const StagedState& state) {
  device.fd = state.inner.fd;
  device.outFd = state.inner.outFd;
  device.changeFd = state.inner.changeFd;
  device.modemPollMs = state.inner.modemPollMs;
  device.bestWrite = state.inner.bestWrite;
}

// Gives the waiting answers to the line, between whole output bytes only.
// False when some still wait (the line is full) or the line is gone.
bool SendReplies(StagedState& state) {
  if (state.replies.empty()) return true;
  if (state.partial > 0) return false;
  long put = state.innerKind->write(state.inner, reinterpret_cast<const uint8_t*>(state.replies.data()),
                                    static_cast<long>(state.replies.size()), nullptr, 0);
  if (put > 0) state.replies.erase(0, static_cast<size_t>(put));
  return state.replies.empty();
}

// The form of one output byte on the wire.
int FormOf(const StagedState& state, uint8_t byte, uint8_t form[2 * LongestForm]) {
  uint8_t encoded[LongestForm];
  int count = 1;
  encoded[0] = byte;
  if (state.utf8) count = Cp437ToUtf8(byte, encoded);
  if (!state.telnet) {
    memcpy(form, encoded, static_cast<size_t>(count));
    return count;
  }
  int length = 0;
  for (int i = 0; i < count; i++) length += TelnetToCaller(encoded[i], form + length);
  return length;
}

// Input through the stages: telnet first, then UTF-8. out has room for
// count + 1.
size_t Decode(StagedState& state, const uint8_t* in, size_t count, uint8_t* out) {
  uint8_t middle[ChunkBytes];
  if (state.telnet) {
    count = TelnetFromCaller(state.filter, in, count, middle, state.replies);
    in = middle;
    if (state.filter.windowKnown) {
      windowWidth = state.filter.width;
      windowHeight = state.filter.height;
      windowKnown = true;
    }
  }
  if (state.utf8) return Utf8ToCp437(state.decoder, in, count, out);
  memcpy(out, in, count);
  return count;
}

bool StagedOpen(SerialDevice& device, const std::string& path) {
  StagedState* state = new StagedState{};
  state->innerKind = nextInner;
  state->inner.kind = nextInner;
  state->telnet = useTelnet;
  state->utf8 = useUtf8;
  if (!state->innerKind->open(state->inner, path)) {
    delete state;
    return false;
  }
  device.path = state->inner.path;
  device.state = state;
  Mirror(device, *state);
  windowKnown = false;
  if (state->telnet) {
    TelnetStart(state->filter, state->replies);
    SendReplies(*state);
  }
  return true;
}

bool StagedConfigure(SerialDevice& device, long rate, int parity, int stopBits, int dataBits) {
  StagedState& state = StateOf(device);
  bool done = state.innerKind->configure(state.inner, rate, parity, stopBits, dataBits);
  Mirror(device, state);
  return done;
}

void StagedSetCtsFlow(SerialDevice& device, bool on) {
  StagedState& state = StateOf(device);
  state.innerKind->setCtsFlow(state.inner, on);
}

long StagedRead(SerialDevice& device, uint8_t* bytes, long count) {
  StagedState& state = StateOf(device);
  long put = 0;
  while (put < count && state.heldCount > 0) {
    bytes[put++] = state.held[0];
    state.held[0] = state.held[1];
    state.heldCount--;
  }
  for (int round = 0; round < ReadRounds && put < count; round++) {
    uint8_t raw[ChunkBytes];
    long room = count - put;
    long got = state.innerKind->read(state.inner, raw, room < ChunkBytes ? room : ChunkBytes);
    if (got < 0) {
      if (put > 0) break;  // these keys first; the line is found gone at the next read
      return -1;
    }
    if (got == 0) break;
    uint8_t decoded[ChunkBytes + 1];
    long made = static_cast<long>(Decode(state, raw, static_cast<size_t>(got), decoded));
    long fits = made < room ? made : room;
    memcpy(bytes + put, decoded, static_cast<size_t>(fits));
    put += fits;
    for (long i = fits; i < made; i++) state.held[state.heldCount++] = decoded[i];
    if (made > 0) break;  // keys for the door; a read of commands only is followed by another
  }
  SendReplies(state);
  return put;
}

long StagedWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
                 long secondCount) {
  StagedState& state = StateOf(device);
  // The answers go first, unless a byte's form is half sent: it is
  // finished first.
  if (state.partial == 0 && !SendReplies(state)) return 0;
  uint8_t wire[ChunkBytes * 2 * LongestForm];
  int ends[ChunkBytes];  // where the form of each byte ends in wire
  long taken = 0, length = 0;
  long total = firstCount + secondCount;
  if (total > ChunkBytes) total = ChunkBytes;
  for (long i = 0; i < total; i++) {
    uint8_t byte = i < firstCount ? first[i] : second[i - firstCount];
    uint8_t form[2 * LongestForm];
    int size = FormOf(state, byte, form);
    int skip = i == 0 ? state.partial : 0;  // what of it went at the last write
    memcpy(wire + length, form + skip, static_cast<size_t>(size - skip));
    length += size - skip;
    ends[i] = static_cast<int>(length);
  }
  long put = state.innerKind->write(state.inner, wire, length, nullptr, 0);
  if (put < 0) return -1;
  while (taken < total && ends[taken] <= put) taken++;
  if (taken == 0)
    state.partial += static_cast<int>(put);
  else
    state.partial = static_cast<int>(put - ends[taken - 1]);
  return taken;
}

ModemRead StagedModemStatus(SerialDevice& device, uint8_t& status) {
  StagedState& state = StateOf(device);
  return state.innerKind->modemStatus(state.inner, status);
}

void StagedSetModemLine(SerialDevice& device, uint8_t line, bool on) {
  StagedState& state = StateOf(device);
  state.innerKind->setModemLine(state.inner, line, on);
}

bool StagedLineErrors(SerialDevice& device, SerialLineErrors& errors) {
  StagedState& state = StateOf(device);
  return state.innerKind->lineErrors(state.inner, errors);
}

void StagedHoldOutput(SerialDevice& device, bool hold) {
  StagedState& state = StateOf(device);
  state.innerKind->holdOutput(state.inner, hold);
}

// With telnet, what waits is read through the filter and its keys dropped,
// so that the client's answers to the opening requests are still taken as
// answers (and no command is cut in half by the drop).
void StagedFlushInput(SerialDevice& device) {
  StagedState& state = StateOf(device);
  state.heldCount = 0;
  state.decoder = Utf8Decoder{};
  if (!state.telnet) {
    state.innerKind->flushInput(state.inner);
    return;
  }
  for (int round = 0; round < FlushRounds; round++) {
    uint8_t raw[ChunkBytes], decoded[ChunkBytes + 1];
    long got = state.innerKind->read(state.inner, raw, ChunkBytes);
    if (got <= 0) break;
    Decode(state, raw, static_cast<size_t>(got), decoded);
  }
  state.decoder = Utf8Decoder{};
  SendReplies(state);
}

long StagedOutputQueued(SerialDevice& device) {
  StagedState& state = StateOf(device);
  return state.innerKind->outputQueued(state.inner) + static_cast<long>(state.replies.size());
}

bool StagedHasFifo(SerialDevice& device) {
  StagedState& state = StateOf(device);
  return state.innerKind->hasFifo(state.inner);
}

// A close that has given up on the last bytes: the answers not yet sent go
// too, and a half-sent form is not finished.
void StagedFlushOutput(SerialDevice& device) {
  StagedState& state = StateOf(device);
  state.replies.clear();
  state.partial = 0;
  if (state.innerKind->flushOutput) state.innerKind->flushOutput(state.inner);
}

void StagedRestore(SerialDevice& device) {
  if (!device.state) return;
  StagedState* state = &StateOf(device);
  state->innerKind->restore(state->inner);
  delete state;
  device.state = nullptr;
  device.fd = device.outFd = device.changeFd = -1;
}

const SerialDeviceKind stagedKind = {
    StagedOpen,         StagedConfigure,    StagedSetCtsFlow,  StagedRead,
    StagedWrite,        StagedModemStatus,  StagedSetModemLine, StagedLineErrors,
    StagedHoldOutput,   StagedFlushInput,   StagedOutputQueued, StagedHasFifo,
    StagedRestore,      StagedFlushOutput,
    false,  // a read of commands and keys may give fewer keys than came
};
}  // namespace

void LineStagesUse(bool telnet, bool utf8) {
  useTelnet = telnet;
  useUtf8 = utf8;
}

bool LineStagesTelnet() { return useTelnet; }
bool LineStagesUtf8() { return useUtf8; }

const SerialDeviceKind* LineStagesWrap(const SerialDeviceKind* inner) {
  if (!useTelnet && !useUtf8) return inner;
  nextInner = inner;
  return &stagedKind;
}

bool LineStagesWindowSize(int& width, int& height) {
  if (!windowKnown) return false;
  width = windowWidth;
  height = windowHeight;
  return true;
}
