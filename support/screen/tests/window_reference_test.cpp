// The windows against a plain model of the screen: random prints of text
// with control characters and any other bytes into two plain windows (full width, narrow,
// overlapping, with and without word wrap), with colour changes and
// cursor moves between them. The model keeps the cells in a 25 x 80 array
// and scrolls by moving them; video memory must hold the same cells and
// the windows the same cursors whenever someone looks, however many
// scrolls were made since the last look.
#include <random>
#include <vector>

#include "support/screen/tests/screen_fixture.h"

namespace {
struct ModelCell {
  uint8_t character = ' ', attribute = 0x07;
};

struct ModelWindow {
  int top = 0, left = 0, bottom = 0, right = 0;  // 0-based, inclusive
  int row = 0, column = 0;
  uint8_t attribute = 0x07;
  bool wordWrap = false;
  int tabWidth = 8;
};

struct Model {
  ModelCell cells[VideoRows][VideoColumns];
  ModelWindow windows[2];

  void Scroll(const ModelWindow& w) {
    for (int row = w.top; row < w.bottom; row++)
      for (int column = w.left; column <= w.right; column++) cells[row][column] = cells[row + 1][column];
    for (int column = w.left; column <= w.right; column++) cells[w.bottom][column] = {' ', w.attribute};
  }
  void LineFeed(ModelWindow& w) {
    if (w.row < w.bottom) w.row++;
    else Scroll(w);
  }
  void Clear(ModelWindow& w) {
    for (int row = w.top; row <= w.bottom; row++)
      for (int column = w.left; column <= w.right; column++) cells[row][column] = {' ', w.attribute};
    w.row = w.top;
    w.column = w.left;
  }
  // At the right edge: a new line, or with word wrap the unfinished word
  // carried to it whole (one as wide as the window is broken instead).
  void EndOfLine(ModelWindow& w, uint8_t written) {
    int blank = -1;
    if (w.wordWrap && written != ' ') {
      for (int column = w.right; column > w.left; column--)
        if (cells[w.row][column].character == ' ') {
          blank = column;
          break;
        }
    }
    if (blank < 0) {
      w.column = w.left;
      LineFeed(w);
      return;
    }
    std::vector<ModelCell> word(cells[w.row] + blank + 1, cells[w.row] + w.right + 1);
    int sourceRow = w.row < w.bottom ? w.row : w.row - 1;
    LineFeed(w);
    for (size_t i = 0; i < word.size(); i++) cells[w.row][w.left + int(i)] = word[i];
    if (sourceRow >= w.top)
      for (int column = blank + 1; column <= w.right; column++) cells[sourceRow][column] = {' ', w.attribute};
    w.column = w.left + int(word.size());
  }
  void Print(ModelWindow& w, uint8_t c) {
    switch (c) {
      case '\r': w.column = w.left; return;
      case '\n': LineFeed(w); return;
      case '\b':
        if (w.column > w.left) w.column--;
        return;
      case 7: return;
      case '\t': {
        int width = w.tabWidth ? w.tabWidth : 1;
        int next = w.left + ((w.column - w.left) / width + 1) * width;
        if (next > w.right) {
          w.column = w.left;
          LineFeed(w);
        } else {
          w.column = next;
        }
        return;
      }
      case '\f': Clear(w); return;
      default:
        cells[w.row][w.column] = {c, w.attribute};
        if (w.column + 1 > w.right) EndOfLine(w, c);
        else w.column++;
    }
  }
};

class WindowReferenceTest : public ScreenTest {
 protected:
  void DefineBoth(Model& model, std::mt19937& random) {
    // Window 1 full width most of the time (its scrolls are held), window
    // 2 full width or narrow, anywhere, so that it may overlap window 1.
    std::uniform_int_distribution<int> row(1, VideoRows), column(1, VideoColumns);
    for (int window = 1; window <= 2; window++) {
      int top = row(random), bottom = row(random);
      if (top > bottom) std::swap(top, bottom);
      int left = 1, right = VideoColumns;
      if (random() % 3 == 0) {
        left = column(random);
        right = column(random);
        if (left > right) std::swap(left, right);
      }
      if (window == 1 && random() % 2 == 0) {
        top = 1;
        bottom = 23;
      }
      int16_t error = -99;
      WinDefine(window, 0, top, left, bottom, right, error);
      ASSERT_EQ(error, 0);
      WinPlain(window, error);
      bool wrap = random() % 2 == 0;
      WinSetWordWrap(window, wrap, error);
      int tab = int(random() % 9);
      WinSetTabWidth(window, tab, error);
      model.windows[window - 1] = {top - 1, left - 1, bottom - 1, right - 1, top - 1, left - 1, 0x07, wrap, tab};
    }
  }
  static std::string RandomText(std::mt19937& random) {
    static const char* const Words[] = {"a", "to", "the", "nest", "caller", "Kestrel", "registered", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
    static const char Controls[] = {'\r', '\n', '\b', '\t', 7, '\f'};
    std::string text;
    int pieces = int(random() % 40);
    for (int i = 0; i < pieces; i++) {
      int pick = int(random() % 20);
      if (pick < 12) text += std::string(Words[random() % 8]) + " ";
      else if (pick < 16) text += "\r\n";
      else if (pick == 19 && random() % 4 == 0) text += Controls[random() % 6];
      else if (pick == 18) text += Controls[random() % 5];
      else if (pick == 17) {
        // Any bytes: the plain writer shows all but the six above.
        int length = int(1 + random() % 20);
        for (int b = 0; b < length; b++) text += char(random() % 256);
      }
      else text += Words[random() % 7];
    }
    return text;
  }
  void Compare(const Model& model, const std::string& where) {
    const uint8_t* memory = VideoMemory();
    for (int row = 0; row < VideoRows; row++)
      for (int column = 0; column < VideoColumns; column++) {
        const uint8_t* cell = memory + 2 * (row * VideoColumns + column);
        const ModelCell& expected = model.cells[row][column];
        if (cell[0] != expected.character || cell[1] != expected.attribute) {
          FAIL() << where << ": cell " << row + 1 << "," << column + 1 << " holds '" << char(cell[0])
                        << "' in " << int(cell[1]) << ", the model '" << char(expected.character) << "' in "
                        << int(expected.attribute);
        }
      }
    for (int window = 1; window <= 2; window++) {
      const ModelWindow& w = model.windows[window - 1];
      EXPECT_EQ(Cursor(window), std::to_string(w.row + 1) + "," + std::to_string(w.column + 1))
          << where << ", window " << window;
    }
  }
};

TEST_F(WindowReferenceTest, RandomPrintsGiveTheModelsCellsAndCursors) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    ASSERT_NO_FATAL_FAILURE(SetUp());
    std::mt19937 random(seed);
    Model model;
    ASSERT_NO_FATAL_FAILURE(DefineBoth(model, random));
    for (int step = 0; step < 60; step++) {
      std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
      int window = random() % 4 == 0 ? 2 : 1;
      ModelWindow& w = model.windows[window - 1];
      int16_t error = -99;
      std::string text = RandomText(random);
      switch (random() % 6) {
        case 0: {
          uint8_t attribute = uint8_t(random());
          WinSetAttribute(window, attribute, error);
          w.attribute = attribute;
          break;
        }
        case 1: {
          int row = w.top + int(random() % unsigned(w.bottom - w.top + 1));
          int column = w.left + int(random() % unsigned(w.right - w.left + 1));
          WinLocate(window, row + 1, column + 1, error);
          w.row = row;
          w.column = column;
          break;
        }
        case 2: {
          // In colour: a change every few characters.
          std::vector<WinColourChange> changes;
          for (size_t at = 0; at < text.size(); at += 1 + random() % 9) changes.push_back({at, uint8_t(random())});
          size_t next = 0;
          for (size_t i = 0; i <= text.size(); i++) {
            while (next < changes.size() && changes[next].at == i) w.attribute = changes[next++].attribute;
            if (i < text.size()) model.Print(w, uint8_t(text[i]));
          }
          WinPrintColoured(window, text, changes.data(), changes.size(), error);
          break;
        }
        default:
          for (char c : text) model.Print(w, uint8_t(c));
          WinPrint(window, text, error);
      }
      ASSERT_EQ(error, 0) << where;
      // Looked at now and then only: scrolls stay held over several prints.
      if (random() % 5 == 0) {
        ASSERT_NO_FATAL_FAILURE(Compare(model, where));
      }
    }
    ASSERT_NO_FATAL_FAILURE(Compare(model, "seed " + std::to_string(seed) + " at the end"));
  }
}

// Windows the model does not cover (ANSI ones, windows reaching past the
// screen's edges or on other pages, cells written straight into memory
// between prints): the same script printed a character at a time, with a
// look at memory after each, and printed whole without a look until the
// end, leaves the same memory and cursors.
struct Step {
  int window;
  std::string text;
  int fillRow;  // 0: none; else the row written straight into memory after
};

struct Outcome {
  std::vector<uint8_t> memory;
  std::string cursors;
};

class WindowLooksTest : public ScreenTest {
 protected:
  void DefineAll(unsigned seed) {
    std::mt19937 random(seed);
    // Window 1 the main window, its scrolls held; window 2 anywhere,
    // sometimes past the right or bottom edge or on another page.
    struct Rectangle {
      int page, top, left, bottom, right;
    };
    const Rectangle seconds[] = {{0, 24, 1, 25, 80}, {0, 10, 1, 14, 80},  {0, 20, 60, 30, 95},
                                 {0, 5, 70, 8, 90},  {1, 1, 1, 23, 80},   {0, 1, 1, 23, 80},
                                 {3, 20, 1, 40, 80}, {0, 22, 30, 26, 50}, {0, 3, 5, 9, 40},
                                 {0, 2, 41, 22, 120}, {0, 1, 75, 25, 84}, {0, 3, 1, 12, 100}};
    const Rectangle& second = seconds[random() % 12];
    int16_t error = -99;
    WinDefine(1, 0, 1, 1, 23, 80, error);
    ASSERT_EQ(error, 0);
    WinDefine(2, second.page, second.top, second.left, second.bottom, second.right, error);
    ASSERT_EQ(error, 0);
    for (int window = 1; window <= 2; window++) {
      WinOpen(window, error);
      WinSetWordWrap(window, random() % 2 == 0, error);
    }
  }
  static std::vector<Step> Script(unsigned seed) {
    std::mt19937 random(seed + 1000);
    // Pieces that clear or move up are rare, so that the windows fill and
    // scroll.
    static const char* const Pieces[] = {"Kestrel ", "nest ", "registered ",    "\r\n", "\n",
                                         "\x1b[K",  "\t",    "\x1b[1;33;44m", "\b",
                                         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"};
    static const char* const Rare[] = {"\x1b[2J", "\f", "\x1b[5;7H", "\x1b[A"};
    std::vector<Step> steps;
    for (int i = 0; i < 80; i++) {
      Step step{random() % 3 == 0 ? 2 : 1, "", random() % 10 == 0 ? int(1 + random() % 25) : 0};
      int pieces = int(random() % 30);
      for (int p = 0; p < pieces; p++)
        step.text += random() % 60 == 0 ? Rare[random() % 4] : Pieces[random() % 10];
      steps.push_back(step);
    }
    return steps;
  }
  Outcome Run(unsigned seed, bool lookAfterEachCharacter) {
    Outcome outcome;
    EXPECT_NO_FATAL_FAILURE(SetUp());
    EXPECT_NO_FATAL_FAILURE(DefineAll(seed));
    for (const Step& step : Script(seed)) {
      int16_t error = 0;
      if (lookAfterEachCharacter) {
        for (char c : step.text) {
          WinPrint(step.window, std::string(1, c), error);
          VideoMemory();  // a look: whoever asks finds every scroll done
        }
      } else {
        WinPrint(step.window, step.text, error);
      }
      EXPECT_EQ(error, 0);
      if (step.fillRow != 0) Fill(step.fillRow, char('a' + step.fillRow), uint8_t(step.fillRow));
    }
    outcome.cursors = Cursor(1) + " " + Cursor(2) + " " + HardwareCursor();
    outcome.memory.assign(VideoMemory(), VideoMemory() + VideoBytes);
    return outcome;
  }
};

TEST_F(WindowLooksTest, LookingAtMemoryBetweenCharactersChangesNothing) {
  for (unsigned seed = 1; seed <= 300; seed++) {
    Outcome looked = Run(seed, true);
    Outcome whole = Run(seed, false);
    EXPECT_EQ(looked.cursors, whole.cursors) << "seed " << seed;
    ASSERT_TRUE(looked.memory == whole.memory) << "seed " << seed;
  }
}
}  // namespace
