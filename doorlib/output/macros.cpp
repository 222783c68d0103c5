// Macros: a token between two @ signs in a printed line names caller data
// or an action. Names are matched exactly, in upper case, both @ included;
// any other token gives an empty value and does nothing.
#include "doorlib/output/macros.h"

#include <cmath>
#include <cstdio>

#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/number_text.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/screen_control.h"
#include "doorlib/output/string_service.h"
#include "platform/clock.h"

namespace {
// An action macro's string command; its value is empty.
std::string StringAction(const std::string& command) {
  RunStringCommand(command);
  return "";
}

// The first name in proper capitals. An empty first name gives an empty
// value: the NAME command leaves StringResult alone for an empty argument,
// which would show whatever the last string command left there (the last
// More answer, say).
std::string FirstNameProper() {
  if (Caller.FirstName.empty()) return "";
  StringCommand = "NAME";
  StringArgument = Caller.FirstName;
  StringService();
  return StringResult;
}

std::string SystemDate() {
  int year = 0, month = 0, day = 0, weekday = 0;
  ClockDate(year, month, day, weekday);
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

struct Macro {
  const char* token;
  std::string (*value)();
};

// In the order in which tokens are compared.
const Macro Macros[] = {
    {"@BYTESLEFT@", [] { return NumberText(Caller.BytesLeft); }},
    {"@BYTELIMIT@", [] { return NumberText(Caller.ByteLimit); }},
    {"@CITY@", [] { return Caller.City.Text(); }},
    {"@DATAPHONE@", [] { return Caller.DataPhone.Text(); }},
    {"@DLBYTES@", [] { return NumberText(Caller.DLBytes); }},
    {"@DLFILES@", [] { return NumberText(Caller.DLFiles); }},
    {"@EXPDATE@", [] { return Caller.ExpDate.Text(); }},
    {"@FIRST@", FirstNameProper},
    {"@FIRSTU@", [] { return Caller.FirstName; }},
    {"@HOMEPHONE@", [] { return Caller.HomePhone.Text(); }},
    {"@KBLEFT@", [] { return NumberText(std::floor(Caller.BytesLeft / 1024)); }},
    {"@LASTDATEON@", [] { return Caller.LastDateOn.Text(); }},
    {"@LASTTIMEON@", [] { return Caller.LastTimeOn.Text(); }},
    {"@MINLEFT@", [] { return NumberText(GetMinutesLeft()); }},
    {"@NUMTIMESON@", [] { return NumberText(Caller.TimesOn); }},
    {"@SECURITY@", [] { return NumberText(Caller.SecurityLevel); }},
    {"@TIMELEFT@", [] { return NumberText(GetMinutesLeft()); }},
    {"@UPBYTES@", [] { return NumberText(Caller.UpBytes); }},
    {"@UPFILES@", [] { return NumberText(Caller.UpFiles); }},
    {"@USER@", [] { return Caller.UserName; }},
    {"@BOARDNAME@", [] { return Caller.BoardName; }},
    {"@NODE@", [] { return NumberText(Caller.Node); }},
    {"@SYSDATE@", SystemDate},
    {"@SYSTIME@", [] { return ClockTimeText().substr(0, 5); }},
    {"@BEEP@", [] { Beep(); return std::string(); }},
    {"@CLS@", [] { ClearScreen(); return std::string(); }},
    {"@MORE@", [] { return StringAction("MORE"); }},  // the answer is not used
    {"@WAIT@", [] { return StringAction("PRES"); }},
};
}  // namespace

std::string ExpandMacro(const std::string& token) {
  for (const Macro& macro : Macros) {
    if (token == macro.token) return macro.value();
  }
  return "";
}
