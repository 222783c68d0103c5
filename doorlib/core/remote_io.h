// The door library's wrappers on the caller's port, with the carrier watch.
// In local mode (Caller.BaudRate 1) nothing is sent and the carrier counts
// as present. On carrier loss the wrappers show "Carrier Dropped..." on the
// local screen, set BaudRate to 1 and call the carrier-loss hook, which the
// door library sets to CloseDoor; it does not return.
#pragma once
#include <cstdint>
#include <string>

#include "doorlib/core/float_bits.h"
#include "doorlib/dropfiles/caller_record.h"
#include "platform/process.h"
#include "support/serial/com_driver.h"

float CarrierPresent();

// A caller at the local console (BaudRate 1): nothing goes to a port.
inline bool LocalCaller() { return Caller.BaudRate == 1; }

// The record's port value last turned into a port (its bits), and that
// port: every carrier test asks for it. CarrierPortAnew turns the value in
// the record now into a port and remembers both.
struct CarrierPortMemo {
  uint32_t value = 0;  // 0.0
  int port = 0;        // the port of 0.0
};
extern CarrierPortMemo CarrierPortNow;
int CarrierPortAnew();

// CarrierPresent as a yes or no, for the tests that end the call on a loss.
// In line: every printed line tests the carrier at its start and its end.
// A board ends a door whose caller has gone with SIGHUP or SIGTERM: the
// call is over just as when the carrier drops.
inline bool CarrierUp() {
  if (LocalCaller()) return true;
  if (CallOverSignalled()) return false;
  const bool known = FloatBits(Caller.CommPort) == CarrierPortNow.value;
  return ComCarrierDetected(known ? CarrierPortNow.port : CarrierPortAnew());  // none on an error
}
void SendToCaller(const std::string& text);
float CallerKeysWaiting();
void GetCallerKey(std::string& key);
void SetDtr(float on);
void SetCtsFlow(float on);
void SetRts(float on);

// The carrier-loss sequence itself, for the other places that find the
// carrier gone (the end of a rendered line, Delay).
[[noreturn]] void CarrierLost();

// The upward call to the shut-down; must not return.
void SetCarrierLossHook(void (*hook)());

// Every wait for room in the transmit ring goes through here (the waiting
// send, and the plain text of a rendered line): it waits up to a second for
// room for count bytes, then gives the stall hook the whole seconds for
// which the line has taken nothing. So a caller whose terminal has stopped
// reading on a line that stays up cannot hold the door for ever.
void WaitForRoomToSend(int port, int count);
// The same wait for a direct write that found the device full: until the
// device can take more (or the door's wake-up descriptor is signalled),
// with the same stall hook.
void WaitForDeviceToTake(int port);
// The upward call that keeps the door's limits while output waits (the
// time limit, the inactivity limit): it ends the call or returns.
void SetOutputStallHook(void (*hook)(long stalledSeconds));
