// PCBOARD.SYS: the drop file of PCBoard, one binary record of 128 bytes,
// in the PCBoard 14 layout (kind "PCB14") or the PCBoard 12 layout (kinds
// "PCB121" and "PCB122", which name the port because the record holds
// none). Multi-byte numbers are little-endian; the real of the 12 layout is
// an IEEE single. Only the first 128 bytes are read or written: whatever
// follows them in the file is kept as it is.
//
// Each layout is one table of named offsets and widths that covers the
// record from byte 0 to byte 127. The reader walks it in offset order and
// runs each field's read; the writer walks it and runs each field's write;
// a field without a write keeps the bytes it has at exit.
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_file_common.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/dropfiles/pcboard_layout.h"
#include "platform/files.h"

namespace {
std::string Text(const PcbRecord& record, const PcbField& field) {
  return record.bytes.substr(size_t(field.offset), size_t(field.width));
}
void PutText(PcbRecord& record, const PcbField& field, std::string text) {
  text.resize(size_t(field.width), ' ');
  record.bytes.replace(size_t(field.offset), size_t(field.width), text);
}
int16_t Int16(const PcbRecord& record, const PcbField& field) {
  auto byte = [&](int i) { return unsigned(uint8_t(record.bytes[size_t(field.offset + i)])); };
  return int16_t(uint16_t(byte(0) | (byte(1) << 8)));
}
void PutInt16(PcbRecord& record, const PcbField& field, int16_t value) {
  record.bytes[size_t(field.offset)] = char(uint16_t(value) & 0xff);
  record.bytes[size_t(field.offset + 1)] = char(uint16_t(value) >> 8);
}
uint8_t Byte(const PcbRecord& record, const PcbField& field) { return uint8_t(record.bytes[size_t(field.offset)]); }
float Real(const PcbRecord& record, const PcbField& field) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; i--) bits = (bits << 8) | uint8_t(record.bytes[size_t(field.offset + i)]);
  return std::bit_cast<float>(bits);
}
void PutReal(PcbRecord& record, const PcbField& field, float value) {
  uint32_t bits = std::bit_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) record.bytes[size_t(field.offset + i)] = char((bits >> (8 * i)) & 0xff);
}

// A number held as text in the record ("2400 ", "-1", " 0"), converted as
// the text drop files' numbers are: no number gives 0.
double TextNumber(const PcbRecord& record, const PcbField& field) { return NumberAtStart(Text(record, field)); }

// Flag texts: "-1" on, " 0" (or "0 ") off, read as a number. Written as the
// number's text without a leading blank, left-aligned, blank padded.
float FlagValue(const PcbRecord& record, const PcbField& field) { return float(TextNumber(record, field)); }
void PutFlag(PcbRecord& record, const PcbField& field, float value) {
  std::string text = NumberField(value);  // sign position, digits, blank
  PutText(record, field, text[0] == ' ' ? text.substr(1) : text);
}

// The sysop flag: "N" the sysop wants the node next, "X" the board exits
// to DOS, blank neither. "X" wins when both are on; values that are neither
// on nor off leave the flag as it was read.
void ReadSysopFlag(const PcbRecord& record, const PcbField& field) {
  char flag = record.bytes[size_t(field.offset)];
  Caller.SysopNext = flag == 'N' ? SwitchOn : SwitchOff;
  Caller.ExitToDos = flag == 'X' ? SwitchOn : SwitchOff;
}
void WriteSysopFlag(PcbRecord& record, const PcbField& field) {
  if (Caller.SysopNext == SwitchOn) PutText(record, field, "N");
  if (Caller.ExitToDos == SwitchOn) PutText(record, field, "X");
  if (Caller.SysopNext == SwitchOff && Caller.ExitToDos == SwitchOff) PutText(record, field, " ");
}

void ReadName(const PcbRecord& record, const PcbField& field) {
  std::string name = Text(record, field);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  Caller.UserName = name;
}

// Rate texts are rounded whole numbers; five or four digits always fit.
int32_t RateNumber(const PcbRecord& record, const PcbField& field) {
  return int32_t(RoundWhole(TextNumber(record, field)));
}

void ReadDisplay(const PcbRecord& r, const PcbField& f) { Caller.DisplayOn = FlagValue(r, f); }
void ReadPrinter(const PcbRecord& r, const PcbField& f) { Caller.PrinterOn = FlagValue(r, f); }
void ReadPageBell(const PcbRecord& r, const PcbField& f) { Caller.PageBell = FlagValue(r, f); }
void ReadCallerAlarm(const PcbRecord& r, const PcbField& f) { Caller.CallerAlarm = FlagValue(r, f); }
void WriteDisplay(PcbRecord& r, const PcbField& f) { PutFlag(r, f, Caller.DisplayOn); }
void WritePrinter(PcbRecord& r, const PcbField& f) { PutFlag(r, f, Caller.PrinterOn); }
void WritePageBell(PcbRecord& r, const PcbField& f) { PutFlag(r, f, Caller.PageBell); }
void WriteCallerAlarm(PcbRecord& r, const PcbField& f) { PutFlag(r, f, Caller.CallerAlarm); }
void ReadUserRecord(const PcbRecord& r, const PcbField& f) { Caller.UserRecordNo = Int16(r, f); }

// PCBoard 14 ------------------------------------------------------------

void ReadGraphics14(const PcbRecord& r, const PcbField& f) {
  // "Y" ANSI; "7" a seven-bit line without graphics.
  char graphics = char(Byte(r, f));
  Caller.GraphicsMode = graphics == 'Y' ? 1 : 0;
  if (graphics == '7') Caller.DataBits = 7;
}
void ReadModemRate(const PcbRecord& r, const PcbField& f) { Caller.BaudRate = RateNumber(r, f); }
void ReadConnectRate(const PcbRecord& r, const PcbField& f) {
  // The modem rate when there is one, else the connect rate; a connect
  // text beginning with "L" ("Local") is a caller at the keyboard.
  if (Caller.BaudRate == 0) Caller.BaudRate = RateNumber(r, f);
  if (Byte(r, f) == 'L') Caller.BaudRate = 1;
}
void ReadPassword(const PcbRecord& r, const PcbField& f) { Caller.Password = Text(r, f); }
void WritePassword(PcbRecord& r, const PcbField& f) { PutText(r, f, Caller.Password.Text()); }
void ReadByteLimit(const PcbRecord& r, const PcbField& f) { Caller.ByteLimit = Int16(r, f); }
void ReadConference(const PcbRecord& r, const PcbField& f) { Caller.Conference = Byte(r, f); }
void WriteCreditMinutes(PcbRecord& r, const PcbField& f) {
  // The board adds these minutes to the caller's time. A sum that the
  // 16-bit field cannot hold is held at its nearest end, so that the
  // record is still written back (a sum that is not a number, the low end).
  double minutes = RoundWhole(double(Int16(r, f)) + double(Caller.TimeCredit));
  double held = minutes >= 32767.0 ? 32767.0 : minutes > -32768.0 ? minutes : -32768.0;
  PutInt16(r, f, int16_t(held));
}
void ReadMinutesLeft14(const PcbRecord& r, const PcbField& f) { Caller.MinutesAtStart = Int16(r, f); }
void ReadNode(const PcbRecord& r, const PcbField& f) { Caller.Node = Byte(r, f); }
void ReadMemorizedMsg(const PcbRecord& r, const PcbField& f) {
  std::memcpy(Caller.MemorizedMsg, r.bytes.data() + f.offset, sizeof Caller.MemorizedMsg);
}
void WriteMemorizedMsg(PcbRecord& r, const PcbField& f) {
  PutText(r, f, std::string(reinterpret_cast<const char*>(Caller.MemorizedMsg), sizeof Caller.MemorizedMsg));
}
void ReadPort(const PcbRecord& r, const PcbField& f) {
  // The port digit; "0" or a blank for none.
  char digit = char(Byte(r, f));
  Caller.ComPortName = std::string("COM") + digit + ":";
  Caller.CommPort = digit >= '0' && digit <= '9' ? float(digit - '0') : 0;
  if (Caller.ComPortName == "COM0:" || Caller.ComPortName == "COM :") {
    Caller.BaudRate = 1;
    Caller.CommPort = 0;
  }
}

// PCBoard 12 ------------------------------------------------------------

void ReadRate12(const PcbRecord& r, const PcbField& f) {
  Caller.BaudRate = Byte(r, f) == 'L' ? 1 : RateNumber(r, f);
}
void ReadGraphics12(const PcbRecord& r, const PcbField& f) {
  // The two characters carry the letter "Y" for ANSI (as "Y " or " Y");
  // the flag text "-1" of the record's other yes-or-no fields counts as
  // yes too. Anything else: no graphics.
  std::string text = ItemText(Text(r, f));
  Caller.GraphicsMode = text == "Y" || FlagValue(r, f) == SwitchOn ? 1 : 0;
}
void ReadSecondsLeft(const PcbRecord& r, const PcbField& f) {
  // Seconds as a real. Seconds that a single does not hold as an exact
  // whole number (beyond 2^24, some 194 days), infinity or not a number at
  // all (garbage bytes read as a real) are the "Overflow" of a number out of
  // its field's range: written back, they would not come back as read.
  double seconds = Real(r, f);
  if (!FitsSingle(seconds)) FatalFileError(FileError::Overflow, r.path, 0);
  Caller.MinutesAtStart = float(std::floor(seconds / 60));
}
void WriteSecondsLeft(PcbRecord& r, const PcbField& f) {
  // The minutes left already hold every credit of the call: a chat given
  // back and the sysop's changes move the deadline and TimeCredit
  // together. Adding TimeCredit once more would give the caller the chat
  // time twice, and take the sysop's deduction twice (20 minutes left, 10
  // taken away, would come back to the board as none at all).
  float minutes = GetMinutesLeft();
  if (!(minutes > 0)) minutes = 0;
  PutReal(r, f, minutes * 60);
}
}  // namespace

// The two layouts, in offset order. A field with neither a read nor a write
// is other board data, kept as it is.
const PcbField pcboard14Layout[] = {
    {"display switch", 0, 2, ReadDisplay, WriteDisplay},
    {"printer switch", 2, 2, ReadPrinter, WritePrinter},
    {"page bell switch", 4, 2, ReadPageBell, WritePageBell},
    {"caller alarm switch", 6, 2, ReadCallerAlarm, WriteCallerAlarm},
    {"sysop flag", 8, 1, ReadSysopFlag, WriteSysopFlag},
    {"other board data", 9, 2, nullptr, nullptr},
    {"graphics", 11, 1, ReadGraphics14, nullptr},
    {"other board data", 12, 1, nullptr, nullptr},
    {"modem rate", 13, 5, ReadModemRate, nullptr},
    {"connect rate", 18, 5, ReadConnectRate, nullptr},
    {"user record number", 23, 2, ReadUserRecord, nullptr},
    {"other board data", 25, 15, nullptr, nullptr},
    {"password", 40, 12, ReadPassword, WritePassword},
    {"other board data", 52, 11, nullptr, nullptr},
    {"download limit", 63, 2, ReadByteLimit, nullptr},
    {"conference", 65, 1, ReadConference, nullptr},
    {"other board data", 66, 12, nullptr, nullptr},
    {"credit minutes", 78, 2, nullptr, WriteCreditMinutes},
    {"other board data", 80, 4, nullptr, nullptr},
    {"user name", 84, 25, ReadName, nullptr},
    {"minutes left", 109, 2, ReadMinutesLeft14, nullptr},
    {"node", 111, 1, ReadNode, nullptr},
    {"other board data", 112, 9, nullptr, nullptr},
    {"memorized message", 121, 4, ReadMemorizedMsg, WriteMemorizedMsg},
    {"comm port", 125, 1, ReadPort, nullptr},
    {"other board data", 126, 2, nullptr, nullptr},
};
const PcbField pcboard12Layout[] = {
    {"display switch", 0, 2, ReadDisplay, WriteDisplay},
    {"printer switch", 2, 2, ReadPrinter, WritePrinter},
    {"page bell switch", 4, 2, ReadPageBell, WritePageBell},
    {"caller alarm switch", 6, 2, ReadCallerAlarm, WriteCallerAlarm},
    // The letter and a blank: the one letter is padded to the two bytes.
    {"sysop flag", 8, 2, ReadSysopFlag, WriteSysopFlag},
    {"rate", 10, 4, ReadRate12, nullptr},
    {"user name", 14, 27, ReadName, nullptr},
    {"other board data", 41, 15, nullptr, nullptr},
    {"graphics", 56, 2, ReadGraphics12, nullptr},
    {"other board data", 58, 12, nullptr, nullptr},
    {"user record number", 70, 2, ReadUserRecord, nullptr},
    {"other board data", 72, 4, nullptr, nullptr},
    {"seconds left", 76, 4, ReadSecondsLeft, WriteSecondsLeft},
    {"other board data", 80, 48, nullptr, nullptr},
};

std::span<const PcbField> PcboardLayout(const std::string& kind) {
  if (kind.compare(0, 5, "PCB12") == 0) return pcboard12Layout;
  return pcboard14Layout;
}

PcbRecord PcboardRecord(const std::string& bytes, const std::string& path) {
  // A file shorter than the record (cut off by the board, or empty) is read
  // as if its missing bytes were blanks.
  PcbRecord record{bytes.substr(0, PcbRecordSize), path};
  record.bytes.resize(PcbRecordSize, ' ');
  return record;
}

namespace {
// Every board writes the record's first four fields, the switches, as
// flag texts: "-1" or " 0" (the door itself writes "0 "). A file that
// begins otherwise is no PCBOARD.SYS (a text drop file begins "COM1:", say,
// and the board's kind was mistaken): read as a record and written back,
// it would be destroyed. Gives how the file begins, for the message, or an
// empty text when the switches are flag texts.
std::string NotARecord(const std::string& bytes) {
  for (int field = 0; field < 4; field++) {
    std::string text = bytes.size() >= size_t(2 * field + 2) ? bytes.substr(size_t(2 * field), 2) : "";
    if (text == "-1" || text == " 0" || text == "0 ") continue;
    if (bytes.empty()) return "it is empty";
    // The first line, or the first bytes, with what cannot be shown as dots.
    std::string shown;
    for (size_t i = 0; i < bytes.size() && i < 20 && bytes[i] != '\r' && bytes[i] != '\n'; i++) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      shown += c >= 0x20 && c < 0x7F ? char(c) : '.';
    }
    return "it begins \"" + shown + "\"";
  }
  return "";
}
}  // namespace

void ReadPcboardSys(const std::string& irqOption, const std::string& addressOption) {
  ReaderFirstSteps();
  std::string bytes;
  if (!FileReadBytes(Caller.DropFilePath, bytes)) FatalFileError(FileError::PathAccess, Caller.DropFilePath, 0);
  std::string looks = NotARecord(bytes);
  if (!looks.empty())
    ReaderFailure("Not a PCBOARD.SYS record ( " + Caller.DropFilePath + " )!",
                  Caller.DropFilePath + " is not a PCBOARD.SYS record: " + looks, "The file is left as it is: " + looks + ".");
  PcbRecord record = PcboardRecord(bytes, Caller.DropFilePath);
  for (const PcbField& field : PcboardLayout(Caller.DropFileKind))
    if (field.read) field.read(record, field);
  Caller.FirstName = FirstNameOf(Caller.UserName);
  if (Caller.DropFileKind.compare(0, 5, "PCB12") == 0) {
    // The 12 layout holds no port: the kind names it.
    int port = Caller.DropFileKind == "PCB122" ? 2 : 1;
    Caller.ComPortName = "COM" + std::to_string(port) + ":";
    Caller.CommPort = float(port);
  }
  ReaderLastSteps(irqOption, addressOption);
}

void WritePcboardSys() {
  // Missing at exit: "File not found"; a record is never made up.
  std::string bytes = ReadOldBytes();
  PcbRecord record = PcboardRecord(bytes, Caller.DropFilePath);
  for (const PcbField& field : PcboardLayout(Caller.DropFileKind))
    if (field.write) field.write(record, field);
  std::string tail = bytes.size() > PcbRecordSize ? bytes.substr(PcbRecordSize) : std::string();
  ReplaceDropFile(record.bytes + tail);
}
