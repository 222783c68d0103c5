// RenderLine against a reference renderer kept here: the plain walk of a
// line, one character at a time, with each colour sequence written out by
// hand. Random lines of @X codes, macros and plain text must give the same
// bytes on the line and the same cells, cursor and colours on the local
// screen, whichever road RenderLine takes to get there.
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "doorlib/core/door_state.h"
#include "doorlib/core/held_output.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/output/colour_codes.h"
#include "doorlib/output/macros.h"
#include "doorlib/output/output_state.h"
#include "doorlib/output/status_lines.h"
#include "output_fixture.h"
#include "platform/video.h"
#include "support/screen/held_prints.h"
#include "support/screen/local_output.h"
#include "tests/support/local_screen.h"

namespace {
int Hex(const std::string& text, size_t i) {
  if (i >= text.size()) return 0;
  char c = text[i];
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string ReferenceSequence(int foreground, int background) {
  static const int ansi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  int bold = foreground > 7 ? 1 : 0;
  if (bold) foreground -= 8;
  int fg = foreground <= 7 ? ansi[foreground] : foreground;
  int bg = (background <= 7 ? ansi[background] : background) + 10;
  return "\x1b[" + std::to_string(bold) + ";" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

// The reference: gives the caller's bytes, draws the local side itself.
std::string ReferenceRender(const std::string& text) {
  UpdateStatusLines();
  std::string bytes;
  bool remote = Caller.BaudRate != 1;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '@') {
      if (remote) bytes += text[i];
      LocalPrint(std::string(1, text[i]), 0);
      i++;
    } else if (text.compare(i, 3, "@Xb") == 0 || text.compare(i, 3, "@Xi") == 0 || text.compare(i, 3, "@Xn") == 0) {
      int fg = int(Output.CurrentForeground), bg = int(Output.CurrentBackground);
      char which = text[i + 2];
      if (which == 'b') LocalColour(fg + 16, bg);
      else if (which == 'i') LocalColour(bg, fg);
      else LocalColour(fg, bg);
      i += 3;
    } else if (text.compare(i, 2, "@X") == 0) {
      int bg = Hex(text, i + 2), fg = Hex(text, i + 3);
      LocalColour(fg, bg);
      if (remote && Caller.GraphicsMode != 0) bytes += ReferenceSequence(fg, bg);
      Output.CurrentForeground = float(fg);
      Output.CurrentBackground = float(bg);
      i += 4;
    } else if (text.compare(i, 2, "@@") == 0) {
      i += 2;
    } else {
      size_t close = text.find('@', i + 1);
      if (close == std::string::npos) {
        i += 2;
        continue;
      }
      std::string value = ExpandMacro(text.substr(i, close - i + 1));
      if (remote) bytes += value;
      LocalPrint(value, 0);
      i = close + 1;
    }
  }
  return bytes;
}

// Plain text without '@' and without upper-case letters, so that no run
// of it between two @ spells a macro name by chance; control characters
// and ANSI sequences for the local window's own interpreter among it.
std::string RandomPiece(std::mt19937& random) {
  static const char plain[] = "abcdefghijklmnopqrstuvwxyz0123456789 .,!-";
  static const char* const pieces[] = {
      "@X",   "@Xb",  "@Xi",  "@Xn",    "@@",     "@USER@",     "@FIRST@", "@BOARDNAME@", "@NODE@",
      "@x@",  "@zz@", "@X1F", "@XB4",   "@Xzz",   "@X8F",       "@X0",     "\b",          "\t",
      "\r",   "\n",   "\x1b[2C", "\x1b[1;31m", "\x1b[K", "@",   "@XbX",    "          ",
  };
  switch (random() % 4) {
    case 0: {
      std::string run;
      int length = int(random() % 40);
      for (int i = 0; i < length; i++) run += plain[random() % (sizeof plain - 1)];
      return run;
    }
    case 1: {
      const char digits[] = "0123456789ABCDEFabcdefgz";
      std::string code = "@X";
      code += digits[random() % (sizeof digits - 1)];
      code += digits[random() % (sizeof digits - 1)];
      return code;
    }
    default:
      return pieces[random() % (sizeof pieces / sizeof pieces[0])];
  }
}

std::string RandomLine(std::mt19937& random) {
  std::string line;
  int pieces = int(random() % 60);
  for (int i = 0; i < pieces; i++) line += RandomPiece(random);
  return line;
}

struct Picture {
  std::string cells;
  int row = 0, column = 0;
  float foreground = 0, background = 0;
  int window = 0;
};

Picture TakePicture() {
  Picture picture;
  picture.cells.assign(reinterpret_cast<const char*>(VideoMemory()), VideoColumns * VideoRows * 2);
  MainCursor(picture.row, picture.column);
  picture.foreground = Output.CurrentForeground;
  picture.background = Output.CurrentBackground;
  picture.window = Door.CurrentWindow;
  return picture;
}

// The first cell where two pictures differ, for the failure message.
std::string FirstDifference(const Picture& a, const Picture& b) {
  for (size_t i = 0; i < a.cells.size(); i++) {
    if (a.cells[i] != b.cells[i]) {
      size_t cell = i / 2;
      return "row " + std::to_string(cell / VideoColumns + 1) + " column " + std::to_string(cell % VideoColumns + 1) +
             (i % 2 ? " attribute" : " character");
    }
  }
  return "none";
}

void Prepare(int graphics, float baudRate) {
  ResetLocalScreen();
  Caller.GraphicsMode = float(graphics);
  Caller.BaudRate = baudRate;
  Output.CurrentForeground = 7;
  Output.CurrentBackground = 0;
  LocalColour(7, 0);
}

// The three kinds of line end a line is rendered for.
struct LineEndKind {
  const char* what;
  int graphics;
  float rate;
};
const LineEndKind LineEndKinds[] = {{"a caller with colours", 1, 2400}, {"a caller without", 0, 2400}, {"local", 1, 1}};

class RenderReferenceTest : public OutputTest {
 protected:
  // Renders the line for the kind, and finds the bytes the caller
  // receives, the cells, the cursor's column and the colours after it as
  // the reference renderer gives them.
  void ExpectAsReference(const LineEndKind& kind, const std::string& line) {
    Prepare(kind.graphics, kind.rate);
    std::string expected = ReferenceRender(line);
    Picture reference = TakePicture();
    Prepare(kind.graphics, kind.rate);
    RenderLine(line);
    Picture rendered = TakePicture();
    std::string received = caller.ReceiveCount(expected.size());
    const std::string what = std::string(kind.what) + ": " + line;
    ASSERT_TRUE(received == expected) << what;
    ASSERT_TRUE(rendered.cells == reference.cells) << what << ": " << FirstDifference(rendered, reference);
    ASSERT_EQ(rendered.column, reference.column) << what;
    ASSERT_EQ(rendered.foreground, reference.foreground) << what;
    ASSERT_EQ(rendered.background, reference.background) << what;
  }

  // A caller who reads slowly: a thread taking up to chunk bytes a
  // millisecond into received until it has want bytes or nothing comes
  // for 3 s.
  std::thread ReadSlowly(std::string& received, size_t want, size_t chunk) {
    return std::thread([this, &received, want, chunk] {
      std::vector<char> buffer(chunk);
      struct pollfd fd = {caller.master, POLLIN, 0};
      while (received.size() < want && poll(&fd, 1, 3000) > 0) {
        ssize_t n = read(caller.master, buffer.data(), chunk);
        if (n <= 0) break;
        received.append(buffer.data(), size_t(n));
        poll(nullptr, 0, 1);
      }
    });
  }
};

TEST_F(RenderReferenceTest, RandomLinesGiveTheReferenceBytesAndCells) {
  ConnectCaller();
  Caller.UserName = "JOHN SMITH";
  Caller.FirstName = "JOHN";
  Caller.BoardName = "THE CADGER'S DEN";
  Caller.Node = 3;
  std::mt19937 random(20261224);
  const float rates[] = {2400, 2400, 1};  // two remote callers for one local
  for (int round = 0; round < 120; round++) {
    int graphics = int(random() % 3);
    float rate = rates[random() % 3];
    // Several lines in a row, so that the window scrolls and the colour
    // state carries from one line to the next.
    std::string lines[4];
    for (std::string& line : lines) line = RandomLine(random);

    Prepare(graphics, rate);
    std::string expected;
    for (const std::string& line : lines) expected += ReferenceRender(line);
    Picture reference = TakePicture();

    Prepare(graphics, rate);
    for (const std::string& line : lines) RenderLine(line);
    Picture rendered = TakePicture();
    std::string received = caller.ReceiveCount(expected.size());

    std::string what = "round " + std::to_string(round) + ": " + lines[0] + " | " + lines[1] + " | " + lines[2] +
                       " | " + lines[3];
    ASSERT_TRUE(received == expected) << what << "\nsent " << received.size() << " bytes, reference "
                                      << expected.size();
    ASSERT_TRUE(rendered.cells == reference.cells) << what << "\nfirst difference: "
                                                   << FirstDifference(rendered, reference);
    ASSERT_EQ(rendered.row, reference.row) << what;
    ASSERT_EQ(rendered.column, reference.column) << what;
    ASSERT_EQ(rendered.foreground, reference.foreground) << what;
    ASSERT_EQ(rendered.background, reference.background) << what;
    ASSERT_EQ(rendered.window, reference.window) << what;
  }
  // Nothing beyond the reference's bytes came.
  struct pollfd fd = {caller.master, POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 100), 0);
}

// A line far longer than the transmit ring, of codes and text mixed, on a
// caller who reads slowly: every byte comes, in order.
TEST_F(RenderReferenceTest, LongCodedLineOnASlowCallerComesWholeAndInOrder) {
  ConnectCaller();
  std::mt19937 random(7);
  std::string line;
  while (line.size() < 40000) line += RandomPiece(random);
  Prepare(1, 2400);
  std::string expected = ReferenceRender(line);
  Prepare(1, 2400);
  std::string received;
  std::thread reader = ReadSlowly(received, expected.size(), 64);
  RenderLine(line);
  reader.join();
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// Bad input: a line of 100,000 characters of @X codes, and a line of
// nothing but macros, to a caller who reads slowly. Every byte comes, in
// order, and the local window ends in the last colour.
TEST_F(RenderReferenceTest, HugeLinesOfCodesOrMacrosComeWholeAndInOrder) {
  ConnectCaller();
  Caller.UserName = "JOHN SMITH";
  struct Case {
    const char* what;
    std::string line;
  };
  std::string codes, macros;
  for (int i = 0; codes.size() < 100000; i++) codes += std::string("@X") + "0123456789ABCDEF"[i % 16] + "0123456789ABCDEF"[(i * 7) % 16];
  while (macros.size() < 100000) macros += "@USER@@NODE@@x@";
  const Case cases[] = {{"100,000 characters of @X codes", codes}, {"nothing but macros", macros}};
  for (const Case& c : cases) {
    Prepare(1, 2400);
    std::string expected = ReferenceRender(c.line);
    Picture reference = TakePicture();
    Prepare(1, 2400);
    std::string received;
    std::thread reader = ReadSlowly(received, expected.size(), 512);
    RenderLine(c.line);
    reader.join();
    Picture rendered = TakePicture();
    EXPECT_EQ(received.size(), expected.size()) << c.what;
    EXPECT_TRUE(received == expected) << c.what;
    EXPECT_TRUE(rendered.cells == reference.cells) << c.what << ": " << FirstDifference(rendered, reference);
    EXPECT_EQ(rendered.foreground, reference.foreground) << c.what;
    EXPECT_EQ(rendered.background, reference.background) << c.what;
  }
}

// Plain runs of every length up to twenty before and after a code, so
// that a code lies at every place of the sixteen bytes a run is looked at
// in, and the line ends at every distance from it; to callers with and
// without colours and to the local window alone.
TEST_F(RenderReferenceTest, RunsOfEveryLengthAroundACodeGiveTheReferenceBytesAndCells) {
  ConnectCaller();
  for (const LineEndKind& kind : LineEndKinds) {
    for (size_t before = 1; before <= 20; before++) {
      for (size_t after = 0; after <= 20; after++) {
        ExpectAsReference(kind, std::string(before, 'b') + "@X1E" + std::string(after, 'a') + "@X0Cz");
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Lines of every length up to 44 bytes of plain text and codes (cut
// anywhere, codes too), each ending in a code, whole or cut by the end, or
// in another piece at an @, so that the line's last bytes, which the
// renderer reads from a copy of them, begin at every place of a line and
// of its pieces, short lines whole among them; to callers with and
// without colours and to the local window alone.
TEST_F(RenderReferenceTest, LinesOfEveryLengthEndingInACodeGiveTheReferenceBytesAndCells) {
  ConnectCaller();
  const std::string body = "ab@X3Fcdefgh@X12ijklmnopqrstu@Xbvw@X4Exyz0123456789";
  const char* const endings[] = {"@X", "@X1", "@X1E", "@X1Eab", "@Xb", "@Xi", "@", "@@", "@X1E@X2"};
  for (const LineEndKind& kind : LineEndKinds) {
    for (const char* ending : endings) {
      for (size_t length = 0; length <= 44; length++) {
        ExpectAsReference(kind, body.substr(0, length) + ending);
        if (HasFatalFailure()) return;
      }
    }
  }
}

bool LineEndWithText() { return true; }

// Macro values of every length up to several lines, with coloured text
// before and after them, or last in the line and followed by the local
// line end in the same print: the local text of a line grows while it
// holds a value, at whatever length its room runs out.
TEST_F(RenderReferenceTest, MacroValuesOfEveryLengthGiveTheReferenceBytesAndCells) {
  ConnectCaller();
  struct Case {
    const char* what;
    const char* line;
    bool localLineEnd;
  };
  const Case cases[] = {
      {"a value inside coloured text", "@X1Eab @X4F@BOARDNAME@@X02 and text after it", false},
      {"a value ending the line, the line end with it", "@X1Bxy @BOARDNAME@", true},
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyz.,";
  for (const Case& c : cases) {
    for (size_t length = 1; length <= 600; length++) {
      Caller.BoardName.clear();
      for (size_t i = 0; i < length; i++) Caller.BoardName += letters[(i * 7) % letters.size()];
      Prepare(1, 2400);
      std::string expected = ReferenceRender(c.line);
      if (c.localLineEnd) LocalPrint("", 1);
      Picture reference = TakePicture();

      Prepare(1, 2400);
      if (c.localLineEnd) {
        EXPECT_TRUE(RenderLineHeld(c.line, ClockRead(), LineEndWithText));
        SendHeldOutput();
      } else {
        RenderLine(c.line);
      }
      Picture rendered = TakePicture();
      std::string received = caller.ReceiveCount(expected.size());
      const std::string what = std::string(c.what) + ", a value of " + std::to_string(length);
      ASSERT_TRUE(received == expected) << what;
      ASSERT_TRUE(rendered.cells == reference.cells) << what << ": " << FirstDifference(rendered, reference);
      ASSERT_EQ(rendered.row, reference.row) << what;
      ASSERT_EQ(rendered.column, reference.column) << what;
    }
  }
}
}  // namespace

namespace {
// Lines whose local part is written straight into the held prints, in
// each situation that decides where it goes: with nobody looking (held
// behind the lines before), with a look after each line (each the first
// held), and into a window whose prints are never held (running on past
// the screen's last row: printed at once). Three of each line with its
// local line end, so that the window scrolls: the cells, cursor and
// colours are the reference's, and the lines that can be held are.
TEST_F(RenderReferenceTest, LinesWrittenIntoTheHeldPrintsGiveTheReferenceCells) {
  Caller.UserName = "JOHN SMITH";
  std::string longLine;  // more than the held prints keep: printed at once
  for (int i = 0; longLine.size() < 100000; i++) longLine += std::string("@X1") + "0123456789ABCDEF"[i % 16] + "long words ";
  struct Line {
    const char* what;
    std::string text;
    bool holdable;
  };
  const Line lines[] = {
      {"coloured words", "@X1Eone @X2Ftwo @X4Athree", true},
      {"blink, inverse and normal", "@X1Eab@Xbcd@Xief@Xngh", true},
      {"a macro's value", "@X1Bname @USER@ @X2Cafter", true},
      {"codes alone", "@X1E@X2F", true},
      {"a tab and an escape sequence", "@X1Ea\tb \x1b[1;31mred", false},
      {"a line over 64 KB", longLine, false},
  };
  struct Situation {
    const char* what;
    bool lookAfterEach;
    bool pastTheScreen;
  };
  const Situation situations[] = {
      {"nobody looking", false, false}, {"a look after each line", true, false}, {"a window past the screen", false, true}};
  for (const Situation& s : situations) {
    for (const Line& l : lines) {
      const std::string what = std::string(s.what) + ", " + l.what;
      Picture pictures[2];
      bool held = false;
      for (int way = 0; way < 2; way++) {
        Prepare(1, 1);  // local: the long line would wait for a caller to read it
        if (s.pastTheScreen) {
          int16_t error = 0;
          WinDefine(1, 0, 1, 1, 30, 80, error);
          ASSERT_EQ(error, 0);
        }
        for (int i = 0; i < 3; i++) {
          if (way == 0) {
            ReferenceRender(l.text);
            LocalPrint("", 1);
          } else {
            EXPECT_TRUE(RenderLineHeld(l.text, ClockRead(), LineEndWithText)) << what;
          }
          if (s.lookAfterEach) VideoMemory();
        }
        if (way == 1) held = PrintsHeldFor(1);
        pictures[way] = TakePicture();
      }
      EXPECT_EQ(held, l.holdable && !s.lookAfterEach && !s.pastTheScreen) << what;
      EXPECT_TRUE(pictures[1].cells == pictures[0].cells) << what << ": " << FirstDifference(pictures[1], pictures[0]);
      EXPECT_EQ(pictures[1].row, pictures[0].row) << what;
      EXPECT_EQ(pictures[1].column, pictures[0].column) << what;
      EXPECT_EQ(pictures[1].foreground, pictures[0].foreground) << what;
      EXPECT_EQ(pictures[1].background, pictures[0].background) << what;
    }
  }
}
}  // namespace
