// PCBOARD.SYS: the 128-byte record in the PCBoard 14 and 12 layouts.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "doorlib/core/time_limit.h"
#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/pcboard_layout.h"
#include "dropfile_fixture.h"
#include "tests/support/test_support.h"
#include "platform/clock.h"
#include "platform/process.h"

namespace {
// A record built field by field at the offsets the board's documents give.
struct Record {
  std::string bytes = std::string(128, ' ');
  Record& Put(int at, const std::string& text) {
    bytes.replace(size_t(at), text.size(), text);
    return *this;
  }
  Record& Put16(int at, int value) {
    bytes[size_t(at)] = char(value & 0xff);
    bytes[size_t(at + 1)] = char((value >> 8) & 0xff);
    return *this;
  }
  Record& PutByte(int at, int value) {
    bytes[size_t(at)] = char(value);
    return *this;
  }
  Record& PutReal(int at, float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++) bytes[size_t(at + i)] = char((bits >> (8 * i)) & 0xff);
    return *this;
  }
};

// PCBoard 14: a remote ANSI caller on COM1 at 38400.
Record Pcb14(char port = '1') {
  Record r;
  r.Put(0, "-1").Put(2, " 0").Put(4, "-1").Put(6, " 0").Put(8, " ");
  r.Put(9, "ab").Put(11, "Y").Put(12, "c");
  r.Put(13, "38400").Put(18, "38400").Put16(23, 77);
  r.Put(25, "OTHER DATA 25..").Put(40, "PASSWORD    ").Put(52, "OTHER DATA.");
  r.Put16(63, 500).PutByte(65, 2).Put(66, "OTHER DATA66").Put16(78, 10).Put(80, "XYZW");
  r.Put(84, "MARY JONES").Put16(109, 45).PutByte(111, 3).Put(112, "OTHERDATA");
  r.Put(121, std::string("\x01\x02\x03\x04", 4)).PutByte(125, port).Put(126, "zz");
  return r;
}

// PCBoard 12: a caller at 2400 with 30 minutes left.
Record Pcb12() {
  Record r;
  r.Put(0, " 0").Put(2, "-1").Put(4, " 0").Put(6, "-1").Put(8, "  ");
  r.Put(10, "2400").Put(14, "ANN LEE").Put(41, "OTHER DATA 41..").Put(56, "Y ");
  r.Put(58, "OTHER DATA58").Put16(70, 1234).Put(72, "abcd").PutReal(76, 1800.0f);
  r.Put(80, std::string(48, 'q'));
  return r;
}

float RealAt(const std::string& bytes, int at) {
  uint32_t bits = 0;
  for (int i = 3; i >= 0; i--) bits = (bits << 8) | uint8_t(bytes[size_t(at + i)]);
  return std::bit_cast<float>(bits);
}
int Int16At(const std::string& bytes, int at) {
  return int16_t(uint16_t(uint8_t(bytes[size_t(at)]) | (uint8_t(bytes[size_t(at + 1)]) << 8)));
}

using PcboardSys = DropFileTest;

// Each layout names every byte of the record once, in offset order.
TEST(PcboardLayout, CoversTheRecordWithoutGapsOrOverlaps) {
  for (const char* kind : {"PCB14", "PCB121"}) {
    SCOPED_TRACE(kind);
    int next = 0;
    for (const PcbField& field : PcboardLayout(kind)) {
      EXPECT_EQ(field.offset, next) << field.name;
      EXPECT_GT(field.width, 0) << field.name;
      next = field.offset + field.width;
    }
    EXPECT_EQ(next, 128);
  }
}

TEST_F(PcboardSys, Pcb14RemoteCallerFillsTheRecord) {
  PseudoLine line(1);
  Place("PCBOARD.SYS", Pcb14().bytes, "PCB14");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.DisplayOn, SwitchOn);
  EXPECT_EQ(Caller.PrinterOn, SwitchOff);
  EXPECT_EQ(Caller.PageBell, SwitchOn);
  EXPECT_EQ(Caller.CallerAlarm, SwitchOff);
  EXPECT_EQ(Caller.SysopNext, SwitchOff);
  EXPECT_EQ(Caller.ExitToDos, SwitchOff);
  EXPECT_EQ(Caller.GraphicsMode, 1);
  EXPECT_EQ(Caller.DataBits, 8);
  EXPECT_EQ(Caller.BaudRate, 38400);
  EXPECT_EQ(Caller.UserRecordNo, 77);
  EXPECT_EQ(Caller.Password.Text(), "PASSWORD    ");
  EXPECT_EQ(Caller.ByteLimit, 500);
  EXPECT_EQ(Caller.Conference, 2);
  EXPECT_EQ(Caller.UserName, "MARY JONES");
  EXPECT_EQ(Caller.FirstName, "MARY");
  EXPECT_EQ(Caller.MinutesAtStart, 45);
  EXPECT_EQ(Caller.Node, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Caller.MemorizedMsg), 4), "\x01\x02\x03\x04");
  EXPECT_EQ(Caller.ComPortName, "COM1:");
  EXPECT_EQ(Caller.CommPort, 1);
  EXPECT_EQ(Caller.TimeDeadline, TestMinuteOfDay + 45);
  EXPECT_EQ(Caller.MinutesLeft, 45);
  EXPECT_EQ(Caller.DoorStartTime, "10:30");
}

// Only the switches, the sysop flag, the password, the memorized message
// and the credit minutes change; " 0" comes back as "0 ".
TEST_F(PcboardSys, Pcb14WritesOnlyItsFields) {
  PseudoLine line(1);
  Record before = Pcb14();
  Place("PCBOARD.SYS", before.bytes, "PCB14");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  ASSERT_EQ(Write(), -1000) << LastExitReport();
  Record expected = before;
  expected.Put(2, "0 ").Put(6, "0 ");
  EXPECT_EQ(DropFileNow(), expected.bytes);

  Caller.DisplayOn = SwitchOff;
  Caller.CallerAlarm = SwitchOn;
  Caller.Password = "NEWPASS";
  Caller.MemorizedMsg[0] = 9;
  Caller.TimeCredit = 15;
  ASSERT_EQ(Write(), -1000);
  expected.Put(0, "0 ").Put(6, "-1").Put(40, "NEWPASS     ").PutByte(121, 9).Put16(78, 25);
  EXPECT_EQ(DropFileNow(), expected.bytes);
}

TEST_F(PcboardSys, Pcb14RateRule) {
  struct Case {
    std::string modem, connect;
    char port;
    int32_t baudRate;
  };
  const Case cases[] = {
      {"0    ", "2400 ", '1', 2400}, {"     ", "9600 ", '1', 9600}, {"19200", "2400 ", '1', 19200},
      {"38400", "Local", '1', 1},    {"0    ", "Local", '2', 1},     {"38400", "38400", '0', 1},
      {"38400", "38400", ' ', 1},    {"38400", "38400", 'x', 1},  // no port: local
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modem + "/" + c.connect + "/" + c.port);
    SetUp();
    PseudoLine line(1);
    Place("PCBOARD.SYS", Pcb14(c.port).Put(13, c.modem).Put(18, c.connect).bytes, "PCB14");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.BaudRate, c.baudRate);
    if (c.port == '0' || c.port == ' ') {
      EXPECT_EQ(Caller.CommPort, 0);
    }
    TearDown();
  }
}

TEST_F(PcboardSys, Pcb14SevenBitGraphicsByte) {
  Place("PCBOARD.SYS", Pcb14('0').Put(11, "7").bytes, "PCB14");
  ASSERT_EQ(Read(), -1000);
  EXPECT_EQ(Caller.GraphicsMode, 0);
  EXPECT_EQ(Caller.DataBits, 7);
}

TEST_F(PcboardSys, SysopFlagInBothLayouts) {
  struct Case {
    float sysopNext, exitToDos;
    std::string flag14, flag12;
  };
  const Case cases[] = {
      {SwitchOn, SwitchOn, "X", "X "},
      {SwitchOn, SwitchOff, "N", "N "},
      {SwitchOff, SwitchOn, "X", "X "},
      {SwitchOff, SwitchOff, " ", "  "},
      {5, 0, "Q", "Q?"},  // neither on nor both off: kept as read
  };
  for (const auto& c : cases) {
    for (const char* kind : {"PCB14", "PCB121"}) {
      SCOPED_TRACE(std::string(kind) + " " + c.flag14);
      SetUp();
      Record r = std::string(kind) == "PCB14" ? Pcb14('0').Put(8, "Q") : Pcb12().Put(10, "LOC ").Put(8, "Q?");
      Place("PCBOARD.SYS", r.bytes, kind);
      ASSERT_EQ(Read(), -1000) << LastExitReport();
      Caller.SysopNext = c.sysopNext;
      Caller.ExitToDos = c.exitToDos;
      ASSERT_EQ(Write(), -1000);
      std::string flag = std::string(kind) == "PCB14" ? c.flag14 : c.flag12;
      EXPECT_EQ(DropFileNow().substr(8, flag.size()), flag);
      TearDown();
    }
  }
}

TEST_F(PcboardSys, SysopFlagRead) {
  for (char flag : {'N', 'X', ' ', 'Q'}) {
    SetUp();
    Place("PCBOARD.SYS", Pcb14('0').PutByte(8, flag).bytes, "PCB14");
    ASSERT_EQ(Read(), -1000);
    EXPECT_EQ(Caller.SysopNext, flag == 'N' ? SwitchOn : SwitchOff) << flag;
    EXPECT_EQ(Caller.ExitToDos, flag == 'X' ? SwitchOn : SwitchOff) << flag;
    TearDown();
  }
}

TEST_F(PcboardSys, SwitchTexts) {
  const std::pair<std::string, float> texts[] = {{"-1", SwitchOn}, {" 0", 0}, {"0 ", 0}};
  for (const auto& [text, value] : texts) {
    SCOPED_TRACE(text);
    SetUp();
    Place("PCBOARD.SYS", Pcb14('0').Put(0, text).bytes, "PCB14");
    ASSERT_EQ(Read(), -1000);
    EXPECT_EQ(Caller.DisplayOn, value);
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(DropFileNow().substr(0, 2), value == SwitchOn ? "-1" : "0 ");
    TearDown();
  }
}

TEST_F(PcboardSys, Pcb14CreditMinutesAddTheTimeCredit) {
  const std::pair<int, float> cases[] = {{10, 15}, {10, -4}, {0, 2.5f}, {32760, 15}, {-32760, -15}};
  const int expected[] = {25, 6, 2, 32767, -32768};  // 2.5 rounds to even; the ends hold
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(i);
    SetUp();
    Place("PCBOARD.SYS", Pcb14('0').Put16(78, cases[i].first).bytes, "PCB14");
    ASSERT_EQ(Read(), -1000);
    Caller.TimeCredit = cases[i].second;
    ASSERT_EQ(Write(), -1000);
    EXPECT_EQ(Int16At(DropFileNow(), 78), expected[i]);
    TearDown();
  }
}

TEST_F(PcboardSys, Pcb12CallerFillsTheRecord) {
  PseudoLine line(2);
  Place("PCBOARD.SYS", Pcb12().bytes, "PCB122");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.DisplayOn, SwitchOff);
  EXPECT_EQ(Caller.PrinterOn, SwitchOn);
  EXPECT_EQ(Caller.PageBell, SwitchOff);
  EXPECT_EQ(Caller.CallerAlarm, SwitchOn);
  EXPECT_EQ(Caller.BaudRate, 2400);
  EXPECT_EQ(Caller.UserName, "ANN LEE");
  EXPECT_EQ(Caller.FirstName, "ANN");
  EXPECT_EQ(Caller.GraphicsMode, 1);
  EXPECT_EQ(Caller.UserRecordNo, 1234);
  EXPECT_EQ(Caller.MinutesAtStart, 30);
  EXPECT_EQ(Caller.ComPortName, "COM2:");
  EXPECT_EQ(Caller.CommPort, 2);
  EXPECT_EQ(Caller.Node, 0);  // not in this layout
  EXPECT_EQ(Caller.ByteLimit, 0);
}

TEST_F(PcboardSys, Pcb12LocalRateAndPortOfTheKind) {
  Place("PCBOARD.SYS", Pcb12().Put(10, "LOCL").bytes, "PCB121");
  ASSERT_EQ(Read(), -1000);
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.ComPortName, "COM1:");
}

TEST_F(PcboardSys, Pcb12SecondsField) {
  const std::pair<float, float> cases[] = {{3600, 60}, {3659, 60}, {59, 0}, {0, 0}, {-61, -2}, {16777216, 279620}};
  for (const auto& [seconds, minutes] : cases) {
    SCOPED_TRACE(seconds);
    SetUp();
    Place("PCBOARD.SYS", Pcb12().Put(10, "LOCL").PutReal(76, seconds).bytes, "PCB121");
    ASSERT_EQ(Read(), -1000);
    EXPECT_EQ(Caller.MinutesAtStart, minutes);
    TearDown();
  }
}

// The time field is the minutes left when it is written, which already hold
// every credit of the call (the deadline moved with TimeCredit): 20 minutes
// and a chat of 15 given back are 35 minutes, 2100 seconds, not 50; 20
// minutes with 10 taken away by the sysop are 600 seconds, not none. Time
// that has run out counts as 0.
TEST_F(PcboardSys, Pcb12WritesTheTimeLeftWithTheCredit) {
  Place("PCBOARD.SYS", Pcb12().Put(10, "LOCL").PutReal(76, 1200).bytes, "PCB121");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(RealAt(DropFileNow(), 76), 1200.0f);
  float minutes = 15;
  AdjustTime(minutes);
  ASSERT_EQ(Caller.TimeCredit, 15);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(RealAt(DropFileNow(), 76), 2100.0f);
  ClockAdvanceFake(30 * 60);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(RealAt(DropFileNow(), 76), 300.0f);
  ClockAdvanceFake(10 * 60);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(RealAt(DropFileNow(), 76), 0.0f);
  // The rest of the record is as it was, apart from the switches' form.
  Record expected = Pcb12().Put(10, "LOCL").PutReal(76, 0).Put(0, "0 ").Put(4, "0 ");
  EXPECT_EQ(DropFileNow(), expected.bytes);

  SetUp();
  Place("PCBOARD.SYS", Pcb12().Put(10, "LOCL").PutReal(76, 1200).bytes, "PCB121");
  ASSERT_EQ(Read(), -1000);
  minutes = -10;
  AdjustTime(minutes);
  ASSERT_EQ(Caller.TimeCredit, -10);
  ASSERT_EQ(Write(), -1000);
  EXPECT_EQ(RealAt(DropFileNow(), 76), 600.0f);
}

TEST_F(PcboardSys, Pcb12GraphicsField) {
  const std::pair<std::string, float> cases[] = {{"Y ", 1}, {" Y", 1}, {"-1", 1}, {"N ", 0}, {" 0", 0}, {"YY", 0}};
  for (const auto& [text, mode] : cases) {
    SCOPED_TRACE(text);
    SetUp();
    Place("PCBOARD.SYS", Pcb12().Put(10, "LOCL").Put(56, text).bytes, "PCB121");
    ASSERT_EQ(Read(), -1000);
    EXPECT_EQ(Caller.GraphicsMode, mode);
    TearDown();
  }
}

// A record that is not a number of minutes (garbage read as a real) is a
// clear error, and nothing is written.
TEST_F(PcboardSys, Pcb12SecondsThatNoFieldCanHold) {
  for (float seconds : {16777218.0f, -16777218.0f, 1e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    SetUp();
    std::string bytes = Pcb12().Put(10, "LOCL").PutReal(76, seconds).bytes;
    Place("PCBOARD.SYS", bytes, "PCB121");
    EXPECT_EQ(Read(), 6) << seconds;
    EXPECT_EQ(DropFileNow(), bytes);
    TearDown();
  }
}

// Missing bytes of a short record read as blanks; the record written back
// is whole.
TEST_F(PcboardSys, ShortRecordReadsAsBlanks) {
  std::string cut = Pcb14('0').bytes.substr(0, 100);
  Place("PCBOARD.SYS", cut, "PCB14");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.ComPortName, "COM :");
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.MinutesAtStart, 0x2020);  // two blanks as a 16-bit number
  EXPECT_EQ(Caller.Node, ' ');
  ASSERT_EQ(Write(), -1000);
  std::string after = DropFileNow();
  ASSERT_EQ(after.size(), 128u);
  EXPECT_EQ(after.substr(0, 100), Pcb14('0').Put(2, "0 ").Put(6, "0 ").bytes.substr(0, 100));
  EXPECT_EQ(after.substr(100), std::string(28, ' '));
}

TEST_F(PcboardSys, BytesAfterTheRecordAreKept) {
  std::string bytes = Pcb14('0').bytes + "tail of the file\r\n";
  Place("PCBOARD.SYS", bytes, "PCB14");
  ASSERT_EQ(Read(), -1000);
  ASSERT_EQ(Write(), -1000);
  std::string expected = Pcb14('0').Put(2, "0 ").Put(6, "0 ").bytes + "tail of the file\r\n";
  EXPECT_EQ(DropFileNow(), expected);
}
}  // namespace

namespace {
// The local-caller records of the fixtures: connect text "Local" in the 14
// layout, rate "LOCL" in the 12 layout.
TEST_F(PcboardSys, LocalCallerFixtures) {
  Place("PCBOARD.SYS", FixtureBytes(OwnFixture("pcboard14-local-PCBOARD.SYS")), "PCB14");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.CommPort, 0);
  EXPECT_EQ(Caller.UserName, "MARY JONES");
  EXPECT_EQ(Caller.MinutesAtStart, 45);
  ASSERT_EQ(Write(), -1000);
  std::string expected = FixtureBytes(OwnFixture("pcboard14-local-PCBOARD.SYS"));
  expected.replace(2, 2, "0 ");
  expected.replace(6, 2, "0 ");
  EXPECT_EQ(DropFileNow(), expected);

  SetUp();
  Place("PCBOARD.SYS", FixtureBytes(OwnFixture("pcboard12-local-PCBOARD.SYS")), "PCB121");
  ASSERT_EQ(Read(), -1000) << LastExitReport();
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(Caller.UserName, "ANN LEE");
  EXPECT_EQ(Caller.MinutesAtStart, 30);
  EXPECT_EQ(Caller.GraphicsMode, 1);
}
// A file whose switches are not flag texts is no PCBOARD.SYS: a text drop
// file that the board's kind was mistaken for, or garbage. Read as a record
// and written back it would be destroyed, so the door ends at once with a
// message naming the file and how it begins, and leaves it as it was.
TEST_F(PcboardSys, FileWhoseSwitchesAreNotFlagTextsIsLeftUntouched) {
  struct Case {
    std::string bytes, begins;
  };
  const Case cases[] = {
      {"COM1:\r\n38400\r\n8\r\n1\r\n", "it begins \"COM1:\""},
      {Pcb14('0').Put(6, "ab").bytes, "it begins \"-1 0-1ab abYc3840038\""},
      {Pcb14('0').Put(0, "  ").bytes, "it begins \"   0-1 0 abYc3840038\""},
      {std::string("\x01\x02-1 0-1 0", 10), "it begins \"..-1 0-1 0\""},
      {"", "it is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.begins);
    SetUp();
    Place("PCBOARD.SYS", c.bytes, "PCB14");
    std::string before = LoggedLines();
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(ScreenRow(1), "Not a PCBOARD.SYS record ( " + path + " )!");
    EXPECT_EQ(ScreenRow(2), "The file is left as it is: " + c.begins + ".");
    EXPECT_EQ(ScreenAttribute(1, 1), 0x0C);
    EXPECT_EQ(LoggedLines().substr(before.size()), "door: " + path + " is not a PCBOARD.SYS record: " + c.begins + "\n");
    EXPECT_EQ(DropFileNow(), c.bytes);
    TearDown();
  }
}
}  // namespace
