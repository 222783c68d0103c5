// A door in miniature for the tests of the port's restoring at the
// program's end: opens port 1 on the device named, says "open" on standard
// output, and then ends the way the test asks.
//   serial_end_child DEVICE wait     waits as the door's input loop does
//                                    until SIGHUP, SIGTERM, SIGINT or SIGQUIT ends the
//                                    call, then ends as the door does then
//   serial_end_child DEVICE send     sends more than the line takes, so that
//                                    it waits for room when the signal comes
//   serial_end_child DEVICE return   returns from main with the port open
//   serial_end_child DEVICE fatal    ends with a fatal file error
//   serial_end_child DEVICE fault    takes the console (standard output a
//                                    terminal), opens the port on a device
//                                    whose modem read faults on the pump
//                                    thread and looks for the caller's keys,
//                                    which starts the pump
// The last two wait for SIGUSR1 first, so that the test can look at the
// port while it is open.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "doorlib/dropfiles/caller_record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/serial_device.h"
#include "platform/wait.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"

namespace {
pthread_t mainThread;

// A terminal line whose modem read, done by the pump thread, faults as a
// broken driver would; on the door's own thread it answers. The read is
// kept out of the sanitizers' checks so that it is a plain fault there too.
__attribute__((no_sanitize("address", "undefined", "thread"))) ModemRead FaultingModemStatus(SerialDevice& device, uint8_t& status) {
  if (!pthread_equal(pthread_self(), mainThread)) {
    volatile uint8_t* nowhere = nullptr;
    status = *nowhere;
  }
  return SerialTtyKind()->modemStatus(device, status);
}

// Its modem lines are read at every tick, as a real port's are.
bool FaultingOpen(SerialDevice& device, const std::string& path) {
  if (!SerialTtyKind()->open(device, path)) return false;
  device.modemPollMs = 55;
  return true;
}

SerialDeviceKind FaultingKind() {
  SerialDeviceKind kind = *SerialTtyKind();
  kind.open = FaultingOpen;
  kind.modemStatus = FaultingModemStatus;
  return kind;
}
}  // namespace

int main(int argc, char** argv) {
  mainThread = pthread_self();
  if (argc < 3) return 2;
  setenv("COM1", argv[1], 1);
  std::string how = argv[2];
  SignalsInstall();
  sigset_t go;
  sigemptyset(&go);
  sigaddset(&go, SIGUSR1);
  sigprocmask(SIG_BLOCK, &go, nullptr);
  static SerialDeviceKind faulting = FaultingKind();
  if (how == "fault") {
    ConsoleStart();
    SerialUseKindForTests(&faulting);
  }
  int16_t error;
  ComOpen(1, 2400, 0, 1, 8, error);
  if (error != 0) {
    printf("error %d\n", error);
    return 3;
  }
  ComSetCtsFlow(1, true, error);
  Caller.BaudRate = 2400;
  Caller.CommPort = 1;
  printf("open\n");
  fflush(stdout);
  if (how == "fault") {
    int waiting = 0;
    ComRxCount(1, waiting, error);
  }
  if (how == "wait") {
    while (CarrierPresent() != 0) WaitForEvent(1000);
    CarrierLost();
  }
  if (how == "send") {
    SendToCaller(std::string(1 << 20, 'x'));  // the far end reads none of it
    printf("sent\n");
    return 4;
  }
  int signal = 0;
  sigwait(&go, &signal);
  if (how == "fatal") FatalFileError(FileError::FileNotFound, "GONE.SYS", 1);
  return 0;
}
