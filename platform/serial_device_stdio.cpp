// The standard I/O kind of serial line: the caller on the program's own
// standard input and output, as most Linux boards start a native door (a
// pseudo-terminal of the board's, or a pair of pipes).
//
// A terminal is put in raw mode with every flag set here, not only the
// canonical mode turned off: a board may hand over a pseudo-terminal with
// any settings (WWIV's comes with VMIN 18, VTIME 21, ISTRIP and intr on
// ^D), and a cooked one left cooked would echo every key a second time.
// Both descriptors are made non-blocking for the pump. Everything changed
// (the terminal settings of each descriptor that is a terminal, the file
// status flags of both, SIGPIPE's disposition) is put back exactly as
// found at restore; the descriptors themselves stay open.
//
// There are no modem lines: the carrier counts as on until the input ends
// (end of file), a read fails (EIO on a pseudo-terminal whose far end has
// closed), or the output is closed (EPIPE, with SIGPIPE ignored meanwhile).
// A board's SIGHUP is caught by the program's own signal handling.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_device.h"

namespace {
struct Saved {
  int fd;
  bool terminal = false;
  struct termios modes = {};
  int flags = -1;
};

struct StdioState {
  Saved in{STDIN_FILENO};
  Saved out{STDOUT_FILENO};
  struct sigaction pipeAction = {};
  bool pipeSaved = false;
};

StdioState& StateOf(SerialDevice& device) { return *static_cast<StdioState*>(device.state); }

void Save(Saved& saved) {
  saved.flags = fcntl(saved.fd, F_GETFL);
  saved.terminal = tcgetattr(saved.fd, &saved.modes) == 0;
}

bool StdioOpen(SerialDevice& device, const std::string& path) {
  StdioState* state = new StdioState{};
  // Both are looked at before either is changed: on a board's
  // pseudo-terminal they share one open file and its flags.
  Save(state->in);
  Save(state->out);
  if (state->in.flags < 0 || state->out.flags < 0) {
    delete state;
    return false;
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  state->pipeSaved = sigaction(SIGPIPE, &ignore, &state->pipeAction) == 0;
  fcntl(STDIN_FILENO, F_SETFL, state->in.flags | O_NONBLOCK);
  fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
  device.path = path;
  device.fd = STDIN_FILENO;
  device.outFd = STDOUT_FILENO;
  device.changeFd = -1;
  device.modemPollMs = -1;
  // Standard output may be a socket (a board's relay): large writes suit it
  // as they suit the socket kind. A pipe or a terminal keeps the ring's size.
  device.bestWrite = DescriptorIsSocket(STDOUT_FILENO) ? 65536 : 0;
  device.state = state;
  return true;
}

// Raw mode, set in full: no input translation, stripping or flow control,
// no output processing, no echo, no signals from keys, 8 bits, reads of at
// least one byte with no timer. Rate and format are the terminal's own.
void MakeRaw(struct termios& modes) {
  modes.c_iflag &= tcflag_t(~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC |
                              IXON | IXANY | IXOFF | IMAXBEL | IUTF8));
  modes.c_oflag &= tcflag_t(~(OPOST | OLCUC | ONLCR | OCRNL | ONOCR | ONLRET | OFILL | OFDEL));
  modes.c_lflag &= tcflag_t(~(ISIG | ICANON | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE |
                              FLUSHO | NOFLSH | TOSTOP | PENDIN | IEXTEN));
  modes.c_cflag &= tcflag_t(~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB));
  modes.c_cflag |= CS8 | CREAD;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
}

bool StdioConfigure(SerialDevice& device, long, int, int, int) {
  StdioState& state = StateOf(device);
  for (Saved* saved : {&state.in, &state.out}) {
    if (!saved->terminal) continue;
    struct termios modes = saved->modes;
    MakeRaw(modes);
    if (tcsetattr(saved->fd, TCSANOW, &modes) != 0) return false;
  }
  return true;
}

void StdioSetCtsFlow(SerialDevice&, bool) {}

bool LineGoneError(int error) { return error != EAGAIN && error != EWOULDBLOCK && error != EINTR; }

long StdioRead(SerialDevice& device, uint8_t* bytes, long count) {
  for (;;) {
    ssize_t got = read(device.fd, bytes, static_cast<size_t>(count));
    if (got > 0) return got;
    if (got == 0) return -1;  // end of input
    if (errno == EINTR) continue;
    return LineGoneError(errno) ? -1 : 0;  // EIO: the far end of the terminal closed
  }
}

long StdioWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
                long secondCount) {
  struct iovec pieces[2] = {{const_cast<uint8_t*>(first), static_cast<size_t>(firstCount)},
                            {const_cast<uint8_t*>(second), static_cast<size_t>(secondCount)}};
  for (;;) {
    ssize_t put = writev(device.outFd, pieces, secondCount > 0 ? 2 : 1);
    if (put >= 0) return put;
    if (errno == EINTR) continue;
    return LineGoneError(errno) ? -1 : 0;  // EPIPE, EIO
  }
}

ModemRead StdioModemStatus(SerialDevice&, uint8_t&) { return ModemRead::NoModemLines; }
void StdioSetModemLine(SerialDevice&, uint8_t, bool) {}
bool StdioLineErrors(SerialDevice&, SerialLineErrors&) { return false; }
void StdioHoldOutput(SerialDevice&, bool) {}

// As on a serial port, keys typed on a terminal before the door took the
// line are dropped (the Enter that chose the door from the board's menu);
// a pipe keeps what it holds.
void StdioFlushInput(SerialDevice& device) {
  if (StateOf(device).in.terminal) tcflush(device.fd, TCIFLUSH);
}

long StdioOutputQueued(SerialDevice& device) {
  if (!StateOf(device).out.terminal) return 0;
  int queued = 0;
  if (ioctl(device.outFd, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

bool StdioHasFifo(SerialDevice&) { return false; }

void StdioRestore(SerialDevice& device) {
  if (device.state == nullptr) return;
  StdioState& state = StateOf(device);
  // In the reverse order of the changes; when both name one terminal, the
  // same settings are put back twice.
  for (Saved* saved : {&state.out, &state.in}) {
    if (saved->terminal) tcsetattr(saved->fd, TCSANOW, &saved->modes);
    if (saved->flags >= 0) fcntl(saved->fd, F_SETFL, saved->flags);
  }
  if (state.pipeSaved) sigaction(SIGPIPE, &state.pipeAction, nullptr);
  device.fd = -1;
  device.outFd = -1;
  delete &state;
  device.state = nullptr;
}

const SerialDeviceKind stdioKind = {
    StdioOpen,         StdioConfigure,    StdioSetCtsFlow,  StdioRead,       StdioWrite,
    StdioModemStatus,  StdioSetModemLine, StdioLineErrors,  StdioHoldOutput, StdioFlushInput,
    StdioOutputQueued, StdioHasFifo,      StdioRestore,
    nullptr,  // standard output is not closed: no closing wait to cut short
    true,
};
}  // namespace

const SerialDeviceKind* SerialStdioKind() { return &stdioKind; }
