// The door string service: a door program (and the library itself, for
// the pause prompts and @FIRST@) puts a command word into StringCommand and
// the text into StringArgument, calls StringService, and reads the answer
// from StringResult, which keeps its value when a command gives none.
#include "doorlib/output/string_service.h"

#include <cstdint>

#include "doorlib/core/start_up.h"
#include "doorlib/output/number_text.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/pause_prompts.h"
#include "support/dos/dos_services.h"

namespace {
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char ToUpper(char c) { return IsLower(c) ? char(c - 'a' + 'A') : c; }
char ToLower(char c) { return IsUpper(c) ? char(c - 'A' + 'a') : c; }

// Blanks are the character 32 only; tabs stay.
std::string WithoutLeadingBlanks(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? "" : text.substr(start);
}
std::string WithoutTrailingBlanks(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

bool IsNameSeparator(char c) { return c == '.' || c == '\'' || c == ' '; }

// Proper capitals: the first letter and every letter after a full stop,
// an apostrophe or a blank upper case, the others lower case. The
// character after a separator is never lower-cased (o'BRIEN gives
// O'Brien), and the walk goes on after it whatever it is: a separator
// right after a separator is that character, so the letter after the
// second one counts as an ordinary letter (J.R. EWING gives J.R. ewing,
// john  smith gives John  smith).
std::string ProperCapitals(const std::string& name) {
  std::string s = WithoutTrailingBlanks(WithoutLeadingBlanks(name));
  if (s.empty()) return s;
  s[0] = ToUpper(s[0]);
  size_t i = 1;
  while (i < s.size()) {
    if (IsNameSeparator(s[i])) {
      if (i + 1 >= s.size()) break;
      s[i + 1] = ToUpper(s[i + 1]);
      i += 2;
    } else {
      s[i] = ToLower(s[i]);
      i++;
    }
  }
  return s;
}

void LeftTrim() { StringResult = WithoutLeadingBlanks(StringArgument); }
void RightTrim() { StringResult = WithoutTrailingBlanks(StringArgument); }

void Upper() {
  StringResult = StringArgument;
  for (char& c : StringResult) c = ToUpper(c);
}

void Lower() {
  StringResult = StringArgument;
  for (char& c : StringResult) c = ToLower(c);
}

void DayOfWeek() {
  int16_t day = 0;
  DosDayOfWeek(day);
  StringResult = NumberText(day);
}

void More() { MorePrompt(); }
void Press() { PressAnyKey(); }

void Exists() { StringResult = FileExists(StringArgument) ? "Y" : "N"; }

void Name() {
  if (StringArgument.empty()) return;
  StringResult = ProperCapitals(StringArgument);
}

// A light scramble for texts a door keeps in its files, not encryption:
// anyone with the key and the mask byte (both settings of the door
// program, Output.CodeKey and Output.CodeMask) gets the text back by
// coding it again. An empty key leaves the text as it is.
void Code() {
  StringResult = StringArgument;
  StrKeyXor(StringResult, Output.CodeKey, Output.CodeMask);
}

void ReverseChar() {
  StringResult = StringArgument;
  StrReverse(StringResult);
}

void ReverseBit() {
  StringResult = StringArgument;
  StrXorByte(StringResult, 0xFF);
}

struct StringCommandEntry {
  const char* word;  // compared with as many first letters of StringCommand
  void (*run)();
};

// In the order in which they are tested.
const StringCommandEntry Commands[] = {
    {"LTRI", LeftTrim},
    {"RTRI", RightTrim},
    {"UPPE", Upper},
    {"LOWE", Lower},
    {"DAYO", DayOfWeek},
    {"MORE", More},
    {"PRES", Press},
    {"EXIS", Exists},
    {"NAME", Name},
    {"CODE", Code},
    {"REVERSECHAR", ReverseChar},
    {"REVERSEBIT", ReverseBit},
};
}  // namespace

void StringService() {
  for (char& c : StringCommand) c = ToUpper(c);
  for (const StringCommandEntry& command : Commands) {
    std::string word = command.word;
    if (StringCommand.compare(0, word.size(), word) == 0) {
      command.run();
      return;  // the words differ: no other command can match
    }
  }
}

void RunStringCommand(const std::string& command) {
  StringCommand = command;
  StringService();
}
