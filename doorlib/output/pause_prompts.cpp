// The two pause prompts. Each waits for one key from the caller or the
// sysop (GetInput's one-key mode, with its time, inactivity, carrier and
// sysop-key watch), then backs over itself so that output goes on at the
// start of the same line.
#include "doorlib/output/pause_prompts.h"

#include "doorlib/core/door_state.h"
#include "doorlib/core/input_editor.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "doorlib/core/remote_io.h"

namespace {
const char* const MoreText = "More [@X0CY@X0E]es, [@X0CN@X0E]o, [@X0CC@X0E]ontinous? ";
const char* const PressText = "                         Press [@X0CANY KEY@X0E] to continue:";
constexpr int PromptColour = 14;
constexpr int OneKey = -1;

void WaitForKey(const char* text) {
  Output.LineCount = 0;
  Door.StayOnLine = 1;
  PrintLine(text, 0, 0, PromptColour);
  GetInput("", 0, OneKey, PromptColour);
}

// Output goes on where the prompt was, in the prompt's last colour, yellow
// on black, on both screens. GetInput leaves its input colour set, so the
// prompt's colour is put back, for the caller too.
void EraseAndGoOn() {
  EraseLine();
  SendToCaller(ColourCode(PromptColour, 0));
}
}  // namespace

void MorePrompt() {
  WaitForKey(MoreText);
  std::string answer = Door.InputLine;
  for (char& c : answer) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  // Enter and every other key mean go on.
  if (answer != "Y" && answer != "N" && answer != "C") answer = "Y";
  Door.InputLine = answer;
  StringResult = answer;
  EraseAndGoOn();
}

void PressAnyKey() {
  WaitForKey(PressText);
  EraseAndGoOn();
}
