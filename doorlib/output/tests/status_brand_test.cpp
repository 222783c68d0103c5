// The door's own brand at the left of status line 25: a door built on the
// library names itself there; the reminder keeps the library's own.
#include "doorlib/core/door_state.h"
#include "doorlib/output/status_lines.h"
#include "output_fixture.h"

namespace {
constexpr uint8_t BLACK_ON_WHITE = 0x70;
constexpr uint8_t BLUE_ON_WHITE = 0x71;

using StatusBrandTest = OutputTest;

TEST_F(StatusBrandTest, TheBrandStartsRowTwentyFiveInBlueAndTheProgramFollowsIt) {
  struct Case {
    std::string brand;
    int programColumn;  // where "Cadger Bell 1.o" starts
  };
  const Case cases[] = {
      {" Kestrelcord 4.0B", 18 + 16},  // the default: 17 columns, then 16 blanks
      {" Hello Kit", 11 + 16},         // shorter: everything after it moves left
      {"", 1 + 16},                    // none: the program name alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brand);
    Door.StatusBrand = c.brand;
    UpdateStatusLines();
    int width = int(c.brand.size());
    EXPECT_EQ(ScreenText(25, 1, width), c.brand);
    EXPECT_EQ(ScreenText(25, c.programColumn, 15), "Cadger Bell 1.o");
    for (int column = 1; column <= width; column++) EXPECT_EQ(AttributeAt(25, column), BLUE_ON_WHITE) << column;
    EXPECT_EQ(AttributeAt(25, width + 1), BLACK_ON_WHITE);
  }
}

TEST_F(StatusBrandTest, ALongBrandIsCutBeforeColumnEighty) {
  Door.StatusBrand = std::string(100, 'K');
  UpdateStatusLines();
  EXPECT_EQ(ScreenText(25, 1, 79), std::string(79, 'K'));
  EXPECT_EQ(AttributeAt(25, 79), BLUE_ON_WHITE);
}

TEST_F(StatusBrandTest, TheLibrarysOwnBrandIsTheDefault) {
  EXPECT_EQ(DoorState().StatusBrand, " Kestrelcord 4.0B");
}
}  // namespace
