// Opening the caller's port from the caller record and the command line's
// IRQ= and ADDR=&H options.
#include "doorlib/core/comm_port.h"

#include <cmath>

#include "doorlib/dropfiles/caller_record.h"
#include "platform/process.h"
#include "platform/serial_device.h"
#include "support/screen/local_output.h"
#include "support/serial/com_driver.h"
#include "support/dos/rounding.h"

namespace {
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// A number as the door library reads numbers: blanks skipped, then decimal
// digits (a sign and a decimal point allowed), or hexadecimal digits after
// &H, or octal after &O. Reading stops at the first character that cannot
// continue the number; no number gives 0.
double ReadNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') i++;
  if (i + 1 < text.size() && text[i] == '&') {
    char kind = static_cast<char>(text[i + 1] & ~0x20);
    int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
    if (base == 0) return 0;
    double value = 0;
    for (i += 2; i < text.size() && DigitValue(text[i]) < base; i++) value = value * base + DigitValue(text[i]);
    return value;
  }
  double sign = 1;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') sign = -1;
    i++;
  }
  double value = 0, scale = 0;
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale > 0) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else {
      break;
    }
  }
  return sign * value;
}

int RoundToInteger(double value) {
  if (value > 2147483647.0 || value < -2147483648.0) return 0;
  return static_cast<int>(RoundHalfEven(value));
}

// The option's number after its keyword (IRQ= is four characters, ADDR=
// five); an absent option gives 0.
int OptionNumber(const std::string& option, size_t keywordLength) {
  if (option.empty()) return 0;
  return RoundToInteger(ReadNumber(option.size() > keywordLength ? option.substr(keywordLength) : ""));
}

// Rates up to 32767 go to the driver as themselves, higher ones as minus
// the rate divided by 100.
int RateCode(int32_t rate) {
  if (rate <= 32767) return rate;
  long hundreds = RoundHalfAway(rate / 100.0);
  // Beyond what the driver's 16-bit code can hold: no rate of its table.
  if (hundreds > 32768) return 0;
  return static_cast<int>(-hundreds);
}

std::string PortName(int port) { return "COM" + std::to_string(port); }

// The standard-error line of a port that did not open: the port, its
// device and why, as the device layer saw it.
std::string OpenFailure(int port, int16_t error) {
  if (port < 1 || port > 16) return PortName(port) + ": no such port (the door has ports 1 to 16)";
  std::string why = SerialOpenFailure();
  if (why.empty())
    why = "it cannot run at " + std::to_string(static_cast<long>(Caller.BaudRate)) + " bps (error " +
          std::to_string(error) + ")";
  return PortName(port) + " is " + SerialDevicePathForPort(port) + ": " + why;
}

// The port that stands for a caller on a line other than a serial port;
// the rate code it opens at (the line has no rate: any of the table does).
constexpr int LinePort = 1;
constexpr int LineRateCode = 19200;

// The device kind and path of the caller's line (Caller.LineKind); a
// serial port's own device when it names none.
const SerialDeviceKind* LineDevice(std::string& path) {
  const std::string& target = Caller.LineTarget;
  if (Caller.LineKind == "STDIO") {
    path = "stdio";
    return SerialStdioKind();
  }
  if (Caller.LineKind == "SOCKET") {
    path = "fd:" + target;
    return SerialSocketKind();
  }
  if (Caller.LineKind == "CONNECT") {
    // A path holds a slash; a number alone is a port on the loopback
    // address; anything else is host:port.
    bool digits = !target.empty() && target.find_first_not_of("0123456789") == std::string::npos;
    if (target.find('/') != std::string::npos)
      path = "unix:" + target;
    else
      path = digits ? "tcp:127.0.0.1:" + target : "tcp:" + target;
    return SerialSocketKind();
  }
  return nullptr;
}

// The failure line on the local screen, and the line for the board's log.
[[noreturn]] void OpeningFailed(int16_t error, const std::string& log) {
  LocalColour(12, 0);
  LocalPrint("Error " + std::to_string(error) + " opening comm port", 1);
  LogLine(log);
  ProgramExit(0);
}

// Standard I/O or a socket: port 1 stands for it. A descriptor that is not
// an open socket, or a connection refused, is a port where nothing
// answers: -9, the code of a serial port without a UART.
void OpenCallerLine(const SerialDeviceKind* kind, const std::string& path) {
  Caller.CommPort = LinePort;
  SerialAttachPort(LinePort, kind, path);
  if (Caller.LockedRate != 0) Caller.BaudRate = Caller.LockedRate;
  int16_t error;
  ComOpen(LinePort, LineRateCode, 0, 1, 8, error);
  int16_t ignored;
  ComSetCtsFlow(LinePort, true, ignored);  // no modem lines: CTS counts as on
  if (error != 0) {
    std::string why = SerialOpenFailure();
    OpeningFailed(error, "the caller's line " + path + ": " + (why.empty() ? "it does not open" : why));
  }
}
}  // namespace

void OpenCommPort(const std::string& irqOption, const std::string& addressOption) {
  std::string linePath;
  if (const SerialDeviceKind* kind = LineDevice(linePath)) {
    OpenCallerLine(kind, linePath);
    return;
  }
  int port = RoundToInteger(Caller.CommPort);
  SerialAttachPort(port, nullptr, "");  // the port's own serial device
  int irq = OptionNumber(irqOption, 4);
  int address = OptionNumber(addressOption, 5);
  int16_t error;
  if (irq != 0 && address != 0) {
    ComSetPortAddress(port, address, irq, error);
    if (error != 0) {
      LocalPrint("Not able to set new IRQ and Address", 1);
      LogLine(PortName(port) + ": IRQ " + std::to_string(irq) + " and address " + addressOption.substr(5) +
              " cannot be set (error " + std::to_string(error) + ")");
      ProgramExit(0);
    }
  }
  if (Caller.LockedRate != 0) Caller.BaudRate = Caller.LockedRate;
  int rate = RateCode(Caller.BaudRate);
  bool sevenBits = Caller.DataBits == 7;
  ComOpen(port, rate, sevenBits ? 2 : 0, 1, sevenBits ? 7 : 8, error);
  int16_t ignored;
  ComSetCtsFlow(port, true, ignored);
  if (error != 0) OpeningFailed(error, OpenFailure(port, error));
}
