/*
 * Checks how DisplayFile sends a text file to the caller and the local window: line ends, codes
 * and macros, the More prompt, stop keys, the choice of a graphics version and the message for a
 * missing file. Each test writes its files into the fixture's folder and shows them with Show, or
 * with ShowAnswering when a prompt will wait for a key. The returned text is what the caller
 * received, and several tests look at the local screen as well.
 */
#include "doorlib/output/display_file.h"

#include <fstream>

#include "doorlib/core/door_state.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/string_service.h"
#include "platform/console.h"
#include "platform/video.h"
#include "output_fixture.h"
#include "support/serial/com_driver.h"
#include "tests/support/test_support.h"

namespace {
const std::string MorePromptStart = "More [";
const std::string Missing = "File not found - Please report to sysop!";

std::string NumberedLines(int count, const std::string& lineEnd = "\r\n") {
  std::string text;
  // Adding 100 and cutting the first digit gives two digits: 7 becomes 107, then 07. This holds up
  // to 99 lines, and with it a search for one line's text does not find another's.
  for (int i = 1; i <= count; i++) text += "line " + std::to_string(100 + i).substr(1) + lineEnd;
  return text;
}

class DisplayFileTest : public OutputTest {
 protected:
  std::string folder;
  void SetUp() override {
    OutputTest::SetUp();
    folder = MakeTempFolder();
  }
  std::string Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before DisplayFile opens it. Binary mode keeps the line ends as given.
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
    return folder + "/" + name;
  }
  // Shows the file to the remote caller and gives what the caller got.
  std::string Show(std::string name, int graphics = 0, int paging = 1, int pressAtEnd = 0) {
    DisplayFile(name, graphics, paging, pressAtEnd);
    // DisplayFile may change the name it is given; the copy kept here tells a test which version
    // was chosen.
    shownName = name;
    return caller.Receive();
  }
  // The same with the sysop answering each prompt with the next key of
  // answers when it waits for one.
  std::string ShowAnswering(std::string name, int paging, int pressAtEnd, const std::string& answers) {
    return AnswerPrompts(answers, [&] { DisplayFile(name, 0, paging, pressAtEnd); });
  }
  std::string shownName;
};

TEST_F(DisplayFileTest, ShowsEveryLineWithCodesAndMacros) {
  ConnectCaller();
  std::string name = Write("BULLETIN", "@X1FHello @USER@\r\nsecond\r\n");
  Output.LineCount = 5;
  std::string received = Show(name, 0, 0);
  EXPECT_EQ(received, BRIGHT_WHITE_ON_BLUE + "Hello JOHN SMITH\r\nsecond\r\n");
  EXPECT_EQ(ScreenText(1, 1, 16), "Hello JOHN SMITH");
  EXPECT_EQ(AttributeAt(1, 1), 0x1F);
  EXPECT_EQ(ScreenText(2, 1, 6), "second");
  EXPECT_EQ(Output.LineCount, 5) << "the file's lines do not count towards the automatic pause";
  EXPECT_TRUE(VideoCursorVisible());
}

TEST_F(DisplayFileTest, AnyLineEndEndsALine) {
  ConnectCaller();
  // A lone LF, a lone CR and the pair CR LF each end one line, and the last line needs no end in
  // the file. The caller gets CR LF after each of them.
  std::string name = Write("MIXED", "one\ntwo\rthree\r\nfour");
  EXPECT_EQ(Show(name, 0, 0), "one\r\ntwo\r\nthree\r\nfour\r\n");
}

struct PagingCase {
  const char* what;
  int lines;
  int paging;
  std::string answers;  // one key per More prompt
  int prompts;
  int linesShown;
};

TEST_F(DisplayFileTest, MorePromptEveryTwentyFourLines) {
  ConnectCaller();
  // A prompt is due after each 24th line shown, even when the file ends there: 49 lines prompt
  // after 24 and 48. N on the second prompt therefore leaves 2 * 24 = 48 lines shown.
  const PagingCase cases[] = {
      {"23 lines", 23, 1, "", 0, 23},
      {"exactly 24 lines: a prompt after the last", 24, 1, "y", 1, 24},
      {"50 lines: two prompts", 50, 1, "yy", 2, 50},
      {"Enter means go on", 49, 1, "\r\r", 2, 49},
      {"C runs on without prompts", 80, 1, "c", 1, 80},
      {"N stops after the current line", 60, 1, "N", 1, 24},
      {"N on the second prompt", 60, 1, "yn", 2, 48},
      {"no paging", 80, 0, "", 0, 80},
  };
  for (const PagingCase& c : cases) {
    // Writing the same name again replaces the file of the case before.
    std::string name = Write("PAGES", NumberedLines(c.lines));
    std::string received = ShowAnswering(name, c.paging, 0, c.answers);
    EXPECT_EQ(Count(received, MorePromptStart), c.prompts) << c.what;
    EXPECT_EQ(Count(received, "line "), c.linesShown) << c.what;
    std::string last = "line " + std::to_string(100 + c.linesShown).substr(1) + "\r\n";
    EXPECT_NE(received.find(last), std::string::npos) << c.what;
    // The prompt comes after its 24th line.
    if (c.prompts > 0) {
      EXPECT_LT(received.find("line 24\r\n"), received.find(MorePromptStart)) << c.what;
      EXPECT_GT(received.find("line 25"), received.find(MorePromptStart)) << c.what;
    }
  }
}

TEST_F(DisplayFileTest, StopKeysFromTheCallerStopAfterTheLineShown) {
  ConnectCaller();
  std::string name = Write("LONG", NumberedLines(10));
  for (std::string key : {" ", "\x0b", "\x18"}) {
    caller.Send(key);
    WaitForCallerBytes(1);
    std::string received = Show(name, 0, 1);
    EXPECT_EQ(received, "line 01\r\n") << int(key[0]);
  }
}

TEST_F(DisplayFileTest, StopKeysFromTheLocalKeyboard) {
  ConnectCaller();
  std::string name = Write("LONG", NumberedLines(10));
  for (std::string key : {" ", "\x0b", "\x18"}) {
    ConsolePushKey(key);
    EXPECT_EQ(Show(name, 0, 1), "line 01\r\n") << int(key[0]);
  }
}

TEST_F(DisplayFileTest, OtherKeysAreReadAndDropped) {
  ConnectCaller();
  std::string name = Write("LONG", NumberedLines(10));
  caller.Send("a");
  WaitForCallerBytes(1);
  ConsolePushKey("b");
  EXPECT_EQ(Count(Show(name, 0, 1), "line "), 10);
  // Starts at -1 so that a count that was not filled in cannot pass for an empty buffer. A key
  // left over here would answer a later prompt.
  int waiting = -1;
  int16_t error = 0;
  ComRxCount(1, waiting, error);
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(ConsoleReadKey(), "");
}

TEST_F(DisplayFileTest, AnAnsiCallerGetsTheGraphicsVersion) {
  ConnectCaller();
  std::string plain = Write("BULLETIN", "plain\r\n");
  Write("BULLETING", "graphics\r\n");
  struct Case {
    float mode;
    int graphics;
    std::string shown;
  };
  const Case cases[] = {
      {1, 1, "graphics\r\n"},
      {1, 0, "plain\r\n"},
      {0, 1, "plain\r\n"},
      {2, 1, "plain\r\n"},  // AVATAR callers get the plain file
  };
  for (const Case& c : cases) {
    Caller.GraphicsMode = c.mode;
    std::string received = Show(plain, c.graphics, 0);
    EXPECT_NE(received.find(c.shown), std::string::npos) << c.mode << " " << c.graphics;
    // The name of the graphics version comes back with G and a full stop added, although the file
    // was written as BULLETING without the full stop.
    EXPECT_EQ(shownName, c.shown == "plain\r\n" ? plain : plain + "G.");
  }
}

TEST_F(DisplayFileTest, WithoutAGraphicsVersionThePlainFileIsShown) {
  ConnectCaller();
  std::string plain = Write("NEWS", "plain\r\n");
  // A graphics version is asked for but no NEWSG is there: the plain file is shown and the name
  // comes back unchanged.
  EXPECT_EQ(Show(plain, 1, 0), "plain\r\n");
  EXPECT_EQ(shownName, plain);
}

TEST_F(DisplayFileTest, AMissingFileGivesTheMessageWithABell) {
  ConnectCaller();
  EXPECT_EQ(Show(folder + "/NOSUCH", 1, 1, 0), LIGHT_RED_ON_BLACK + Missing + "\a\r\n");
  EXPECT_EQ(ScreenText(1, 1, int(Missing.size())), Missing);
  EXPECT_EQ(AttributeAt(1, 1), 0x0C);
}

TEST_F(DisplayFileTest, AFileInAMissingFolderIsMissingToo) {
  ConnectCaller();
  std::string received = Show(folder + "/nofolder/BULLETIN", 0, 1, 0);
  EXPECT_EQ(received, LIGHT_RED_ON_BLACK + Missing + "\a\r\n");
}

TEST_F(DisplayFileTest, PressAnyKeyAtTheEnd) {
  ConnectCaller();
  std::string name = Write("SHORT", "only\r\n");
  std::string received = ShowAnswering(name, 1, 1, "k");
  EXPECT_EQ(received.substr(0, 6), "only\r\n");
  EXPECT_NE(received.find("ANY KEY"), std::string::npos);
  // The closing prompt is due for a missing file too, after the message, so that the caller can
  // read it.
  received = ShowAnswering(folder + "/NOSUCH", 1, 1, "k");
  EXPECT_NE(received.find(Missing), std::string::npos);
  EXPECT_LT(received.find(Missing), received.find("ANY KEY"));
}

TEST_F(DisplayFileTest, AMoreMacroInsideTheFileIsNotActedOn) {
  ConnectCaller();
  std::string name = Write("MACRO", "one@MORE@\r\ntwo\r\nthree\r\n");
  // Three lines are too few for a paging prompt, so the one counted is the macro's. Its N does not
  // stop the file, as an N to a paging prompt would.
  std::string received = ShowAnswering(name, 1, 0, "n");
  EXPECT_EQ(Count(received, MorePromptStart), 1);
  EXPECT_NE(received.find("three\r\n"), std::string::npos);
}
}  // namespace
