// The terminal kind of serial line: a serial port, a USB adapter or a
// pseudo-terminal standing in for one.
//
// The settings go through the kernel's termios2 (TCGETS2/TCSETS2) rather
// than the C library's termios, because two of the driver's rates (2000 and
// 14400) have no B-constant: the rate is given in bits per second with
// BOTHER. This file therefore includes the kernel's own terminal headers
// and not <termios.h>; the two cannot be mixed in one file.
//
// Modem control: CLOCAL stays on, so that a carrier drop does not make the
// kernel hang the descriptor up (after which the settings could no longer
// be put back); the driver watches DCD itself. A device without modem lines
// (a pseudo-terminal, where TIOCMGET fails) reports CTS on and DCD on until
// its far end hangs up, and is not asked to raise or drop DTR and RTS.
#include <asm/termbits.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/serial_device.h"

namespace {
// How often the modem lines of a real port are read again: one PC timer
// tick. The kernel has TIOCMIWAIT for waiting on them, but a thread blocked
// in it cannot be ended, so the pump looks at each tick instead, as the
// original driver's tick did.
constexpr int ModemPollMs = 55;

// Rates with a B-constant of their own go that way, so that any program
// looking at the port with the C library's termios sees an ordinary rate;
// the rest go as BOTHER with the rate in bits per second.
struct RateBits {
  long rate;
  tcflag_t bits;
};
const RateBits rateBits[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},   {300, B300},
    {600, B600},   {1200, B1200},   {1800, B1800},   {2400, B2400},   {4800, B4800}, {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

tcflag_t BitsForRate(long rate) {
  for (const RateBits& entry : rateBits)
    if (entry.rate == rate) return entry.bits;
  return BOTHER;
}

struct TtyState {
  struct termios2 saved;     // settings as open found them
  // The settings the device has now, as the door last read or gave them:
  // the port is the door's alone from the open on (see below), so that
  // nothing else changes them and they need not be read again before each
  // change.
  struct termios2 current;
  int savedModemLines = 0;   // TIOCM_* bits as open found them
  bool hasModemLines = false;
  bool outputHeld = false;
  std::string uucpLockDue;   // the UUCP lock file to make at the first read or write
  std::string uucpLock;      // the UUCP lock file made, removed at restore
  dev_t device = 0;          // the device's number, for the lock file's holder
};

TtyState& StateOf(SerialDevice& device) { return *static_cast<TtyState*>(device.state); }

bool LineGoneError(int error) { return error != EAGAIN && error != EWOULDBLOCK && error != EINTR; }

// --- One caller per port. The door takes its port for itself as serial
// programs on Linux do: an exclusive flock on the device, a UUCP lock file
// in /var/lock where that folder is writable (so that programs that only
// know those see it too), and TIOCEXCL, which turns away further opens by
// programs that are not privileged.
//
// The flock and TIOCEXCL are taken at the open, and a live program's lock
// file keeps the door off the port there; the door's own lock file is
// made right after the device's first read or write, so that the
// caller's first byte does not wait for a file to be created (on this
// kind of machine that takes longer than the rest of the open). The port
// is the door's from the open on all the same: the flock and TIOCEXCL
// turn away every other opener meanwhile but a privileged one that knows
// only lock files.

// Who holds a flock on the open device: the pid that /proc/locks gives for
// its inode, or 0 when it does not say.
long FlockHolder(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return 0;
  char wanted[64];
  snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
           static_cast<unsigned long>(info.st_ino));
  FILE* locks = fopen("/proc/locks", "re");
  if (!locks) return 0;
  char line[256];
  long holder = 0;
  while (holder == 0 && fgets(line, sizeof line, locks)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:6 0 EOF"; waiters ("1: -> FLOCK") do not hold it.
    char type[16], id[64];
    long pid = 0;
    if (sscanf(line, "%*s %15s %*s %*s %ld %63s", type, &pid, id) == 3 && strcmp(type, "FLOCK") == 0 &&
        strcmp(id, wanted) == 0)
      holder = pid;
  }
  fclose(locks);
  return holder;
}

// The UUCP lock file of a device: /dev/ttyS0 has /var/lock/LCK..ttyS0,
// /dev/pts/4 has LCK..pts_4.
std::string UucpLockName(const std::string& path) {
  std::string name = path.compare(0, 5, "/dev/") == 0 ? path.substr(5) : path;
  for (char& c : name)
    if (c == '/') c = '_';
  return "/var/lock/LCK.." + name;
}

// What /proc says of a process: when it started, in seconds since the
// epoch (its start in clock ticks after boot, and the boot time in whole
// seconds; -1 when either cannot be read), and whether it is one of the
// kernel's own threads.
struct ProcessFacts {
  double startSeconds = -1;
  bool kernelThread = false;
};

ProcessFacts FactsOfProcess(long pid) {
  ProcessFacts facts;
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  FILE* file = fopen(path, "re");
  if (!file) return facts;
  char line[1024];
  bool got = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  const char* fields = got ? strrchr(line, ')') : nullptr;  // the name before it may hold anything
  if (!fields) return facts;
  unsigned long flags = 0;
  unsigned long long ticks = 0;
  // After the name: state (field 3) ... flags (9) ... starttime (22).
  if (sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %lu %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
             &flags, &ticks) != 2)
    return facts;
  constexpr unsigned long KernelThreadFlag = 0x00200000;  // PF_KTHREAD
  facts.kernelThread = (flags & KernelThreadFlag) != 0;
  file = fopen("/proc/stat", "re");
  if (!file) return facts;
  long long boot = -1;
  while (boot < 0 && fgets(line, sizeof line, file))
    if (sscanf(line, "btime %lld", &boot) != 1) boot = -1;
  fclose(file);
  long hertz = sysconf(_SC_CLK_TCK);
  if (boot >= 0 && hertz > 0) facts.startSeconds = double(boot) + double(ticks) / double(hertz);
  return facts;
}

// Whether a process may have the device open: false only when /proc lists
// its descriptors and none is the device (another user's process, whose
// list cannot be read, may).
bool MayHaveDeviceOpen(long pid, dev_t device) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%ld/fd", pid);
  DIR* descriptors = opendir(path);
  if (!descriptors) return true;
  bool found = false;
  struct dirent* entry;
  while (!found && (entry = readdir(descriptors)) != nullptr) {
    struct stat info;
    found = entry->d_name[0] != '.' && fstatat(dirfd(descriptors), entry->d_name, &info, 0) == 0 &&
            S_ISCHR(info.st_mode) && info.st_rdev == device;
  }
  closedir(descriptors);
  return found;
}

// The live process a UUCP lock file names (its pid in ASCII, as HDB UUCP
// writes it, or as four binary bytes), or 0 when the file is stale: its
// process is gone, or the pid is one of the kernel's threads (which make
// no lock files), or the pid was given again to a later process (pids come
// round quickly where they go up to 32768). A process that started after
// the file was last written and does not have the device open is such a
// later one. Both must hold, since the start is worked out from the clock
// of now: a clock set forward since the file was written makes a holder
// seem to have started after it, but the holder has the device open. The
// boot time is in whole seconds, so only a start more than two seconds
// after the file counts.
long UucpLockHolder(const std::string& lockName, dev_t device, bool* present = nullptr) {
  int fd = open(lockName.c_str(), O_RDONLY | O_CLOEXEC);
  if (present) *present = fd >= 0;
  if (fd < 0) return 0;
  char text[32] = {};
  ssize_t got = read(fd, text, sizeof text - 1);
  struct stat info;
  bool dated = fstat(fd, &info) == 0;
  close(fd);
  long pid = 0;
  if (got == 4 && (text[0] < ' ' || text[3] < ' ')) {
    int32_t binary;
    memcpy(&binary, text, 4);
    pid = binary;
  } else if (got > 0) {
    pid = strtol(text, nullptr, 10);
  }
  if (pid <= 0 || pid == getpid()) return 0;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return 0;  // its process is gone
  const ProcessFacts facts = FactsOfProcess(pid);
  if (facts.kernelThread) return 0;
  const double written = dated ? double(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9 : -1;
  const bool startedLater = facts.startSeconds >= 0 && written >= 0 && facts.startSeconds > written + 2;
  if (startedLater && !MayHaveDeviceOpen(pid, device)) return 0;  // a later process with its pid
  return pid;
}

// The device number of a device path, or 0.
dev_t DeviceNumber(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_rdev : 0;
}

// False (with the holder) when a live process holds the UUCP lock file;
// a stale one is removed.
bool UucpLockFree(const std::string& lockName, dev_t device, long& holder) {
  bool present = false;
  holder = UucpLockHolder(lockName, device, &present);
  if (holder != 0) return false;
  if (present) unlink(lockName.c_str());  // stale
  return true;
}

// Makes the door's UUCP lock file, once. A folder the door cannot write
// leaves the other two locks. A live program's file made since the open
// is left as it is: that program finds the port taken when it opens it.
void UucpLockMake(TtyState& state) {
  std::string lockName;
  lockName.swap(state.uucpLockDue);
  if (access("/var/lock", W_OK) != 0) return;
  for (int attempt = 0; attempt < 2; attempt++) {
    int fd = open(lockName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[UucpLockTextSize];
      UucpLockText(static_cast<long>(getpid()), text);
      bool written = write(fd, text, sizeof text) == ssize_t(sizeof text);
      close(fd);
      if (written) state.uucpLock = lockName;
      return;
    }
    if (errno != EEXIST || UucpLockHolder(lockName, state.device) != 0) return;
    unlink(lockName.c_str());  // stale
  }
}

std::string HeldBy(long pid) {
  return pid > 0 ? "held by process " + std::to_string(pid) : std::string("held by another program");
}

bool TtyOpen(SerialDevice& device, const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    long holder = error == EBUSY ? UucpLockHolder(UucpLockName(path), DeviceNumber(path)) : 0;
    SerialSetOpenFailure(error == EBUSY ? HeldBy(holder) : strerror(error));
    return false;
  }
  TtyState* state = new TtyState{};
  if (ioctl(fd, TCGETS2, &state->saved) != 0) {  // not a terminal
    SerialSetOpenFailure("not a terminal");
    delete state;
    close(fd);
    return false;
  }
  state->current = state->saved;
  long holder = 0;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) holder = FlockHolder(fd);
    SerialSetOpenFailure(HeldBy(holder));
    delete state;
    close(fd);
    return false;
  }
  struct stat opened;
  const dev_t number = fstat(fd, &opened) == 0 ? opened.st_rdev : 0;
  std::string lockName = UucpLockName(path);
  if (!UucpLockFree(lockName, number, holder)) {
    SerialSetOpenFailure(HeldBy(holder));
    delete state;
    close(fd);
    return false;
  }
  ioctl(fd, TIOCEXCL);
  state->uucpLockDue = lockName;
  state->device = number;
  state->hasModemLines = ioctl(fd, TIOCMGET, &state->savedModemLines) == 0;
  device.path = path;
  device.fd = fd;
  device.changeFd = -1;
  device.modemPollMs = state->hasModemLines ? ModemPollMs : -1;
  device.state = state;
  return true;
}

bool TtyConfigure(SerialDevice& device, long rate, int parity, int stopBits, int dataBits) {
  TtyState& state = StateOf(device);
  const struct termios2 before = state.current;
  struct termios2 settings = before;
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CBAUD | (CBAUD << IBSHIFT));
  static const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
  settings.c_cflag |= sizes[dataBits - 5];
  // Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space.
  static const tcflag_t parities[5] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};
  settings.c_cflag |= parities[parity];
  if (stopBits == 2) settings.c_cflag |= CSTOPB;
  // The input rate follows the output rate (IBSHIFT bits left 0).
  settings.c_cflag |= CREAD | CLOCAL | BitsForRate(rate);
  settings.c_ispeed = settings.c_ospeed = static_cast<speed_t>(rate);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (ioctl(device.fd, TCSETS2, &settings) != 0) return false;
  // The kernel takes what it can: a rate it cannot make comes back changed.
  struct termios2 taken;
  if (ioctl(device.fd, TCGETS2, &taken) != 0) {
    state.current = settings;
    return false;
  }
  state.current = taken;
  long got = static_cast<long>(taken.c_ospeed);
  if (got * 100 < rate * 98 || got * 100 > rate * 102) {
    if (ioctl(device.fd, TCSETS2, &before) == 0) state.current = before;
    return false;
  }
  return true;
}

void TtySetCtsFlow(SerialDevice& device, bool on) {
  TtyState& state = StateOf(device);
  struct termios2 settings = state.current;
  if (on)
    settings.c_cflag |= CRTSCTS;
  else
    settings.c_cflag &= ~CRTSCTS;
  if (settings.c_cflag == state.current.c_cflag) return;  // already so
  if (ioctl(device.fd, TCSETS2, &settings) == 0) state.current = settings;
}

long TtyRead(SerialDevice& device, uint8_t* bytes, long count) {
  for (;;) {
    ssize_t got = read(device.fd, bytes, count);
    int error = errno;
    if (!StateOf(device).uucpLockDue.empty()) UucpLockMake(StateOf(device));
    if (got > 0) return got;
    // A hung-up terminal reads as end of file; a pseudo-terminal whose far
    // end closed, an unplugged adapter or a failing port give an error.
    if (got == 0) return -1;
    if (error == EINTR) continue;
    return LineGoneError(error) ? -1 : 0;
  }
}

long TtyWrite(SerialDevice& device, const uint8_t* first, long firstCount, const uint8_t* second,
              long secondCount) {
  struct iovec pieces[2] = {{const_cast<uint8_t*>(first), static_cast<size_t>(firstCount)},
                            {const_cast<uint8_t*>(second), static_cast<size_t>(secondCount)}};
  for (;;) {
    ssize_t put = writev(device.fd, pieces, secondCount > 0 ? 2 : 1);
    int error = errno;
    if (!StateOf(device).uucpLockDue.empty()) UucpLockMake(StateOf(device));
    if (put >= 0) return put;
    if (error == EINTR) continue;
    return LineGoneError(error) ? -1 : 0;
  }
}

ModemRead TtyModemStatus(SerialDevice& device, uint8_t& status) {
  TtyState& state = StateOf(device);
  if (!state.hasModemLines) return ModemRead::NoModemLines;
  int lines = 0;
  if (ioctl(device.fd, TIOCMGET, &lines) != 0) return ModemRead::LineGone;
  status = 0;
  if (lines & TIOCM_CAR) status |= ModemDcd;
  if (lines & TIOCM_RNG) status |= ModemRi;
  if (lines & TIOCM_DSR) status |= ModemDsr;
  if (lines & TIOCM_CTS) status |= ModemCts;
  return ModemRead::Read;
}

void TtySetModemLine(SerialDevice& device, uint8_t line, bool on) {
  if (!StateOf(device).hasModemLines) return;  // none to set (a pseudo-terminal)
  int bits = (line & ModemDtr ? TIOCM_DTR : 0) | (line & ModemRts ? TIOCM_RTS : 0);
  ioctl(device.fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

bool TtyLineErrors(SerialDevice& device, SerialLineErrors& errors) {
  struct serial_icounter_struct counts = {};
  if (ioctl(device.fd, TIOCGICOUNT, &counts) != 0) return false;
  errors.breaks = counts.brk;
  errors.framing = counts.frame;
  errors.parity = counts.parity;
  errors.overrun = counts.overrun + counts.buf_overrun;
  return true;
}

void TtyHoldOutput(SerialDevice& device, bool hold) {
  TtyState& state = StateOf(device);
  if (state.outputHeld == hold) return;
  if (ioctl(device.fd, TCXONC, hold ? TCOOFF : TCOON) == 0) state.outputHeld = hold;
}

void TtyFlushInput(SerialDevice& device) { ioctl(device.fd, TCFLSH, TCIFLUSH); }
void TtyFlushOutput(SerialDevice& device) { ioctl(device.fd, TCFLSH, TCOFLUSH); }

long TtyOutputQueued(SerialDevice& device) {
  int queued = 0;
  if (ioctl(device.fd, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

bool TtyHasFifo(SerialDevice& device) {
  struct serial_struct info = {};
  if (ioctl(device.fd, TIOCGSERIAL, &info) != 0) return false;
  return info.type >= PORT_16550A && info.xmit_fifo_size > 1;
}

void TtyRestore(SerialDevice& device) {
  if (device.fd < 0) return;
  TtyState& state = StateOf(device);
  if (state.outputHeld) ioctl(device.fd, TCXONC, TCOON);
  ioctl(device.fd, TCSETS2, &state.saved);
  if (state.hasModemLines) {
    // Only DTR and RTS are ours to set; TIOCMSET leaves the inputs alone.
    int lines = 0;
    if (ioctl(device.fd, TIOCMGET, &lines) == 0) {
      lines = (lines & ~(TIOCM_DTR | TIOCM_RTS)) | (state.savedModemLines & (TIOCM_DTR | TIOCM_RTS));
      ioctl(device.fd, TIOCMSET, &lines);
    }
  }
  ioctl(device.fd, TIOCNXCL);
  close(device.fd);  // the flock goes with it
  if (!state.uucpLock.empty()) unlink(state.uucpLock.c_str());
  device.fd = -1;
  delete &state;
  device.state = nullptr;
}

const SerialDeviceKind ttyKind = {
    TtyOpen,         TtyConfigure, TtySetCtsFlow,   TtyRead,        TtyWrite,
    TtyModemStatus,  TtySetModemLine, TtyLineErrors, TtyHoldOutput, TtyFlushInput,
    TtyOutputQueued, TtyHasFifo,   TtyRestore,     TtyFlushOutput,
    true,
};
}  // namespace

const SerialDeviceKind* SerialTtyKind() { return &ttyKind; }

// Put together by hand, not with the C library's formatted printing: the
// port is opened before anything else of the door prints, and loading
// that printing's code would come before the caller's first byte.
void UucpLockText(long pid, char (&text)[UucpLockTextSize]) {
  text[UucpLockTextSize - 1] = '\n';
  int at = UucpLockTextSize - 2;
  do {
    text[at--] = char('0' + pid % 10);
    pid /= 10;
  } while (pid > 0 && at >= 0);
  while (at >= 0) text[at--] = ' ';
}
