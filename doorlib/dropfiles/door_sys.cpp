// DOOR.SYS: the text drop file of the DOOR.SYS standard, one value per line
// in a fixed order. The door reads lines 1 to 31 (boards write 52 or more;
// the rest is neither read nor written) and at exit rewrites the file as
// exactly 31 lines: lines 1, 2, 3 and 5 as the file holds them then, the
// rest from the caller record.
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/dropfiles/text_line_table.h"

namespace {
float YesSwitch(const DropLine& line) { return ItemText(line.text) == "Y" ? SwitchOn : SwitchOff; }
std::string YesNo(float value) { return value == SwitchOn ? "Y" : "N"; }

// Line 1: "COM1:" and so on; "COM0:" for a local caller, and "COM0:STDIO"
// (as some Linux door kits write it) for a caller on standard input and
// output. The port is the number from the fourth character on, so that
// COM10: to COM16: name their own ports.
void ReadPort(const DropLine& line) {
  std::string port = ItemText(line.text);
  if (port.compare(0, 10, "COM0:STDIO") == 0) {
    Caller.CommPort = 0;
    Caller.LineKind = "STDIO";
  } else if (port.compare(0, 4, "COM0") == 0) {
    Caller.BaudRate = 1;
    Caller.CommPort = 0;
  } else {
    Caller.CommPort = float(DigitsAt(port, 3));
  }
}

// Line 20: "GR" ANSI graphics, "NG" none, "7E" none on a 7-bit line. The
// data bits come from line 3 as re-read at exit; bits other than 7 and 8
// (a garbled line 3) still need a line here, and "NG" claims nothing about
// the line.
std::string GraphicsWord() {
  if (Caller.GraphicsMode == 1) return "GR";
  if (Caller.GraphicsMode == 0 && Caller.DataBits == 7) return "7E";
  return "NG";
}

const TextLineEntry doorSysLines[] = {
    {1, ReadPort, [](const OldFile& old, int n) { return ItemText(old.Line(n)); }},
    {2,
     [](const DropLine& l) {
       // Checked whether used or not: the writer writes it back as a number.
       int32_t rate = LineInt32(l);
       if (Caller.BaudRate != 1) Caller.BaudRate = rate;
     },
     [](const OldFile& old, int n) { return NumberField(LineInt32(old.At(n))); }},
    {3, [](const DropLine& l) { Caller.DataBits = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(Caller.DataBits); }},
    {4, [](const DropLine& l) { Caller.Node = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(Caller.Node); }},
    {5,
     [](const DropLine& l) {
       // "Y": the board locked the modem's rate.
       if (ItemText(l.text) == "Y" && Caller.BaudRate != 1) Caller.BaudRate = 19200;
     },
     [](const OldFile& old, int n) { return ItemText(old.Line(n)); }},
    {6, [](const DropLine& l) { Caller.DisplayOn = YesSwitch(l); },
     [](const OldFile&, int) { return YesNo(Caller.DisplayOn); }},
    {7, [](const DropLine& l) { Caller.PrinterOn = YesSwitch(l); },
     [](const OldFile&, int) { return YesNo(Caller.PrinterOn); }},
    {8, [](const DropLine& l) { Caller.PageBell = YesSwitch(l); },
     [](const OldFile&, int) { return YesNo(Caller.PageBell); }},
    {9, [](const DropLine& l) { Caller.CallerAlarm = YesSwitch(l); },
     [](const OldFile&, int) { return YesNo(Caller.CallerAlarm); }},
    {10, [](const DropLine& l) { Caller.UserName = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.UserName; }},
    {11, [](const DropLine& l) { Caller.City = l.text; },  // the whole line: "Springfield, IL"
     [](const OldFile&, int) { return Caller.City.Text(); }},
    {12, [](const DropLine& l) { Caller.HomePhone = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.HomePhone.Text(); }},
    {13, [](const DropLine& l) { Caller.DataPhone = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.DataPhone.Text(); }},
    {14, [](const DropLine& l) { Caller.Password = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.Password.Text(); }},
    {15, [](const DropLine& l) { Caller.SecurityLevel = LineInt32(l); },
     [](const OldFile&, int) { return NumberField(Caller.SecurityLevel); }},
    {16, [](const DropLine& l) { Caller.TimesOn = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.TimesOn); }},
    {17, [](const DropLine& l) { Caller.LastDateOn = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.LastDateOn.Text(); }},
    // Seconds left: not read (the minutes of line 19 count), written from
    // the minutes left at the moment of writing.
    {18, nullptr, [](const OldFile&, int) { return NumberField(double(GetMinutesLeft()) * 60); }},
    {19, [](const DropLine& l) { Caller.MinutesAtStart = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(GetMinutesLeft()); }},
    {20, [](const DropLine& l) { Caller.GraphicsMode = ItemText(l.text) == "GR" ? 1 : 0; },
     [](const OldFile&, int) { return GraphicsWord(); }},
    {21, [](const DropLine& l) { Caller.ScreenLength = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.ScreenLength); }},
    {22, [](const DropLine& l) { Caller.ExpertFlag = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.ExpertFlag.Text(); }},
    // Conferences joined, as the standard's own example writes them:
    // "1,2,3,4,5,6,7", one value.
    {23, [](const DropLine& l) { Caller.Conferences = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.Conferences.Text(); }},
    {24, [](const DropLine& l) { Caller.Conference = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.Conference); }},
    {25, [](const DropLine& l) { Caller.ExpirationDate = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.ExpirationDate.Text(); }},
    {26, [](const DropLine& l) { Caller.UserRecordNo = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(Caller.UserRecordNo); }},
    {27, [](const DropLine& l) { Caller.Protocol = ItemText(l.text); },
     [](const OldFile&, int) { return Caller.Protocol.Text(); }},
    {28, [](const DropLine& l) { Caller.UpFiles = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.UpFiles); }},
    {29, [](const DropLine& l) { Caller.DLFiles = LineInt16(l); },
     [](const OldFile&, int) { return NumberField(Caller.DLFiles); }},
    {30, [](const DropLine& l) { Caller.DLBytes = LineDouble(l); },  // kilobytes today
     [](const OldFile&, int) { return NumberField(Caller.DLBytes); }},
    {31, [](const DropLine& l) { Caller.ByteLimit = LineDouble(l); },
     [](const OldFile&, int) { return NumberField(Caller.ByteLimit); }},
};
}  // namespace

void ReadDoorSys(const std::string& irqOption, const std::string& addressOption) {
  ReaderFirstSteps();
  ReadTextLines(doorSysLines);
  Caller.FirstName = FirstNameOf(Caller.UserName);
  ReaderLastSteps(irqOption, addressOption);
}

void WriteDoorSys() {
  // The writer reads lines 1 to 5 again; line 3 gives the data bits that
  // lines 3 and 20 are written from.
  OldFile old = ReadOldFile(5);
  Caller.DataBits = LineSingle(old.At(3));
  ReplaceDropFile(TextLinesWritten(doorSysLines, old));
}
