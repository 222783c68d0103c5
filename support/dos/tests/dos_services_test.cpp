/*
 * Checks the DOS answers and the in-place string functions with small fixed inputs. The file
 * searches run against a real temporary folder, through a helper that adds the closing NUL byte
 * and hands back just the result code. The weekday test sets a fake date in the clock that the
 * service reads, and must switch back to the real one at its end, or later tests in the same
 * process would still see the last date.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/clock.h"
#include "support/dos/dos_services.h"
#include "tests/support/test_support.h"

namespace {
int16_t FindFirst(const std::string& name) {
  std::string area(45, '\0');
  // Begins at -1, none of the documented results, so a search that set nothing would fail the
  // comparison.
  int16_t result = -1;
  DosFindFirst(name + '\0', 0x3F, area, result);
  return result;
}
}  // namespace

TEST(DosFindFirst, AnswersAsDosDoes) {
  std::string folder = MakeTempFolder();
  // The stream is a temporary, destroyed at the end of this statement, so the file is written and
  // closed before the first search.
  std::ofstream(folder + "/doorconf.cfg") << "x";
  EXPECT_EQ(FindFirst(folder + "/doorconf.cfg"), 0);
  EXPECT_EQ(FindFirst(folder + "/DOORCONF.CFG"), 0) << "letter case does not matter";
  EXPECT_EQ(FindFirst(folder + "/DOORCONF.CFG "), 0) << "a trailing blank is dropped";
  EXPECT_EQ(FindFirst(folder + "/*.CFG"), 0);
  // A plain name that is not found gives 2, a pattern without a match 18, a folder that does not
  // exist 3.
  EXPECT_EQ(FindFirst(folder + "/missing.cfg"), 2);
  EXPECT_EQ(FindFirst(folder + "/*.XYZ"), 18);
  EXPECT_EQ(FindFirst(folder + "/nofolder/doorconf.cfg"), 3);
  // The name ends at its NUL byte; what follows is not part of it.
  std::string area(45, '\0');
  int16_t result = -1;
  DosFindFirst(folder + "/doorconf.cfg" + '\0' + "junk", 0x3F, area, result);
  EXPECT_EQ(result, 0);
}

TEST(DosDayOfWeek, SundayIsOneSaturdayIsSeven) {
  struct Case {
    int year, month, day;
    int16_t expected;
  };
  const Case cases[] = {{2026, 1, 4, 1}, {2026, 1, 10, 7}, {2026, 1, 7, 4}, {2024, 2, 29, 5}};
  for (const Case& c : cases) {
    ClockSetFake(c.year, c.month, c.day, 0);
    int16_t result = 0;
    DosDayOfWeek(result);
    EXPECT_EQ(result, c.expected) << c.year << "-" << c.month << "-" << c.day;
  }
  ClockUseReal();
}

TEST(DosShare, NeverInstalledHere) {
  int16_t result = 99;
  DosShareInstalled(result);
  EXPECT_EQ(result, 0);
  DosSetShareRetry(5, 2);  // accepted and without effect
}

TEST(StrReverse, ExchangesFromBothEnds) {
  // The length is given where a text holds a NUL, since a bare literal would end there.
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "cba"}, {"abcd", "dcba"}, {"", ""}, {"x", "x"}, {std::string("a\0b", 3), std::string("b\0a", 3)}};
  for (const auto& [in, out] : cases) {
    std::string text = in;
    StrReverse(text);
    EXPECT_EQ(text, out);
  }
}

TEST(StrByteMasks, ChangeEveryByteAndNeverTheLength) {
  std::string text = "Ab\x01\xFF";
  StrAndByte(text, 0xDF);
  EXPECT_EQ(text, std::string("AB\x01\xDF"));
  text = "Ab\x01\xFF";
  StrOrByte(text, 0x20);
  EXPECT_EQ(text, std::string("ab!\xFF"));
  text = "Ab\x01\xFF";
  StrXorByte(text, 0xFF);
  // 0xFF XOR 0xFF is NUL, so the expected text needs its length of 4.
  EXPECT_EQ(text, std::string("\xBE\x9D\xFE\x00", 4));
  StrXorByte(text, 0xFF);
  EXPECT_EQ(text, "Ab\x01\xFF") << "twice gives the text back";
  // Only the low byte of the mask counts.
  text = "A";
  StrXorByte(text, 0x7F20);
  EXPECT_EQ(text, "a");
}

TEST(StrKeyXor, OneByteKeyXorsEveryByteWithKeyAndMask) {
  std::string text = "HELLO";
  StrKeyXor(text, "N");
  ASSERT_EQ(text.size(), 5u);
  for (size_t i = 0; i < text.size(); i++)
    EXPECT_EQ(uint8_t(text[i]), uint8_t("HELLO"[i] ^ 'N' ^ StrKeyXorMask));
}

TEST(StrKeyXor, KeyRepeatsFromItsStartAndTwiceRestores) {
  const std::string original = std::string("Door\0 text\xC4", 11);
  std::string text = original;
  StrKeyXor(text, "AB", 0x00);
  for (size_t i = 0; i < text.size(); i++) EXPECT_EQ(uint8_t(text[i]), uint8_t(original[i] ^ "AB"[i % 2]));
  text = original;
  StrKeyXor(text, "KEY");
  // The key's 'K' is 0x4B, the same as StrKeyXorMask, so bytes 0, 3, 6 and 9 come out as they
  // were; the bytes under 'E' and 'Y' make the difference.
  EXPECT_NE(text, original);
  StrKeyXor(text, "KEY");
  EXPECT_EQ(text, original);
}

TEST(StrKeyXor, EmptyKeyOrTextChangesNothing) {
  std::string text = "abc";
  StrKeyXor(text, "");
  EXPECT_EQ(text, "abc");
  std::string empty;
  StrKeyXor(empty, "KEY");
  EXPECT_EQ(empty, "");
}

TEST(Multitasker, NoDesqviewHere) {
  EXPECT_EQ(MultitaskerVersion(), 0);
  int16_t first = 7, second = 7;
  EXPECT_EQ(MultitaskerQuery(first, second), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
}

TEST(Multitasker, VersionFromTheInstallationCheck) {
  EXPECT_EQ(DesqviewVersionFromBx(0x0002), 200);  // DESQview 2.00
  // 0x02 * 100 + 0x3C is 200 + 60.
  EXPECT_EQ(DesqviewVersionFromBx(0x023C), 260);  // major 2, minor 60
  EXPECT_EQ(DesqviewVersionFromBx(0x0100), 100);
}
