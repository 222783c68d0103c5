// The drop files that real boards wrote (tests/fixtures/realworld):
// each is read soundly and written back in the writer's form, every value
// from its own line and to its own line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "doorlib/dropfiles/caller_record.h"
#include "doorlib/dropfiles/drop_file_values.h"
#include "dropfile_fixture.h"
#include "platform/process.h"
#include "tests/support/test_support.h"

namespace {
// Gives exactly width characters: longer text is cut, shorter text is filled with spaces on the
// right, so Pad("Y", 5) is "Y" and four spaces.
std::string Pad(const std::string& text, size_t width) {
  std::string padded = text.substr(0, width);
  padded.resize(width, ' ');
  return padded;
}
double Number(const std::string& line) { return NumberAtStart(line); }
std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The tests walk over fixture files or a table of cases and call SetUp again before a further
// file, because gtest itself runs it just once per test.
class RealWorld : public DropFileTest {
 protected:
  // The caller's lines the files name (COM1, COM2), so that remote files
  // open their port.
  PseudoLine com1{1};
  PseudoLine com2{2};

  // Reads the file as the kind and writes it back; then checks that the
  // writer's output read and written again gives the same bytes.
  void ReadAndWrite(const std::string& fixture, const std::string& name, const std::string& kind) {
    Place(name, FixtureBytes(fixture), kind);
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    ASSERT_EQ(Write(), -1000) << LastExitReport();
    written = DropFileNow();
    // A copy, because the second Read fills the same global Caller again.
    CallerRecord first = Caller;
    // The second pass uses the kind the record holds after the first, not the kind passed in.
    std::string kindNow = Caller.DropFileKind;
    SetUp();
    Place(name, written, kindNow);
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.UserName, first.UserName);
    EXPECT_EQ(Caller.BaudRate, first.BaudRate);
    ASSERT_EQ(Write(), -1000) << LastExitReport();
    EXPECT_EQ(DropFileNow(), written) << "the writer's output is read as it was written";
  }
  // The bytes of the first write, which the tests split and compare with the fixture line by line.
  std::string written;
};

// The tests below loop over these lists and would pass with nothing checked if a list were empty.
// The counts are lower bounds, so further fixtures can be added without a change here.
TEST_F(RealWorld, EveryFileOfOurFormatsIsThere) {
  EXPECT_GE(RealWorldFiles("DOOR.SYS").size(), 12u);
  EXPECT_GE(RealWorldFiles("CALLINFO.BBS").size(), 2u);
  EXPECT_GE(RealWorldFiles(".DEF").size(), 8u);
}

TEST_F(RealWorld, DoorSysFilesKeepEveryValueOnItsLine) {
  for (const std::string& fixture : RealWorldFiles("DOOR.SYS")) {
    SCOPED_TRACE(Name(fixture));
    std::vector<std::string> old = SplitLines(FixtureBytes(fixture));
    SetUp();
    if (old.size() < 31) {  // the DoorWay short form: not this format
      Place("DOOR.SYS", FixtureBytes(fixture), "DOORSYS");
      // The reader must refuse the file, giving 62 instead of the -1000 of a good read, and must
      // leave its bytes as they were.
      EXPECT_EQ(Read(), 62);
      EXPECT_EQ(DropFileNow(), FixtureBytes(fixture));
      continue;
    }
    ReadAndWrite(fixture, "DOOR.SYS", "DOORSYS");
    std::vector<std::string> w = SplitLines(written);
    // Longer files come back as 31 lines too. The check ends the test on a mismatch, as the
    // lookups by line number below rely on the size.
    ASSERT_EQ(w.size(), 31u);
    EXPECT_NE(written.find("\r\n"), std::string::npos);
    // As many CR as LF, one of each per line, so the last line is ended as well.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 31);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 31);
    // Line numbers count from 1 here, as in the format: o(1) is old[0]. o gives a line of the
    // fixture, at the same line as written.
    auto o = [&](int n) { return old[size_t(n - 1)]; };
    auto at = [&](int n) { return w[size_t(n - 1)]; };
    EXPECT_EQ(at(1), ItemText(o(1)));
    EXPECT_EQ(at(5), ItemText(o(5)));
    // These lines are compared as numbers, since the writer may spell a number differently from
    // the board. Its own form ends with a space, as in " 8 ".
    for (int n : {2, 3, 4, 15, 16, 21, 24, 26, 28, 29, 30, 31}) {
      EXPECT_EQ(Number(at(n)), Number(o(n))) << "line " << n;
      EXPECT_EQ(at(n).back(), ' ') << "line " << n;
    }
    // Anything but "Y" is written as "N", an empty line included.
    for (int n : {6, 7, 8, 9}) EXPECT_EQ(at(n), ItemText(o(n)) == "Y" ? "Y" : "N") << "line " << n;
    EXPECT_EQ(at(10), ItemText(o(10)));
    // Taken from the raw line, without the ItemText that the text lines below go through.
    EXPECT_EQ(at(11), Pad(o(11), 24));
    const std::pair<int, size_t> texts[] = {{12, 13}, {13, 13}, {14, 12}, {17, 20}, {22, 1}, {23, 50}, {25, 10}, {27, 5}};
    for (const auto& [n, width] : texts) EXPECT_EQ(at(n), Pad(ItemText(o(n)), width)) << "line " << n;
    double minutes = std::max(0.0, Number(o(19)));
    EXPECT_EQ(Number(at(19)), minutes);
    EXPECT_EQ(Number(at(18)), minutes * 60);
    std::string graphics = ItemText(o(20)) == "GR" ? "GR" : Number(o(3)) == 7 ? "7E" : "NG";
    EXPECT_EQ(at(20), graphics);
  }
}

// Line 23 of the standard's own example and of Maximus and ENiGMA:
// "1,2,3,4,5,6,7", one value; the fields after it from their own lines.
TEST_F(RealWorld, ConferenceListsDoNotShiftTheLaterFields) {
  // A fixture with the values its lines after the conference list must give; each would be wrong
  // if the commas split the list into several fields.
  struct Case {
    const char* file;
    int16_t conference;
    const char* expiration;
    float record;
    const char* protocol;
    double limit;
  };
  const Case cases[] = {
      {"gap-doc-example-reconstructed-DOOR.SYS", 7, "01/01/99", 1, "Y", 999999},
      {"maximus-edandd-DOOR.SYS", 1, "01/01/99", 1, "X", 9999},
      {"enigma-mary-DOOR.SYS", 1, "01/01/99", 2, "Z", 999999},
      {"enigma-springfield-DOOR.SYS", 1, "01/01/99", 13, "Z", 999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    Place("DOOR.SYS", FixtureBytes(RealWorldFixtures() + "/" + c.file), "DOORSYS");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    EXPECT_EQ(Caller.Conferences.Trimmed(), "1,2,3,4,5,6,7");
    EXPECT_EQ(Caller.Conference, c.conference);
    EXPECT_EQ(Caller.ExpirationDate.Trimmed(), c.expiration);
    EXPECT_EQ(Caller.UserRecordNo, c.record);
    EXPECT_EQ(Caller.Protocol.Trimmed(), c.protocol);
    EXPECT_EQ(Caller.ByteLimit, c.limit);
    ASSERT_EQ(Write(), -1000);
    std::vector<std::string> w = SplitLines(DropFileNow());
    ASSERT_EQ(w.size(), 31u);
    EXPECT_EQ(w[22], Pad("1,2,3,4,5,6,7", 50));
    EXPECT_EQ(w[23], " " + std::to_string(c.conference) + " ");
    EXPECT_EQ(w[24], Pad(c.expiration, 10));
    EXPECT_EQ(w[26], Pad(c.protocol, 5));
  }
}

TEST_F(RealWorld, DoorSysQuirks) {
  // Maximus: "COM0:" with rate 0 is local; the comment lines after 31 go.
  ReadAndWrite(RealWorldFixtures() + "/maximus-edandd-DOOR.SYS", "DOOR.SYS", "DOORSYS");
  // A rate of 1 in the record marks a local call, whatever rate the file gave.
  EXPECT_EQ(Caller.BaudRate, 1);
  EXPECT_EQ(written.find(';'), std::string::npos);
  // OpenDoors: "COM0:STDIO" is a caller on standard I/O, and "8N1" gives
  // 8 data bits.
  SetUp();
  {
    // Must live through the whole of ReadAndWrite, which reads the drop file twice, and ends with
    // this block.
    Handles stdio({}, true);
    ReadAndWrite(RealWorldFixtures() + "/opendoors-test-gap-DOOR.SYS", "DOOR.SYS", "DOORSYS");
  }
  EXPECT_EQ(Caller.LineKind, "STDIO");
  // Not local, although the port is COM0 as in the Maximus file above: the text after the colon
  // makes the difference.
  EXPECT_NE(Caller.BaudRate, 1);
  EXPECT_EQ(SplitLines(written)[0], "COM0:STDIO");
  EXPECT_EQ(SplitLines(written)[2], " 8 ");
  // ENiGMA: a remote caller on COM1 at 57600, the comma kept in the city.
  SetUp();
  ReadAndWrite(RealWorldFixtures() + "/enigma-springfield-DOOR.SYS", "DOOR.SYS", "DOORSYS");
  EXPECT_EQ(Caller.BaudRate, 57600);
  EXPECT_EQ(Caller.CommPort, 1);
  EXPECT_EQ(Caller.City.Trimmed(), "Springfield, IL");
  EXPECT_EQ(Caller.UserName, "Lisa Simpson");
  // Mixed CR LF and LF ends, 55 lines.
  SetUp();
  ReadAndWrite(RealWorldFixtures() + "/handedited-space-ace-DOOR.SYS", "DOOR.SYS", "DOORSYS");
  EXPECT_EQ(Caller.UserName, "BEAN ZILLA");
  EXPECT_EQ(Caller.ByteLimit, 65535);
  EXPECT_EQ(Caller.UpFiles, 80);
}

TEST_F(RealWorld, DorinfoFilesAreWrittenBackWithTwelveLines) {
  for (const std::string& fixture : RealWorldFiles(".DEF")) {
    // Other .DEF files are in the same list and are not of this format.
    if (Name(fixture).find("DORINFO") == std::string::npos) continue;
    SCOPED_TRACE(Name(fixture));
    std::vector<std::string> old = SplitLines(FixtureBytes(fixture));
    SetUp();
    // Every fixture is placed under the one name DORINFO1.DEF, whatever its own name is.
    ReadAndWrite(fixture, "DORINFO1.DEF", "RBBS");
    std::vector<std::string> w = SplitLines(written);
    ASSERT_EQ(w.size(), 12u);
    EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 12);
    // These lines must come back byte for byte; those in the next loop need only have the same
    // number.
    for (int n : {1, 2, 3, 4, 5, 7, 8}) EXPECT_EQ(w[size_t(n - 1)], old[size_t(n - 1)]) << "line " << n;
    for (int n : {6, 10, 11}) EXPECT_EQ(Number(w[size_t(n - 1)]), Number(old[size_t(n - 1)])) << "line " << n;
    EXPECT_EQ(w[8], Pad(old[8], 24));
    EXPECT_EQ(Number(w[11]), std::max(0.0, Number(old[11])));
    EXPECT_EQ(Caller.UserName, old[6] + " " + old[7]);
  }
}

// Checks only what the reader puts into the record; the writing back of these files is covered by
// the test above.
TEST_F(RealWorld, DorinfoQuirks) {
  struct Case {
    const char* file;
    int32_t baudRate;
    float commPort, dataBits, graphics;
  };
  const Case cases[] = {
      {"remoteaccess-openolms-DORINFO1.DEF", 1, 0, 8, 3},  // "0 BAUD-R,N,8,1"
      {"jezebel-DORINFO1.DEF", 38400, 2, 8, 1},
      {"enigma-mary-DORINFO1.DEF", 57600, 1, 8, 2},        // bare "57600"
      {"opendoors-test-dorinfo-DORINFO1.DEF", 1, 0, 8, 1},  // COM0 with 38400: local
      {"opendoors-example-DORINFO1.DEF", 1, 0, 8, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    Place("DORINFO1.DEF", FixtureBytes(RealWorldFixtures() + "/" + c.file), "RBBS");
    ASSERT_EQ(Read(), -1000) << LastExitReport();
    // Two ways lead to the local rate 1: a rate of 0 in the file, and port COM0 even with 38400
    // beside it. A real port keeps its rate, as 38400 on port 2 does.
    EXPECT_EQ(Caller.BaudRate, c.baudRate);
    EXPECT_EQ(Caller.CommPort, c.commPort);
    EXPECT_EQ(Caller.DataBits, c.dataBits);
    EXPECT_EQ(Caller.GraphicsMode, c.graphics);
  }
}

TEST_F(RealWorld, CallinfoFilesAreWrittenBackLineForLine) {
  for (const std::string& fixture : RealWorldFiles("CALLINFO.BBS")) {
    SCOPED_TRACE(Name(fixture));
    std::vector<std::string> old = SplitLines(FixtureBytes(fixture));
    SetUp();
    ReadAndWrite(fixture, "CALLINFO.BBS", "WILDCAT");
    EXPECT_EQ(Caller.BaudRate, 1);
    std::vector<std::string> w = SplitLines(written);
    // Unlike the other two formats, with their fixed 31 and 12 lines, this one keeps the file's
    // own number of lines.
    ASSERT_EQ(w.size(), old.size());
    auto o = [&](int n) { return old[size_t(n - 1)]; };
    auto at = [&](int n) { return w[size_t(n - 1)]; };
    EXPECT_EQ(at(1), ItemText(o(1)));
    for (int n : {2, 4, 8, 9, 13, 14, 15, 16, 22, 23, 24, 25, 26}) EXPECT_EQ(Number(at(n)), Number(o(n))) << n;
    EXPECT_EQ(at(3), Pad(o(3), 24));
    EXPECT_EQ(Number(at(5)), std::max(0.0, Number(o(5))));
    EXPECT_EQ(at(6), ItemText(o(6)) == "COLOR" ? "COLOR" : "MONO");
    const std::pair<int, size_t> texts[] = {{7, 12}, {10, 5}, {12, 50}, {17, 13}, {18, 20}, {20, 5}, {21, 10}};
    for (const auto& [n, width] : texts) EXPECT_EQ(at(n), Pad(ItemText(o(n)), width)) << "line " << n;
    EXPECT_EQ(at(19), ItemText(o(19)) == "NOVICE" ? "NOVICE" : "EXPERT");
    EXPECT_EQ(at(27), ItemText(o(27)) == "7" ? " 7" : " 8");
    // Goes with the rate of 1 checked above: these fixtures are all local calls.
    EXPECT_EQ(at(28), "LOCAL");
    EXPECT_EQ(at(11), o(11));
    EXPECT_EQ(at(29), o(29));
    for (size_t n = 30; n <= old.size(); n++) EXPECT_EQ(w[n - 1], old[n - 1]) << "line " << n;
  }
}
}  // namespace
