#include "platform/telnet_filter.h"

namespace {
// Where in the input the filter stands.
enum TelnetState : uint8_t {
  Data,       // ordinary bytes
  Command,    // after IAC
  Option,     // after IAC WILL, WONT, DO or DONT: the option byte comes
  SubStart,   // after IAC SB: the option byte comes
  SubData,    // inside a sub-negotiation
  SubCommand  // IAC inside a sub-negotiation
};

// What the door does with each option it knows; every other is refused.
// "us" is the door's side (WILL/WONT from the door, DO/DONT from the
// client), "him" the client's.
struct TelnetOptionEntry {
  uint8_t option;
  bool usAsk, usAllow, himAsk, himAllow;
};
const TelnetOptionEntry optionTable[] = {
    // option        us: ask  allow  him: ask allow
    {TelnetBinary, true, true, true, true},     // 8-bit both ways: code page 437
    {TelnetEcho, true, true, false, false},     // the door echoes what it wants seen
    {TelnetSga, true, true, false, true},       // no go-ahead: character at a time
    {TelnetNaws, false, false, true, true},     // the client's window size
};

const TelnetOptionEntry* FindOption(uint8_t option) {
  for (const TelnetOptionEntry& entry : optionTable)
    if (entry.option == option) return &entry;
  return nullptr;
}

void Reply(std::string& replies, uint8_t verb, uint8_t option) {
  if (replies.size() + 3 > TelnetMaxReplies) return;
  replies.push_back(static_cast<char>(TelnetIac));
  replies.push_back(static_cast<char>(verb));
  replies.push_back(static_cast<char>(option));
}

// RFC 1143: an offer (WILL from the client, DO for the door's side) or a
// withdrawal (WONT, DONT) arriving for one side of an option. yes and no
// are the verbs that side is answered with.
void Receive(uint8_t& side, bool allowed, bool offer, uint8_t yes, uint8_t no, uint8_t option,
             std::string& replies) {
  if (offer) {
    switch (side) {
      case TelnetNo:
        if (allowed) {
          side = TelnetYes;
          Reply(replies, yes, option);
        } else {
          Reply(replies, no, option);
        }
        break;
      case TelnetYes:
        break;                  // already so: an answer would start a loop
      case TelnetWantNo:
        side = TelnetNo;        // our refusal answered by an offer: it stays off
        break;
      case TelnetWantYes:
        side = TelnetYes;       // the answer to our request
        break;
    }
  } else {
    if (side == TelnetYes) Reply(replies, no, option);  // a withdrawal is acknowledged
    side = TelnetNo;  // NO stays, WANTNO and WANTYES are answered
  }
}

void Negotiate(TelnetFilter& filter, uint8_t verb, uint8_t option, std::string& replies) {
  const TelnetOptionEntry* entry = FindOption(option);
  switch (verb) {
    case TelnetWill:
    case TelnetWont:
      Receive(filter.him[option], entry && entry->himAllow, verb == TelnetWill, TelnetDo, TelnetDont,
              option, replies);
      break;
    case TelnetDo:
    case TelnetDont:
      Receive(filter.us[option], entry && entry->usAllow, verb == TelnetDo, TelnetWill, TelnetWont,
              option, replies);
      break;
  }
}

// RFC 1073: IAC SB NAWS width(2) height(2) IAC SE, high byte first.
void EndSubNegotiation(TelnetFilter& filter) {
  if (filter.subOption == TelnetNaws && filter.subLength == 4) {
    filter.width = filter.sub[0] << 8 | filter.sub[1];
    filter.height = filter.sub[2] << 8 | filter.sub[3];
    filter.windowKnown = true;
  }
}

void KeepSubByte(TelnetFilter& filter, uint8_t byte) {
  if (filter.subLength < TelnetSubKept) filter.sub[filter.subLength] = byte;
  if (filter.subLength < TelnetSubKept + 1) filter.subLength++;  // more than kept: counted as too long
}

// AYT: the answer, unless one still waits to go.
void AnswerAyt(std::string& replies) {
  const std::string answer = TelnetAytAnswer;
  if (replies.find(answer) != std::string::npos || replies.size() + answer.size() > TelnetMaxReplies) return;
  replies += answer;
}

// The byte after IAC, outside a sub-negotiation.
void AfterIac(TelnetFilter& filter, uint8_t byte, uint8_t* out, size_t& put, std::string& replies) {
  switch (byte) {
    case TelnetIac:
      out[put++] = TelnetIac;
      filter.afterCr = false;
      filter.state = Data;
      break;
    case TelnetWill:
    case TelnetWont:
    case TelnetDo:
    case TelnetDont:
      filter.command = byte;
      filter.state = Option;
      break;
    case TelnetSb:
      filter.state = SubStart;
      break;
    case TelnetAyt:
      AnswerAyt(replies);
      filter.state = Data;
      break;
    default:
      filter.state = Data;  // NOP, GA, DM, BRK, IP, AO, EC, EL, a stray SE: nothing for the door
      break;
  }
}
}  // namespace

void TelnetStart(TelnetFilter& filter, std::string& replies) {
  filter = TelnetFilter{};
  for (const TelnetOptionEntry& entry : optionTable) {
    if (entry.usAsk) {
      filter.us[entry.option] = TelnetWantYes;
      Reply(replies, TelnetWill, entry.option);
    }
    if (entry.himAsk) {
      filter.him[entry.option] = TelnetWantYes;
      Reply(replies, TelnetDo, entry.option);
    }
  }
}

size_t TelnetFromCaller(TelnetFilter& filter, const uint8_t* in, size_t count, uint8_t* out,
                        std::string& replies) {
  size_t put = 0;
  for (size_t i = 0; i < count; i++) {
    uint8_t byte = in[i];
    switch (filter.state) {
      case Data:
        if (byte == TelnetIac) {
          filter.state = Command;
        } else if (filter.afterCr && (byte == 0 || byte == '\n')) {
          filter.afterCr = false;  // CR NUL and CR LF are one Enter
        } else {
          out[put++] = byte;
          filter.afterCr = byte == '\r';
        }
        break;
      case Command:
        AfterIac(filter, byte, out, put, replies);
        break;
      case Option:
        Negotiate(filter, filter.command, byte, replies);
        filter.state = Data;
        break;
      case SubStart:
        filter.subOption = byte;
        filter.subLength = 0;
        filter.state = SubData;
        break;
      case SubData:
        if (byte == TelnetIac)
          filter.state = SubCommand;
        else
          KeepSubByte(filter, byte);
        break;
      case SubCommand:
        if (byte == TelnetIac) {
          KeepSubByte(filter, byte);
          filter.state = SubData;
        } else if (byte == TelnetSe) {
          EndSubNegotiation(filter);
          filter.state = Data;
        } else {
          // A command inside a sub-negotiation: the client never ended it.
          // It is dropped and the command taken as one.
          AfterIac(filter, byte, out, put, replies);
        }
        break;
    }
  }
  return put;
}

int TelnetToCaller(uint8_t byte, uint8_t out[2]) {
  out[0] = byte;
  if (byte != TelnetIac) return 1;
  out[1] = TelnetIac;
  return 2;
}
