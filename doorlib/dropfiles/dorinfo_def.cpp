// DORINFOx.DEF: the text drop file of RBBS (x is the board's digit; the
// door takes the whole path from its configuration). The door reads lines 1
// to 12 and at exit rewrites the file with 12 lines: the city, the security
// level and the minutes left from the caller record, lines 6 and 10 as
// numbers from the file as it is then, the rest copied. Lines after 12 (a
// FOSSIL line 13 of some boards) are not written back.
#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_files.h"
#include "doorlib/dropfiles/text_line_table.h"

namespace {
std::string lastName;  // line 8, for UserName

// Line 5: the rate and the line settings, "2400 BAUD,N,8,1": the rate is
// the number before the first blank, the data bits the first character of
// the third comma field after it (with the usual form that is the
// character eight places after the blank; the field count reads
// RemoteAccess's "0 BAUD-R,N,8,1" too). A line without a blank ("57600",
// as ENiGMA and others write it) is the rate alone: the whole line is the
// rate and the data bits stay 8. Settings too short for a data-bits field
// give 0.
void ReadRateLine(const DropLine& line) {
  const std::string& text = line.text;
  size_t blank = text.find(' ');
  if (blank == std::string::npos) {
    Caller.BaudRate = LineInt32(line);
    return;
  }
  Caller.BaudRate = LineInt32(DropLine{text.substr(0, blank), line.file, line.number});
  size_t field = blank + 1;
  for (int comma = 0; comma < 2 && field != std::string::npos; comma++) {
    field = text.find(',', field);
    if (field != std::string::npos) field++;
  }
  Caller.DataBits = field == std::string::npos ? 0 : float(DigitsAt(std::string_view(text).substr(field, 1), 0));
}

const TextLineEntry dorinfoLines[] = {
    {1, nullptr, CopiedLine},  // board name
    {2, nullptr, CopiedLine},  // sysop's first name
    {3, nullptr, CopiedLine},  // sysop's last name
    // "COM1" and so on, "COM0" for a local caller: the number from the
    // fourth character on, so that COM10 to COM16 name their own ports.
    {4, [](const DropLine& l) { Caller.CommPort = float(DigitsAt(l.text, 3)); }, CopiedLine},
    {5, ReadRateLine, CopiedLine},
    // Not used, but written back as a number: checked when read.
    {6, [](const DropLine& l) { LineSingle(l); },
     [](const OldFile& old, int n) { return NumberField(LineSingle(old.At(n))); }},
    {7, [](const DropLine& l) { Caller.FirstName = l.text; }, CopiedLine},
    {8, [](const DropLine& l) { lastName = l.text; }, CopiedLine},
    {9, [](const DropLine& l) { Caller.City = l.text; }, [](const OldFile&, int) { return Caller.City.Text(); }},
    {10, [](const DropLine& l) { Caller.GraphicsMode = LineSingle(l); },
     [](const OldFile& old, int n) { return NumberField(LineSingle(old.At(n))); }},
    {11, [](const DropLine& l) { Caller.SecurityLevel = LineInt32(l); },
     [](const OldFile&, int) { return NumberField(Caller.SecurityLevel); }},
    {12, [](const DropLine& l) { Caller.MinutesAtStart = LineSingle(l); },
     [](const OldFile&, int) { return NumberField(GetMinutesLeft()); }},
};

// The writer reads lines 1 to 10 again.
constexpr int LinesReadAgain = 10;
}  // namespace

void ReadDorinfoDef(const std::string& irqOption, const std::string& addressOption) {
  ReaderFirstSteps();
  ReadTextLines(dorinfoLines);
  Caller.UserName = Caller.FirstName + " " + lastName;
  if (Caller.BaudRate == 0) {
    Caller.BaudRate = 1;
    Caller.CommPort = 0;
  }
  Caller.PageBell = SwitchOff;
  Caller.CallerAlarm = SwitchOff;
  Caller.Node = 1;
  ReaderLastSteps(irqOption, addressOption);
}

void WriteDorinfoDef() {
  OldFile old = ReadOldFile(LinesReadAgain);
  ReplaceDropFile(TextLinesWritten(dorinfoLines, old));
}
