// One serial line, as the serial driver's pump thread sees it: a device that
// opens at a rate and format, reads and writes without waiting, reports its
// modem lines, waits for something to happen, and is put back as it was.
//
// A port number reaches its device through SerialDeviceForPort: port n is
// the device named by the environment variable COMn when it is set (for
// example COM1=/dev/pts/4), otherwise /dev/ttyS<n-1>. Every kind of line
// stands behind the same table of operations (SerialDeviceKind); the
// terminal kind (serial_device_tty.cpp) serves serial ports, USB adapters
// and pseudo-terminals, the standard I/O kind (serial_device_stdio.cpp) a
// caller on the program's own standard input and output, and the socket
// kind (serial_device_socket.cpp) a caller on a socket, inherited or
// connected to. A port number is attached to one of the last two with
// SerialAttachPort. Tests put a kind of their own in its place.
//
// Every operation is called with the driver's lock held, by the foreground
// (open, configure, restore, and write for a send that finds the line free)
// or by the pump thread (the rest); none blocks.
#pragma once
#include <cstdint>
#include <string>

// Modem status in the layout of the UART's modem status register (the high
// four bits; the driver works out the four change bits itself).
constexpr uint8_t ModemDcd = 0x80;
constexpr uint8_t ModemRi = 0x40;
constexpr uint8_t ModemDsr = 0x20;
constexpr uint8_t ModemCts = 0x10;

// Modem control lines, in the layout of the modem control register.
constexpr uint8_t ModemDtr = 0x01;
constexpr uint8_t ModemRts = 0x02;

// Running totals of line errors since the device was opened.
struct SerialLineErrors {
  uint32_t breaks = 0;
  uint32_t framing = 0;
  uint32_t parity = 0;
  uint32_t overrun = 0;
};

// What a modem status read found.
enum class ModemRead { Read, NoModemLines, LineGone };

struct SerialDevice;

struct SerialDeviceKind {
  // Opens the device and saves its settings and modem lines; false when no
  // such device answers (missing, not a terminal, busy, not permitted).
  bool (*open)(SerialDevice& device, const std::string& path);
  // Raw mode at the rate (bits per second) and format; false when the
  // device refuses them (its settings are then left as they were).
  bool (*configure)(SerialDevice& device, long rate, int parity, int stopBits, int dataBits);
  // Hardware flow control on CTS (and RTS).
  void (*setCtsFlow)(SerialDevice& device, bool on);
  // Bytes read (> 0), 0 when none wait, -1 when the line is gone (hung up,
  // unplugged, or a read error).
  long (*read)(SerialDevice& device, uint8_t* bytes, long count);
  // Bytes taken (>= 0, 0 when the device is full), -1 when the line is gone.
  // The bytes come in two pieces (the second may be empty): a ring's part
  // up to its end and the part from its start, in one write.
  long (*write)(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
                long secondCount);
  ModemRead (*modemStatus)(SerialDevice& device, uint8_t& status);
  // Raises or drops DTR or RTS (ModemDtr, ModemRts).
  void (*setModemLine)(SerialDevice& device, uint8_t line, bool on);
  // False when the device keeps no error counts.
  bool (*lineErrors)(SerialDevice& device, SerialLineErrors& errors);
  // Stops or restarts output at the device itself, so that bytes already
  // handed to it wait too (an XOFF from the caller, a transmit hold).
  void (*holdOutput)(SerialDevice& device, bool hold);
  // Drops what waits in the device's own input buffer.
  void (*flushInput)(SerialDevice& device);
  // Bytes handed to the device that it has not sent yet.
  long (*outputQueued)(SerialDevice& device);
  // The device's UART has a FIFO (16550A or better).
  bool (*hasFifo)(SerialDevice& device);
  // Puts the settings and the modem lines back as open found them and
  // closes the device. Safe on a line that is gone.
  void (*restore)(SerialDevice& device);
  // Drops what the device holds and has not sent (a close that has given
  // up waiting for it: a real port with CTS held low would otherwise keep
  // the close waiting in the kernel). May be left out (nullptr) by a kind
  // that holds nothing of its own.
  void (*flushOutput)(SerialDevice& device);
  // A read that gives fewer bytes than it was asked for has taken all that
  // waited, as a read without waiting of a terminal, a socket or a pipe
  // does; false for a kind whose read may stop short with more waiting
  // (one that decodes what it reads).
  bool shortReadTakesAll;
};

struct SerialDevice {
  const SerialDeviceKind* kind = nullptr;
  std::string path;
  int fd = -1;             // polled for input, output room and hang-up
  int outFd = -1;          // polled for output room instead, when not -1 (standard output)
  int changeFd = -1;       // readable when the modem lines may have changed; -1 none
  int modemPollMs = -1;    // how often to re-read modem lines the device cannot signal; -1 never
  // The most a long send should offer in one write, when the kind knows
  // better than the driver's ring size (0): a socket moves a large write
  // with fewer wake-ups of either end, while a pipe or a terminal, whose
  // writer and reader take turns on one buffer, runs best in ring-sized
  // pieces that let both work at once.
  long bestWrite = 0;
  void* state = nullptr;   // the kind's own record (saved settings)
};

// Why the last open of a device failed, in words a sysop reads in the
// board's log ("No such file or directory", "not a terminal", "held by
// process 1234"); the kinds set it when their open fails.
void SerialSetOpenFailure(const std::string& why);
std::string SerialOpenFailure();

// The kind and device path of a port number (1 to 16).
const SerialDeviceKind* SerialDeviceKindForPort(int port);
std::string SerialDevicePathForPort(int port);
// The terminal kind: termios raw mode, TIOCMGET modem lines, TIOCGICOUNT.
const SerialDeviceKind* SerialTtyKind();
// The text of the UUCP lock file that the terminal kind makes for its
// device, as HDB UUCP writes it: the pid right-aligned in ten characters
// and a line end (printf's "%10ld\n").
constexpr int UucpLockTextSize = 11;
void UucpLockText(long pid, char (&text)[UucpLockTextSize]);
// Tests: every port uses this kind from now on (nullptr: the terminal kind).
void SerialUseKindForTests(const SerialDeviceKind* kind);

// The caller's line behind a port number when it is not the port's serial
// device: the kind and its path (nullptr: the port's own device again).
void SerialAttachPort(int port, const SerialDeviceKind* kind, const std::string& path);
bool SerialPortAttached(int port);
// Standard input and output as the line (the path is not used): a terminal
// in raw mode, or pipes. End of input, a read error and a closed output
// are the line gone.
const SerialDeviceKind* SerialStdioKind();
// A socket as the line. Paths: "fd:N" a descriptor the program inherited
// (TCP or UNIX-domain; left as it was found, only closed); "tcp:HOST:PORT"
// a TCP connection made at open; "unix:PATH" a UNIX-domain connection.
// A read of 0, a reset or a broken pipe are the line gone.
const SerialDeviceKind* SerialSocketKind();
// How long the socket kind tries to connect before open fails.
constexpr int SerialConnectTimeoutMs = 20000;
// The descriptor is open and a socket.
bool DescriptorIsSocket(int fd);

// What a wait found for one device.
constexpr int SerialReadable = 1;
constexpr int SerialWritable = 2;
constexpr int SerialHungUp = 4;
constexpr int SerialModemChanged = 8;  // its modem-change descriptor was signalled (and drained)

// Blocks in poll() until one of the devices is readable (for those that
// want input), writable (for those that ask), hangs up or signals a modem
// change, the wake-up descriptor is readable (it is drained), or timeoutMs
// passes (-1: no limit). A device that does not want input is still
// watched for its hang-up. The timeout is cut to the modem-poll interval
// of any device that cannot signal its modem lines. Gives per device the
// SerialReadable, SerialWritable, SerialHungUp and SerialModemChanged
// flags in found[], and returns poll()'s result: 0 after the timeout,
// negative after a signal, else how many descriptors had news.
int SerialDeviceWait(SerialDevice* const devices[], const bool wantRead[], const bool wantWrite[], int count,
                     int wakeFd, int timeoutMs, int found[]);
