// Start-up: the local screen, the command line, the first four lines of the
// configuration file, the drop-file kind and the options, the door state's
// start values, then the local log-on or the reader of the drop file.
#include "doorlib/core/start_up.h"

#include <string.h>

#include <algorithm>
#include <cstdint>

#include "doorlib/core/door_state.h"
#include "doorlib/core/drop_file_kind.h"
#include "doorlib/core/local_logon.h"
#include "doorlib/core/output_stall.h"
#include "doorlib/core/shut_down.h"
#include "doorlib/core/watchers.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/line_stages.h"
#include "platform/process.h"
#include "platform/video.h"
#include "support/dos/dos_services.h"
#include "support/screen/windows.h"
#include "support/serial/com_driver.h"
#include "doorlib/core/remote_io.h"

namespace {
std::string commandTail;
TextFile configFile;

// --- Command-line failures: plain console output, before the console runs.

const char* const exampleLines[] = {
    "Example: DOOR DOORCONF.CFG        (for local or remote use)",
    "         DOOR DOORCONF.CFG LOCAL  (for local mode use)",
};

[[noreturn]] void CommandLineFailure(const std::string& message, bool withExamples, const std::string& log) {
  ConsolePlainWrite(message + "\n", 12);
  LogLine(log);
  if (withExamples)
    for (const char* line : exampleLines) ConsolePlainWrite(std::string(line) + "\n", 14);
  ProgramExit(0);
}

std::string TrimmedName(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// --- The options of the command tail. Each keyword is looked for once,
// anywhere in the words of the tail (as the door always has: XLOCKED:9600X
// is LOCKED:9600), but never in a word that is a path nor in the value of
// a line option (see SearchedTail); its value (where it has one) runs to
// the next blank. The line options are found only at a word's start.

// The text from position up to, not including, the next blank or the end.
std::string WordAt(const std::string& tail, size_t position) {
  size_t blank = tail.find(' ', position);
  return tail.substr(position, blank == std::string::npos ? std::string::npos : blank - position);
}

// A decimal number as BASIC's VAL reads it: an optional sign and the digits
// that follow; no digits give 0. Held to the 32-bit range instead of
// overflowing.
int32_t DecimalValue(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return int32_t(negative ? -value : value);
}

void IrqOptionFrom(const std::string& tail, size_t at) { Door.IrqOption = WordAt(tail, at); }
void AddressOptionFrom(const std::string& tail, size_t at) { Door.AddressOption = WordAt(tail, at); }
void Ps2From(const std::string&, size_t) { ComUsePs2Table(); }
void LockedRateFrom(const std::string& tail, size_t at) {
  Caller.LockedRate = DecimalValue(WordAt(tail, at + 7));  // after "LOCKED:"
}
// The door does the telnet protocol itself (a board that hands over its raw
// telnet socket); the caller's terminal speaks UTF-8.
void TelnetFrom(const std::string&, size_t) { LineStagesUse(true, LineStagesUtf8()); }
void Utf8From(const std::string&, size_t) { LineStagesUse(LineStagesTelnet(), true); }
void KindLocal(const std::string&, size_t) { Caller.DropFileKind = "LOCAL"; }
void KindPcb121(const std::string&, size_t) { Caller.DropFileKind = "PCB121"; }
void KindPcb122(const std::string&, size_t) { Caller.DropFileKind = "PCB122"; }
void KindDoorSys(const std::string&, size_t) { Caller.DropFileKind = "DOORSYS"; }
void KindRbbs(const std::string&, size_t) { Caller.DropFileKind = "RBBS"; }
void KindWildcat(const std::string&, size_t) { Caller.DropFileKind = "WILDCAT"; }
void KindDoor32(const std::string&, size_t) { Caller.DropFileKind = "DOOR32"; }
// The caller's line. Every form survives the upper-casing of the command
// line: a descriptor's digits, a host name (whose case does not matter), a
// path (found whatever its case). Of several, the last of the table wins.
void LineStdio(const std::string&, size_t) {
  Door.LineOption = "STDIO";
  Door.LineOptionTarget.clear();
}
void LineSocket(const std::string& tail, size_t at) {
  Door.LineOption = "SOCKET";
  Door.LineOptionTarget = WordAt(tail, at + 7);  // after "SOCKET="
}
void LineConnect(const std::string& tail, size_t at) {
  Door.LineOption = "CONNECT";
  Door.LineOptionTarget = WordAt(tail, at + 8);  // after "CONNECT="
}

// In this order: the last kind keyword of the table that is present wins.
struct OptionEntry {
  const char* keyword;
  void (*apply)(const std::string& tail, size_t at);
};
const OptionEntry options[] = {
    {"IRQ=", IrqOptionFrom},    {"ADDR=&H", AddressOptionFrom}, {"PS2", Ps2From},
    {"LOCKED:", LockedRateFrom}, {"LOCAL", KindLocal},            {"PCB121", KindPcb121},
    {"PCB122", KindPcb122},     {"DOORSYS", KindDoorSys},        {"RBBS", KindRbbs},
    {"WILDCAT", KindWildcat},
    {"TELNET", TelnetFrom},     {"UTF8", Utf8From},
    {"DOOR32", KindDoor32},
    {"STDIO", LineStdio},
    {"SOCKET=", LineSocket},
    {"CONNECT=", LineConnect},
};

// --- The kind that line 1 names, later tests overriding earlier ones. The
// letters' case does not matter: a board on Linux writes /srv/bbs/door.sys,
// and the file is found whatever its case, so the kind is too. Read as the
// default PCBOARD.SYS, a text drop file would be rewritten as a record.
struct PathKindEntry {
  const char* text;
  bool anywhere;  // false: the line must end with the text
  const char* kind;
};
const PathKindEntry pathKinds[] = {
    {"PCBOARD.SYS", false, "PCB14"},
    {"DOOR.SYS", false, "DOORSYS"},
    {"CALLINFO.BBS", false, "WILDCAT"},
    {"DORINFO", true, "RBBS"},
    {"DOOR32.SYS", false, "DOOR32"},
};

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// --- The reader of each kind.
struct ReaderEntry {
  const char* kind;
  size_t compare;
  void (*reader)(const std::string& irqOption, const std::string& addressOption);
};
const ReaderEntry readers[] = {
    {"PCB12", 5, ReadPcboardSys},  // PCB121 and PCB122: the PCBoard 12 layout
    {"PCB14", 0, ReadPcboardSys},
    {"DOORSYS", 0, ReadDoorSys},
    {"RBBS", 0, ReadDorinfoDef},
    {"WILDCAT", 0, ReadCallinfoBbs},
    {"DOOR32", 0, ReadDoor32Sys},
};

void EndThroughCloseDoor() { CloseDoor(); }

void OpenConfigurationFile(const std::string& configName) {
  if (TextFileOpen(configFile, configName)) return;
  // FileExists found an entry that cannot be read as a file: a folder, a
  // file without read permission, or a path whose folder is missing.
  bool present = DosFindFirstFile(configName, 0x3F) == 0;
  FatalFileError(present ? FileError::PathAccess : FileError::FileNotFound, configFile.path, 0);
}
}  // namespace

void SetCommandTail(const std::string& tail) {
  size_t start = tail.find_first_not_of(' ');
  commandTail = start == std::string::npos ? std::string() : tail.substr(start);
  for (char& c : commandTail)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

TextFile& ConfigFile() { return configFile; }

void SplitCommandTail(const std::string& tail, std::string& configName, std::string& optionTail) {
  size_t blank = tail.find(' ');
  if (blank == std::string::npos) {
    configName = tail;
    optionTail.clear();
  } else {
    configName = tail.substr(0, blank + 1);  // the blank stays part of the name
    optionTail = tail.substr(blank + 1);
  }
}

std::string DropFileKindOfPath(const std::string& path, const std::string& kind) {
  std::string upper = path;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  std::string found = kind;
  for (const PathKindEntry& entry : pathKinds) {
    bool match = entry.anywhere ? upper.find(entry.text) != std::string::npos : EndsWith(upper, entry.text);
    if (match) found = entry.kind;
  }
  return found;
}

namespace {
bool IsLineKeyword(const char* keyword) {
  return std::string(keyword) == "SOCKET=" || std::string(keyword) == "CONNECT=";
}

bool StartsWith(const std::string& s, size_t at, const char* start) { return s.compare(at, strlen(start), start) == 0; }

// Where the first word of the tail that begins with keyword begins.
size_t WordStartingWith(const std::string& tail, const char* keyword) {
  for (size_t at = 0; at < tail.size(); at++)
    if ((at == 0 || tail[at - 1] == ' ') && StartsWith(tail, at, keyword)) return at;
  return std::string::npos;
}

// The tail as every other keyword is looked for in it: the words that are
// a line option (SOCKET=4, CONNECT=LOCALHOST:5000, CONNECT=/BBS/PCB121/
// DOOR.SOCK) or a path (a / or a \ in them: /SRV/BBS/NETWORK/NODE1.CFG)
// masked, so that a host or a path never switches on LOCAL, PCB121 or
// NETWORK. Every position stays where it was.
std::string SearchedTail(const std::string& tail) {
  std::string masked = tail;
  size_t start = 0;
  while (start < masked.size()) {
    size_t end = masked.find(' ', start);
    if (end == std::string::npos) end = masked.size();
    std::string word = masked.substr(start, end - start);
    bool lineOption = StartsWith(word, 0, "SOCKET=") || StartsWith(word, 0, "CONNECT=");
    bool path = word.find_first_of("/\\") != std::string::npos;
    if (lineOption || path) std::fill(masked.begin() + long(start), masked.begin() + long(end), '\x01');
    start = end + 1;
  }
  return masked;
}
}  // namespace

bool NetworkOptionGiven(const std::string& optionTail) {
  return SearchedTail(optionTail).find("NETWORK") != std::string::npos;
}

void ApplyOptions(const std::string& optionTail) {
  LineStagesUse(false, false);
  std::string searched = SearchedTail(optionTail);
  for (const OptionEntry& option : options) {
    bool line = IsLineKeyword(option.keyword);
    const std::string& tail = line ? optionTail : searched;
    size_t at = line ? WordStartingWith(tail, option.keyword) : tail.find(option.keyword);
    if (at != std::string::npos) option.apply(tail, at);
  }
}

void StartUp() {
  // The video segment from the BIOS equipment byte: bits 4 and 5 both set
  // mean a monochrome adapter.
  Door.VideoSegment = (BiosEquipmentByte() & 0x30) == 0x30 ? 0xB000 : 0xB800;

  int16_t error = 0;
  WinDefine(1, 0, 1, 1, 23, 80, error);
  WinOpen(1, error);
  WinDefine(2, 0, 24, 1, 25, 80, error);
  WinOpen(2, error);
  Door.CurrentWindow = 1;

  Caller.DropFileKind = "PCB14";
  std::string configName, optionTail;
  SplitCommandTail(commandTail, configName, optionTail);
  if (configName.empty()) CommandLineFailure("No configuration file given!", true, "no configuration file given");
  if (configName == "LOCAL")
    CommandLineFailure("Must still include a configuration file for local mode use!", true,
                       "no configuration file given before LOCAL");
  if (!FileFound(configName))
    CommandLineFailure("Configuration file ( " + configName + " ) not found!", false,
                       "no configuration file " + TrimmedName(configName));

  // The signals first: a board's hang-up while the console is being taken
  // over must still end through the shut-down, with the terminal put back.
  SignalsInstall();
  SetCarrierLossHook(EndThroughCloseDoor);
  SetOutputStallHook(EndCallOnStalledOutput);

  OpenConfigurationFile(configName);
  Caller.DropFilePath = TextFileReadLineOrFail(configFile);
  Caller.BoardName = TextFileReadLineOrFail(configFile);
  Caller.SysopFirstName = TextFileReadLineOrFail(configFile);
  Caller.SysopLastName = TextFileReadLineOrFail(configFile);

  Caller.DropFileKind = DropFileKindOfPath(Caller.DropFilePath, Caller.DropFileKind);
  ApplyOptions(optionTail);
  // A caller on standard I/O has standard output as the screen and
  // standard input as the keyboard: no local console is drawn on the one
  // nor read from the other. The console starts only once that is known.
  // Without a terminal on standard output there is no console to start,
  // so the drop file is not looked into here: its first read is then its
  // reader's, after an earlier write-back cut short has been finished,
  // and the caller's first byte does not wait for a read of its own.
  // A run folder not to be used is reported before the console takes the
  // terminal, where it can be read; without a console it is looked at
  // only when the watchers' socket opens, after the caller's first byte.
  if (ConsoleHasTerminal() && !CallerOnStandardIo()) {
    PrepareWatchers();
    ConsoleStart();
  }

  int16_t share = 0;
  DosShareInstalled(share);
  if (share == -1) {
    Door.NetworkFlag = 1;
    DosSetShareRetry(5, 2);
  } else {
    Door.NetworkFlag = 0;
  }
  if (NetworkOptionGiven(optionTail)) Door.NetworkFlag = 1;

  Door.InputColour = 11;
  Door.EchoMask.clear();
  Door.InactivityLimit = 300;
  Door.AllowedKeys = AllCharacters();
  Door.FullKeySet = AllCharacters();
  Caller.CallInfoLine10 = ClockTimeText().substr(0, 5);

  // A call ended by the board before its drop file has been read leaves
  // nothing to write back: the door ends here, the drop file untouched.
  if (CallOverSignalled()) ProgramExit(0);
  if (Caller.DropFileKind == "LOCAL") LocalLogOn();
  for (const ReaderEntry& entry : readers) {
    if (KindMatches(Caller.DropFileKind, entry.kind, entry.compare)) {
      entry.reader(Door.IrqOption, Door.AddressOption);
      break;
    }
  }
  RequireWritableDropFile();
  Caller.TimeCredit = 0;
  StartWatchers();
}
