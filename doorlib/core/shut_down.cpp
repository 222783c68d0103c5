// The one ordinary end of the door: goodbye lines, the drop file written
// back in the format it was read in, DOS and the comm port put back.
#include "doorlib/core/shut_down.h"

#include <cstdint>

#include "doorlib/core/door_state.h"
#include "doorlib/core/drop_file_kind.h"
#include "doorlib/core/held_output.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/output/print_line.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/wait.h"
#include "support/dos/dos_services.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"

namespace {
// The writer of each drop-file kind. A kind matches when its first
// `compare` characters equal the entry's (0: the whole kind). "LOCAL" has
// no writer.
struct WriterEntry {
  const char* kind;
  size_t compare;
  void (*writer)();
};
const WriterEntry writers[] = {
    {"PCB14", 0, WritePcboardSys},
    {"PCB12", 5, WritePcboardSys},  // PCB121 and PCB122: the PCBoard 12 layout
    {"DOORSYS", 0, WriteDoorSys},
    {"WILDCAT", 0, WriteCallinfoBbs},
    {"RBBS", 0, WriteDorinfoDef},
};

// CloseDoor can be entered again from inside itself (its Delay calls watch
// the carrier, its lines check the time). The innermost entry ends the
// program; the drop file is written at most once whatever the nesting.
// The depth falls back only when a test's program end unwinds the entries.
int closeDepth = 0;
bool dropFileWritten = false;

struct CloseDoorEntry {
  CloseDoorEntry() { closeDepth++; }
  ~CloseDoorEntry() {
    if (--closeDepth == 0) dropFileWritten = false;
  }
};

void WriteDropFile() {
  if (dropFileWritten) return;
  dropFileWritten = true;
  for (const WriterEntry& entry : writers) {
    if (KindMatches(Caller.DropFileKind, entry.kind, entry.compare)) {
      entry.writer();
      return;
    }
  }
}

// The Delay's carrier watch. A signal of the board means the call is over:
// a remote call then has no carrier (CarrierPresent says so) and ends as
// after a carrier loss; a local call ends through CloseDoor, unless it is
// already in it.
void WatchCarrier() {
  if (!CarrierUp()) CarrierLost();
  if (CallOverSignalled() && closeDepth == 0) CloseDoor();
}
}  // namespace

bool InsideCloseDoor() { return closeDepth > 0; }

void RequireWritableDropFile() {
  for (const WriterEntry& entry : writers) {
    if (KindMatches(Caller.DropFileKind, entry.kind, entry.compare)) {
      if (!FileMayWrite(Caller.DropFilePath)) FatalFileError(FileError::PathAccess, Caller.DropFilePath, 0);
      return;
    }
  }
}

void CloseDoor() {
  CloseDoorEntry entry;
  PrintLine("Closing Door ", 0, 0, 10);
  for (int dot = 0; dot < 3; dot++) {
    Delay(1);
    PrintLine(". ", 0, 0, 13);
  }
  PrintLine("@X0CClick!", 0, 1, 12);
  PrintLine("@X0EReturning you to @BOARDNAME@ @X0D. . . @X0FPlease wait @X0D. . .", 0, 1, 14);

  WriteDropFile();
  if (Door.NetworkFlag == 1) DosSetShareRetry(3, 1);  // DOS's own start values
  SendHeldOutput();  // the goodbye lines go out whole before the port closes
  if (Caller.BaudRate == 1 || Caller.ComPortName == "COM0:") ProgramExit(0);
  int16_t error = 0;
  int port = int(Caller.CommPort);
  ComSetCtsFlow(port, false, error);
  ComClose(port, error);
  ProgramExit(0);
}

// Waits until the whole second of the day has moved on `seconds` times, so
// that it lasts between seconds - 1 and seconds; counting the steps instead
// of comparing with an end second works across midnight. It sleeps in one
// wait to the moment the last of those seconds begins; only a carrier
// change or a signal wakes it earlier. Once the call is over by a signal it
// waits no more.
void Delay(int seconds) {
  long lastMs = ClockMsOfDay();
  long last = lastMs / 1000;
  long passed = 0;
  for (;;) {
    WatchCarrier();
    if (CallOverSignalled()) return;
    long nowMs = ClockMsOfDay();
    long now = nowMs / 1000;
    if (now != last) {
      passed += (now - last + 86400) % 86400;
      last = now;
    }
    if (passed >= seconds) return;
    // The rest of this second and the whole ones after it; one millisecond
    // more, so that the wait ends inside the second it waits for.
    long toEnd = (seconds - passed) * 1000 - nowMs % 1000 + 1;
    WaitForEvent(int(toEnd));
  }
}
