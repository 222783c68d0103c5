// Stages between the serial driver and the caller's line: the telnet
// protocol (TELNET on the command line) and UTF-8 (UTF8). With either on,
// the line's kind is wrapped in a kind of the same table of operations
// whose read and write pass the bytes through the stages, so that the
// driver's rings, pump, flow control and carrier watch see the caller's
// keys and the door's bytes as they are on a plain line.
//
// Going out, each byte the driver hands over becomes its form on the wire:
// UTF-8 first (1 to 3 bytes), then telnet (255 doubled). A form the line
// takes only in part is finished before anything else: the byte stays in
// the transmit ring, counted as not taken, and the stage remembers how much
// of its form went, so that the pump, which writes again while bytes wait,
// sends the rest. Coming in, telnet goes first, then UTF-8.
//
// The telnet answers (and the opening requests, sent when the line opens)
// go out between whole output bytes, as soon as the line takes them; the
// pump gives them their chance at every read and write.
#pragma once
#include "platform/serial_device.h"

// Which stages every line opened from now on passes through.
void LineStagesUse(bool telnet, bool utf8);
bool LineStagesTelnet();
bool LineStagesUtf8();

// The kind to open a line with: inner itself when no stage is on, else the
// staged kind wrapped around it.
const SerialDeviceKind* LineStagesWrap(const SerialDeviceKind* inner);

// The caller's window as the telnet client last gave it (NAWS); false when
// it has given none.
bool LineStagesWindowSize(int& width, int& height);
