/*
 * Checks the two pause prompts from the sysop's and the caller's side. Each test queues a key
 * first, on the fake keyboard or the caller's line, because the prompt runs in the test's own
 * thread and needs a key to return. Afterwards the tests compare what the prompt left behind: its
 * answer, the line count, the bytes sent and the local cells.
 */
#include "doorlib/output/pause_prompts.h"

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/print_line.h"
#include "doorlib/output/string_service.h"
#include "platform/console.h"
#include "output_fixture.h"

namespace {
// Only the lengths of these two texts are used, as the columns an erase must cover: 31 here and 25
// + 28 = 53 below.
const std::string MoreVisible = "More [Y]es, [N]o, [C]ontinous? ";
const std::string PressVisible = std::string(25, ' ') + "Press [ANY KEY] to continue:";

class PausePromptTest : public OutputTest {};

TEST_F(PausePromptTest, MoreAnswers) {
  struct Case {
    std::string key, answer;
  };
  const Case cases[] = {
      {"y", "Y"}, {"Y", "Y"}, {"n", "N"}, {"N", "N"}, {"c", "C"},
      {"C", "C"}, {"\r", "Y"}, {"x", "Y"}, {" ", "Y"}, {"\x1b", "Y"},
  };
  for (const Case& c : cases) {
    // Reset for each key, so that the answer of the case before cannot pass for this one.
    StringResult = "?";
    ConsolePushKey(c.key);
    StringCommand = "MORE";
    StringService();
    // Shows the key's code, as Enter and Escape would not be readable in a failure message.
    EXPECT_EQ(StringResult, c.answer) << int(c.key[0]);
    EXPECT_EQ(Door.InputLine, c.answer) << int(c.key[0]);
  }
}

TEST_F(PausePromptTest, TheCallersKeyAnswersToo) {
  ConnectCaller();
  caller.Send("n");
  // The byte crosses the line in its own time; it must be in the receive ring before the prompt
  // looks for a key.
  WaitForCallerBytes(1);
  MorePrompt();
  EXPECT_EQ(StringResult, "N");
}

TEST_F(PausePromptTest, MoreShowsItsTextAndErasesItselfOnBothScreens) {
  ConnectCaller();
  ClearMainWindow();
  Output.LineCount = 17;
  ConsolePushKey("n");
  MorePrompt();
  std::string received = caller.Receive();
  EXPECT_EQ(received.substr(0, YELLOW_ON_BLACK.size() + 6), YELLOW_ON_BLACK + "More [");
  EXPECT_NE(received.find(LIGHT_RED_ON_BLACK + "Y" + YELLOW_ON_BLACK + "]es, ["), std::string::npos);
  // Backed over from the cursor behind the prompt (and the key's echo, if
  // any) to column 1, then the prompt's colour again.
  size_t erase = received.find(BACK_OVER);
  ASSERT_NE(erase, std::string::npos);
  std::string tail = received.substr(erase);
  int columns = Count(tail, BACK_OVER);
  EXPECT_GE(columns, int(MoreVisible.size()));
  EXPECT_LE(columns, int(MoreVisible.size()) + 1);
  // Compares the whole tail, so stray bytes between the erasing steps or after the colour fail
  // too.
  EXPECT_EQ(tail, Repeat(BACK_OVER, columns) + YELLOW_ON_BLACK);
  EXPECT_EQ(ScreenText(1, 1, 80), std::string(80, ' '));
  int row, column;
  MainCursor(row, column);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(Output.LineCount, 0);
  EXPECT_EQ(Door.StayOnLine, 0);
  // The prompt leaves its yellow in force and does not go back to the 7 that ClearMainWindow set.
  EXPECT_EQ(Output.CurrentForeground, 14);
  EXPECT_EQ(Output.CurrentBackground, 0);
}

TEST_F(PausePromptTest, PressAnyKeyWaitsAndLeavesTheResultAlone) {
  ConnectCaller();
  ClearMainWindow();
  StringResult = "kept";
  Output.LineCount = 30;
  ConsolePushKey("z");
  // Lower case on purpose: the service folds the command to upper case in place.
  StringCommand = "pres";
  StringService();
  EXPECT_EQ(StringCommand, "PRES");
  EXPECT_EQ(StringResult, "kept");
  EXPECT_EQ(Output.LineCount, 0);
  std::string received = caller.Receive();
  EXPECT_EQ(received.substr(0, YELLOW_ON_BLACK.size() + 31), YELLOW_ON_BLACK + std::string(25, ' ') + "Press ");
  EXPECT_NE(received.find(LIGHT_RED_ON_BLACK + "ANY KEY" + YELLOW_ON_BLACK + "] to continue:"), std::string::npos);
  int columns = Count(received, BACK_OVER);
  EXPECT_GE(columns, int(PressVisible.size()));
  EXPECT_LE(columns, int(PressVisible.size()) + 1);
  EXPECT_EQ(ScreenText(1, 1, 80), std::string(80, ' '));
}
}  // namespace
