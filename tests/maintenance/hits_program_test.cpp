// "View hits data" and "Clear hits data" in the whole program, on a unit made with kstx-sim.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::InventoryLines;
using kstx_test::ReadFile;

using kstx_test::Down;

TEST(HitsProgram, ViewClearAndViewAgain) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new red --number=7").exit_code, 0);
  // Hits 2 from ident 3 and 5 from ident 9; 140 shots (0x008C); session code 0x1111; ident 4.
  ASSERT_EQ(f.Sim("set red 3 2").exit_code, 0);
  ASSERT_EQ(f.Sim("set red 9 5").exit_code, 0);
  ASSERT_EQ(f.Sim("set red 32 0x8C 0 9 0 0x11 0x11 4").exit_code, 0);
  ASSERT_EQ(f.Sim("plug red").exit_code, 0);
  const std::string before = ReadFile(f.Path("units/red.unit"));
  ASSERT_EQ(before.size(), 256u);

  // Item 8 views, item 9 clears, item 8 again, then from 8 to Quit.
  const auto r = f.Kstx(Down(7) + "key ENTER\ntext view1.txt\nshot view1.png\nkey ESC\n" +
                        "key DOWN\nkey ENTER\ntext ask.txt\nkey ENTER\n" +
                        "key UP\nkey ENTER\ntext view2.txt\nkey ESC\n" + Down(4) + "key ENTER\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;

  const std::string view1 = ReadFile(f.Shot("view1.txt"));
  if (InventoryLines(view1, "HITS SUFFERED BY THIS KESTRIX UNIT").empty()) {
    FAIL() << "the main menu did not run the hits screens";
  }
  EXPECT_EQ(InventoryLines(view1, "266 126 0 \"3\"").size(), 1u) << view1;
  EXPECT_EQ(InventoryLines(view1, "310 126 0 \"2\"").size(), 1u) << view1;
  EXPECT_EQ(InventoryLines(view1, "266 136 0 \"9\"").size(), 1u) << view1;
  EXPECT_EQ(InventoryLines(view1, "310 136 0 \"5\"").size(), 1u) << view1;
  EXPECT_EQ(InventoryLines(view1, "110 156 0 \"TOTAL HITS SUFFERED:     7\"").size(), 1u) << view1;
  EXPECT_EQ(InventoryLines(view1, "174 168 0 \"SHOTS FIRED:   140\"").size(), 1u) << view1;

  EXPECT_EQ(
      InventoryLines(ReadFile(f.Shot("ask.txt")), "Press ENTER to proceed or Esc. to abort").size(),
      1u);
  const std::string view2 = ReadFile(f.Shot("view2.txt"));
  EXPECT_EQ(InventoryLines(view2, "250 106 0 \"NO HITS RECORDED\"").size(), 1u) << view2;
  EXPECT_EQ(InventoryLines(view2, "250 126 0 \"SHOTS FIRED: 0\"").size(), 1u) << view2;

  // Counters zeroed; session code, ident and everything else as they were.
  const std::string after = ReadFile(f.Path("units/red.unit"));
  ASSERT_EQ(after.size(), 256u);
  EXPECT_EQ(after.substr(0, 36), std::string(36, '\0'));
  EXPECT_EQ(after.substr(36, 2), "\x11\x11");
  EXPECT_EQ(after[38], 4);
  EXPECT_EQ(after.substr(39), before.substr(39));
}

}  // namespace
