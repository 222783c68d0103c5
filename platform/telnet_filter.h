// The telnet protocol (RFC 854) as a byte stage between the door and a
// caller's socket, for boards that hand the door the raw telnet socket.
//
// From the caller: IAC IAC is one data byte 255; every other command (WILL,
// WONT, DO, DONT with their option, SB ... IAC SE, NOP, GA, AYT and the
// rest) is taken out, whatever the split of the bytes across reads, since
// the filter keeps its place in a command between calls. CR NUL and CR LF
// are one CR: the Enter key.
//
// Options are negotiated with the Q method of RFC 1143: each side of each
// option is NO, YES, WANTNO or WANTYES, so that a request already in force
// is never answered again and an answer is never answered, and no two ends
// can loop. The door asks at the start for what a door needs (it echoes and
// suppresses go-ahead, both directions are 8-bit binary, and the client
// should send its window size, RFC 1073) and refuses every option it does
// not support.
//
// Are You There (IAC AYT) is answered with a short line the caller can see,
// as telnet servers have long done: the answer goes out with the other
// replies, between whole output bytes, so it may fall inside the door's
// own output (the blank lines around it set it apart). While one answer
// still waits to go, a further AYT adds none: a client that floods the
// door with AYTs gets one line, not a screenful.
//
// A sub-negotiation keeps only its first bytes (all that a window size
// needs); one that never ends swallows what follows without growing, and
// the door's inactivity limit ends a call that sends nothing else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Telnet command bytes.
constexpr uint8_t TelnetIac = 255;
constexpr uint8_t TelnetDont = 254;
constexpr uint8_t TelnetDo = 253;
constexpr uint8_t TelnetWont = 252;
constexpr uint8_t TelnetWill = 251;
constexpr uint8_t TelnetSb = 250;
constexpr uint8_t TelnetGa = 249;
constexpr uint8_t TelnetAyt = 246;
constexpr uint8_t TelnetNop = 241;
constexpr uint8_t TelnetSe = 240;

// Options.
constexpr uint8_t TelnetBinary = 0;
constexpr uint8_t TelnetEcho = 1;
constexpr uint8_t TelnetSga = 3;
constexpr uint8_t TelnetTtype = 24;
constexpr uint8_t TelnetNaws = 31;
constexpr uint8_t TelnetLinemode = 34;

// The Q method's states of one side of one option.
enum TelnetOptionState : uint8_t { TelnetNo, TelnetYes, TelnetWantNo, TelnetWantYes };

// The answer to AYT.
constexpr char TelnetAytAnswer[] = "\r\n[Yes]\r\n";

// Replies wait here until the line takes them; a client that floods the
// door with requests gets no more answers beyond this.
constexpr size_t TelnetMaxReplies = 4096;
constexpr int TelnetSubKept = 16;

struct TelnetFilter {
  uint8_t state = 0;       // where in a command the last byte left the filter
  uint8_t command = 0;     // WILL, WONT, DO or DONT waiting for its option
  bool afterCr = false;    // the last data byte was CR: a NUL or LF after it goes
  uint8_t us[256] = {};    // options on the door's side (TelnetOptionState)
  uint8_t him[256] = {};   // options on the client's side
  uint8_t subOption = 0;
  int subLength = 0;       // bytes of the sub-negotiation seen (kept: TelnetSubKept)
  uint8_t sub[TelnetSubKept] = {};
  // The client's window as NAWS last gave it; 0 where it said nothing.
  int width = 0, height = 0;
  bool windowKnown = false;
};

// Starts the filter afresh and appends the door's opening requests to
// replies (bytes for the caller).
void TelnetStart(TelnetFilter& filter, std::string& replies);

// Takes count bytes from the caller and puts the data bytes among them into
// out (room for count bytes); gives how many. Answers to the client's
// requests are appended to replies.
size_t TelnetFromCaller(TelnetFilter& filter, const uint8_t* in, size_t count, uint8_t* out,
                        std::string& replies);

// One byte of the door's output as it goes on the wire: 255 is doubled.
// Gives the count put into out (1 or 2).
int TelnetToCaller(uint8_t byte, uint8_t out[2]);
