// CALLINFO.BBS: the text drop file of the Wildcat BBS, one value per line.
// The door reads lines 1 to 29. At exit it rewrites lines 1 to 29 (lines 2,
// 11 and 29 as the file holds them then, the rest from the caller record)
// and copies every line after 29 unchanged, however many there are.
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/dropfiles/text_line_table.h"

namespace {
// Line 2: the board's rate code. A code outside the table leaves BaudRate
// as it was.
struct RateCode {
  int code;
  int32_t rate;
};
const RateCode rateCodes[] = {{0, 2400}, {1, 300}, {2, 1200}, {3, 9600}, {4, 19200}, {5, 38400}};

// Line 28 "LOCAL": the caller is at the local keyboard, whatever lines 2
// and 29 say.
bool localLine = false;

void ReadRateCode(const DropLine& line) {
  float code = LineSingle(line);
  for (const RateCode& entry : rateCodes)
    if (code == entry.code) Caller.BaudRate = entry.rate;
}

// Line 29: "COM1" and so on. The port is the number at the end of the line,
// so that COM10 to COM16 name their own ports.
void ReadPort(const DropLine& line) {
  std::string port = ItemText(line.text);
  size_t digits = port.size();
  while (digits > 0 && port[digits - 1] >= '0' && port[digits - 1] <= '9') digits--;
  Caller.CommPort = float(DigitsAt(port, digits));
}

const TextLineEntry callinfoLines[] = {
    {1, [](const DropLine& l) { Caller.UserName = ItemText(l.text); },  // "SMITH, JOHN" stays whole
     [](const OldFile&, int) { return Caller.UserName; }},
    {2, ReadRateCode, [](const OldFile& old, int n) { return NumberField(LineSingle(old.At(n))); }},
    {3, [](const DropLine& l) { Caller.City = l.text; },  // the whole line
     [](const OldFile&, int) { return Caller.City.Text(); }},
    {4, [](const DropLine& l) { Caller.SecurityLevel = LineInt32(l); },
     [](const OldFile&, int) { return NumberField(Caller.SecurityLevel); }},
    {5, [](const DropLine& l) { Caller.MinutesAtStart = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(GetMinutesLeft()); }},
    {6, [](const DropLine& l) { Caller.GraphicsMode = ItemText(l.text) == "COLOR" ? 1 : 0; },
     [](const OldFile&, int) { return std::string(Caller.GraphicsMode == 1 ? "COLOR" : "MONO"); }},
    {7, [](const DropLine& l) { Caller.Password = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.Password.Text(); }},
    {8, [](const DropLine& l) { Caller.UserRecordNo = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(Caller.UserRecordNo); }},
    {9, [](const DropLine& l) { Caller.CallInfoLine9 = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.CallInfoLine9); }},
    {10, [](const DropLine& l) { Caller.CallInfoLine10 = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.CallInfoLine10.Text(); }},
    {11, nullptr, CopiedLine},
    {12, [](const DropLine& l) { Caller.Conferences = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.Conferences.Text(); }},
    {13, [](const DropLine& l) { Caller.CallInfoLine13 = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.CallInfoLine13); }},
    {14, [](const DropLine& l) { Caller.CallInfoLine14 = LineDouble(l); },
     [](const OldFile&, int) { return NumberField(Caller.CallInfoLine14); }},
    {15, [](const DropLine& l) { Caller.ByteLimit = LineDouble(l); },
     [](const OldFile&, int) { return NumberField(Caller.ByteLimit); }},
    {16, [](const DropLine& l) { Caller.DLBytes = LineDouble(l); },
     [](const OldFile&, int) { return NumberField(Caller.DLBytes); }},
    {17, [](const DropLine& l) { Caller.HomePhone = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.HomePhone.Text(); }},
    {18, [](const DropLine& l) { Caller.LastDateOn = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.LastDateOn.Text(); }},
    {19, [](const DropLine& l) { Caller.ExpertFlag = ItemText(l.text) == "NOVICE" ? "N" : "Y"; },
     [](const OldFile&, int) { return std::string(Caller.ExpertFlag.Text() == "N" ? "NOVICE" : "EXPERT"); }},
    {20, [](const DropLine& l) { Caller.Protocol = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.Protocol.Text(); }},
    {21, [](const DropLine& l) { Caller.CallInfoLine21 = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.CallInfoLine21.Text(); }},
    {22, [](const DropLine& l) { Caller.TimesOn = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.TimesOn); }},
    {23, [](const DropLine& l) { Caller.ScreenLength = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.ScreenLength); }},
    {24, [](const DropLine& l) { Caller.CallInfoLine24 = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.CallInfoLine24); }},
    {25, [](const DropLine& l) { Caller.UpFiles = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.UpFiles); }},
    {26, [](const DropLine& l) { Caller.DLFiles = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.DLFiles); }},
    {27, [](const DropLine& l) { Caller.DataBits = ItemText(l.text) == "7" ? 7 : 8; },
     [](const OldFile&, int) { return SignedText(Caller.DataBits); }},
    {28, [](const DropLine& l) { localLine = ItemText(l.text) == "LOCAL"; },
     [](const OldFile&, int) { return std::string(Caller.BaudRate == 1 ? "LOCAL" : "REMOTE"); }},
    {29, ReadPort, CopiedLine},
};

// The lines the writer reads again, up to line 7, before it keeps the rest.
constexpr int LinesReadAgain = 7;
}  // namespace

void ReadCallinfoBbs(const std::string& irqOption, const std::string& addressOption) {
  ReaderFirstSteps();
  ReadTextLines(callinfoLines);
  if (localLine) {
    Caller.BaudRate = 1;
    Caller.CommPort = 0;
  }
  Caller.FirstName = FirstNameOf(Caller.UserName);
  Caller.PageBell = SwitchOff;
  Caller.CallerAlarm = SwitchOff;
  Caller.Node = 1;
  ReaderLastSteps(irqOption, addressOption);
}

void WriteCallinfoBbs() {
  OldFile old = ReadOldFile(LinesReadAgain);
  std::string text = TextLinesWritten(callinfoLines, old);
  // Every line after 29 comes back unchanged, however many there are.
  for (int n = 30; n <= int(old.lines.size()); n++) text += old.Line(n) + "\r\n";
  ReplaceDropFile(text);
}
