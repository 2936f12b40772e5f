// "Pilot name" in the whole program, on a unit made with kstx-sim.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::InventoryLines;
using kstx_test::ReadFile;

using kstx_test::Down;

// Types a name through the main menu and follows it to three places: the screen when opened again,
// the bytes of the unit file and the simulator's list. The unit has to be made and plugged before
// the program starts. Saving returns to the menu with the same item selected, so the next ENTER
// reopens the screen.
TEST(PilotNameProgram, ATypedNameIsCutToTwentyAndListedByKstxSim) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new blue --number=9").exit_code, 0);
  ASSERT_EQ(f.Sim("plug blue").exit_code, 0);
  // Item 6, a 25-character name, Enter; then item 6 again to see it, Esc, and Quit.
  const auto r = f.Kstx(Down(5) + "key ENTER\ntext none.txt\ntype Pilot Name Longer Than 25\n" +
                        "key ENTER\nkey ENTER\ntext named.txt\nshot named.png\nkey ESC\n" +
                        Down(6) + "key ENTER\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string none = ReadFile(f.Shot("none.txt"));
  if (InventoryLines(none, "CHANGING THE PILOT NAME STORED IN THIS KESTRIX UNIT").empty()) {
    FAIL() << "the main menu did not run the pilot name screen";
  }
  EXPECT_EQ(InventoryLines(none, "30 176 0 \"No name currently set\"").size(), 1u) << none;
  const std::string named = ReadFile(f.Shot("named.txt"));
  EXPECT_EQ(
      InventoryLines(named, "30 176 0 \"Current name: \\\" Pilot Name Longer Th \\\"\"").size(), 1u)
      << named;

  const std::string image = ReadFile(f.Path("units/blue.unit"));
  ASSERT_EQ(image.size(), 256u);
  // The cast is needed where char is signed, since the marker 170 would otherwise compare as -86.
  // The length, 20, is the same either way.
  EXPECT_EQ(static_cast<uint8_t>(image[55]), 170);
  EXPECT_EQ(image[56], 20);
  EXPECT_EQ(image.substr(57, 20), "Pilot Name Longer Th");
  const auto list = f.Sim("list");
  EXPECT_NE(list.out.find("Pilot Name Longer Th"), std::string::npos) << list.out;
}

}  // namespace
