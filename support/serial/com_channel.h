// The driver's records, shared by its files: the port table, the two
// channels with their rings, and the pump thread's controls. Not for use
// outside support/serial.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/serial_device.h"

constexpr int ComPorts = 16;
constexpr int ComChannels = 2;
constexpr int ComAreaBytes = 16384;
constexpr int ComDefaultRxSize = 8192;
constexpr int ComMinRingSize = 128;
constexpr int ComMaxReceive = 1024;

// Error codes.
constexpr int16_t ComDone = 0;
constexpr int16_t ComBadPort = -1;
constexpr int16_t ComBadRate = -2;
constexpr int16_t ComBadParity = -3;
constexpr int16_t ComBadStopBits = -4;
constexpr int16_t ComBadDataBits = -5;
constexpr int16_t ComNotOpen = -7;
constexpr int16_t ComNoRoom = -8;
constexpr int16_t ComNoUart = -9;
constexpr int16_t ComNeverSetUp = -13;
constexpr int16_t ComBadIrq = -14;
constexpr int16_t ComRingTooSmall = -19;
constexpr int16_t ComNoChannel = -26;
constexpr int16_t ComStillOpen = -27;

// Modem and line status bits of the UART, as the driver reports them.
constexpr uint8_t StatusDeltaCts = 0x01;
constexpr uint8_t StatusDeltaDsr = 0x02;
constexpr uint8_t StatusRingEnded = 0x04;
constexpr uint8_t StatusDeltaDcd = 0x08;
constexpr uint8_t LineDataReady = 0x01;
constexpr uint8_t LineOverrun = 0x02;
constexpr uint8_t LineParity = 0x04;
constexpr uint8_t LineFraming = 0x08;
constexpr uint8_t LineBreak = 0x10;
constexpr uint8_t LineTxEmpty = 0x20;  // transmitter holding register empty
constexpr uint8_t LineTxIdle = 0x40;   // transmitter empty

// The port table: what the PC's BIOS and jumpers would say. On Linux the
// address and IRQ only stand for the port in what reports them; port n's
// device is named by COMn (platform/serial_device.h).
struct ComPortEntry {
  uint16_t address;
  int16_t irq;
  int8_t channel;  // -1 none, else 0 or 1
};
extern ComPortEntry ComPortTable[ComPorts + 1];  // index 1 to 16

// One of a channel's two rings inside its 16,384-byte area. The foreground
// owns the receive read position and the transmit write position, the pump
// thread the other two; count is the only field both change, and only by
// atomic steps (the foreground adds to the transmit count and takes from
// the receive count, the pump the reverse).
struct ComRing {
  int start = 0;
  int size = 0;
  int last = 0;  // start + size - 1
  int readPos = 0;
  int writePos = 0;
  std::atomic<int> count{0};
};

struct ComChannel {
  int port = 0;  // 0 free, else the port number it is assigned to
  // The UART's registers lie at base + 0 to base + 6; kept for reports.
  // base 0: the channel was never opened (DTR and RTS give -13).
  uint16_t base = 0;
  int16_t irq = 0;
  int16_t rateCode = 0;
  uint8_t parity = 0, stopBits = 0, dataBits = 0;
  // The divisor latch and the line control register as an 8250 would be
  // programmed. The device takes the rate in bits per second and the
  // format as termios flags instead; these are kept for what reports them.
  uint16_t divisor = 0;
  uint8_t lineControl = 0;
  uint8_t interruptEnable = 0;  // 0Fh while open: the pump serves all four causes
  uint8_t modemControl = 0;     // DTR, RTS and OUT2 as the driver set them
  // The FIFO control register is write-only on the UART: the last value
  // the driver wrote. The kernel's own UART driver runs the FIFO.
  uint8_t fifoControl = 0;

  std::atomic<bool> open{false};
  std::atomic<bool> suspended{false};
  bool ctsFlow = false;
  bool xonXoff = false;
  uint8_t xonChar = 0x11, xoffChar = 0x13;
  std::atomic<bool> paused{false};
  int64_t pauseStartTick = 0;  // the XOFF timer counts from here
  int xoffTimeout = 546;       // ticks, about 30 seconds
  bool txHold = false;
  uint8_t charDelay = 0;       // ticks after each byte sent
  int delayCountdown = 0;      // ticks left, counted from delayStartTick
  int64_t delayStartTick = 0;
  int64_t lastServiceTick = 0;
  int64_t lastLineErrorTick = 0;
  int breakThreshold = 3;
  int64_t openTick = 0;        // the tick counter counts from here
  int64_t openMs = 0;          // when the open read the line's status

  std::atomic<uint8_t> lastLineStatus{0}, lastModemStatus{0};
  std::atomic<uint8_t> breakCount{0}, framingCount{0}, parityCount{0}, overrunCount{0};
  std::atomic<int> sentCount{0};

  int rxSize = ComDefaultRxSize;
  ComRing rx, tx;

  // The line behind the port, while open.
  SerialDevice device;
  bool lineGone = false;     // hung up, unplugged or failing: DCD counts as off
  uint8_t deviceModem = 0;   // modem lines as last read, without change bits
  bool haveErrorTotals = false;
  bool noErrorCounts = false;  // the device keeps none: not asked again
  SerialLineErrors errorTotals;
  int generation = 0;        // raised at every open and close

  // Who reads the line's input. From a wait of the door that watches the
  // line with an empty transmit ring until the door next uses the port for
  // more than a look or a send (com_direct_read.cpp), the door's thread
  // does: inputWithDoor is set, and the pump then polls the device for its
  // hang-up and output room only, so that a key wakes the door alone. pumpWatchesInput says whether the
  // pump's current poll asks for input; the pump sets it before it looks
  // at inputWithDoor and the door sets inputWithDoor before it looks at
  // pumpWatchesInput, so that a wait's end always finds out when the pump
  // must be woken to watch the input again (ComPumpRearm).
  std::atomic<bool> inputWithDoor{false};
  std::atomic<bool> pumpWatchesInput{false};
  // While the door keeps the input: when (ClockMonotonicUs) its own last
  // read of the line left it empty (found nothing, or took fewer bytes
  // than it asked for of a kind whose short read takes all), -1 when that
  // read may have left bytes or the door has not read since it took the
  // input. The door's thread alone reads and sets it (ComDoorReadAgain).
  int64_t doorEmptiedUs = -1;

  // The two rings' bytes, last, so that the settings above share a page.
  // No initialiser: the channels live only in ComChannelTable, whose
  // static storage starts zeroed, so the start-up writes none of the
  // 16 KB areas (their pages are first touched when the rings are).
  uint8_t area[ComAreaBytes];
};
extern ComChannel ComChannelTable[ComChannels];

// Held by the pump thread while it serves the channels, and by every
// foreground operation that changes what the pump reads (settings, flags,
// the device, ring sizes). The data path (ComSend, ComReceive and the
// counts) works on the rings alone and does not take it, except for a
// send's direct write to the device, which takes it for that write.
extern std::mutex ComLock;

// Rate table: the 18 rate codes in table order, their rates and divisors.
struct ComRate {
  int16_t code;
  long bitsPerSecond;
  uint16_t divisor;
};
const ComRate* ComFindRate(int code);  // nullptr when not in the table
uint8_t ComLineControlByte(int parity, int stopBits, int dataBits);

// Finding the channel (every port operation): the channel index, or -1 with
// the error set. ComFindChannel, and the two ComOpenChannel below that use
// it, first give the line's input back to the pump when the door has kept
// it since its wait (ComDoorGivesInputBack): for every operation but the
// looks at what came, the sends and the few that touch nothing the input
// changes, which use the others.
int ComFindChannel(int port, int16_t& error);
int ComFindChannelAsIs(int port, int16_t& error);
// Finding the channel, requiring it open, for a look at what came (the
// receive ring, the flow-control pause, the status bytes, the error
// counts): the door first reads the line itself when it has kept the input
// since its wait (ComDoorLooks); starts the pump when it is due, as
// ComOpenChannel does.
ComChannel* ComLookChannel(int port, int16_t& error);
// ComLookChannel for the status bytes: the pump starts only once the open's
// own status has grown as old as a pump's modem poll leaves it
// (ComOpenStatusMs), so that a look reads no clock once it runs.
ComChannel* ComStatusChannel(int port, int16_t& error);
// Finding the channel and requiring it open, for a send, which gives the
// input back itself once its direct write is done.
ComChannel* ComSendChannel(int port, int16_t& error);
// Finding the channel and requiring it open; gives the line's input back
// to the pump (ComDoorGivesInputBack) and starts the pump when it is
// due. The sends (ComSendChannel) and the status bytes (ComLookChannel
// without startPump) leave it due: a send starts it after its direct
// write, and the status bytes the open read answer the looks of one tick
// after it (ComOpenStatusMs, as old as a pump's modem poll leaves them); a
// later look starts it.
ComChannel* ComOpenChannel(int port, int16_t& error);
constexpr int64_t ComOpenStatusMs = 55;
// The one-time initialisation: exit handling.
void ComInitialise();

// Rings.
void ComRingsLayout(ComChannel& channel);  // sets both rings from rxSize, empties them
void ComRingEmpty(ComRing& ring);
// Foreground, transmit ring, count at most the room there is: the bytes go
// in with one step of the count; true when the ring was empty before it,
// so that the pump may be asleep and must be kicked.
bool ComRingPut(ComRing& ring, uint8_t* area, const uint8_t* bytes, int count);
int ComRingTake(ComRing& ring, const uint8_t* area, uint8_t* bytes, int count);  // foreground, rx

// The pump thread. A port's open does not start it but leaves it due
// (ComPumpStartSoon): the first send starts it once its direct write is
// done, so that the caller's first byte does not wait for a thread to be
// made; every other operation on an open port (ComOpenChannel), every
// real wait of the door (a wait service) and a look at the status a tick
// after the open start it first. Until it runs, nothing reads the line:
// what the caller sent waits in the device, as it would for a pump that has
// not yet been scheduled; the line's state is as the open read it.
// ComPumpStartIfDue then runs the ComWhenServed task.
void ComPumpStart();
void ComPumpStartSoon();
void ComPumpStartIfDue();
// Whether a port is open and the pump not yet started (ComPumpStartIfDue
// would start it). Read inline: every carrier test asks. Only the door's
// thread reads or writes it.
extern bool ComPumpIsDue;
inline bool ComPumpDue() { return ComPumpIsDue; }
void ComPumpStop();
void ComPumpKick();       // serve the channels now (bytes queued, hold ended)
// Wakes the pump only to poll again with what each line's inputWithDoor
// says now: it takes no lock and serves nothing.
void ComPumpRearm();
void ComWakeDoor();       // signal the door's wake-up descriptor
int ComDoorWakeFd();
// Reads what the device has into the receive ring, with the XON/XOFF
// rules, as the pump does at each pass; a hang-up with nothing to read
// marks the line gone. True when bytes came (ComLock held).
// emptied, when given, says whether the reads left the device empty: the
// last found nothing, or took fewer bytes than it asked for of a kind
// whose short read takes all (shortReadTakesAll).
bool ComReceiveFromDevice(ComChannel& channel, bool hungUp, bool* emptied = nullptr);
// The door's wait watches the open lines for input, in place of the pump
// while the door keeps the input (com_direct_read.cpp): on at the first
// open, off when the ports close.
void ComDirectReadWatch(bool on);
// What the door does with a line whose input it has kept since its wait
// (inputWithDoor), all on the door's own thread, ComLock not held; both do
// nothing when the pump has the input.
// ComDoorLooks: reads what the line has into the receive ring, as the
// door's wait does, so that a look finds everything that came; unless
// the door's last read left the line empty just now (ComDoorReadAgain).
void ComDoorLooks(ComChannel& channel);
// Whether the door must read the line again before a look or a direct
// write: false while its own last read left the line empty less than
// ComReadAgainUs ago. The looks of one pass of a door's loop (the carrier
// test, the count, the key, the echo's send) then add no read to the
// wait's: what comes in that time is what would have come just after that
// read, and the next look after it, the door's next wait (at once) or the
// pump given the input back reads it.
bool ComDoorReadAgain(const ComChannel& channel);
constexpr int64_t ComReadAgainUs = 100;
// ComDoorGivesInputBack: reads what the line has (unless readFirst is
// false: the caller has just read it), gives the input
// to the pump and wakes it to watch it when it does not.
void ComDoorGivesInputBack(ComChannel& channel, bool readFirst = true);
// The door's read of the line (ComLock held): what came, with the XON/XOFF
// rules, and the line errors that came with it; notes when it left the
// line empty (doorEmptiedUs). True when the pump must serve the
// channel for it (a pause began or ended, the line is gone).
bool ComDoorReadsLine(ComChannel& channel, bool hungUp);
// Line errors from the device's running totals since the last look, as
// line status bits (ComLock held).
uint8_t ComCountLineErrors(ComChannel& channel);
// Modem status as the pump keeps it: reads the device, sets the change bits
// and wakes the door when the carrier changed.
void ComReadModemStatus(ComChannel& channel);
// The open's reading: the lines as they are, with no change bits for the
// first look and no wake-up, since the door is opening the port and not
// waiting.
void ComReadFirstModemStatus(ComChannel& channel);
// The line is gone (a read or write found it so): no carrier from now on,
// and the pump drops what the ring holds at its next pass (ComLock held).
void ComMarkLineGone(ComChannel& channel);
// Transmission waits for CTS when CTS flow is on; otherwise for the end of
// an XOFF pause and of a transmit hold (ComLock held).
bool ComTransmitHeld(const ComChannel& channel);
// A free-running count of PC timer ticks (18.2 a second).
int64_t ComTickNow();
// Free space wanted by a waiting send; the pump wakes the door when it is there.
extern std::atomic<int> ComRoomWanted[ComChannels];

// The direct write (com_direct_write.cpp): foreground, ComLock not held.
// When the transmit ring is empty and nothing holds the line, writes the
// bytes straight to the device and gives how many it took (0 when it is
// full); otherwise, or when the write finds the line gone, gives -1 and the
// bytes are for the ring.
int ComWriteDirect(ComChannel& channel, const uint8_t* bytes, int count);

// Closing: puts the device back and clears the open flag (ComLock held).
void ComCloseChannel(ComChannel& channel);

// ComModemStatus remembers the port whose status it read at once (open, its
// input with the pump, no pump due), to read it there again without finding
// the channel. The door's thread calls this before anything that ends that
// case: a close, a pump made due, the input taken by the door.
void ComForgetQuickLook();
