// The contest rules editor in the whole program: main-menu choice 5, on the delivered files.
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::ReadFile;

// From the main menu's first item to "Change contest rules", and from there to "Quit".
const std::string kToRules = "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n";
const std::string kToQuit =
    "key DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n";

TEST(RulesProgram, PlusOnTheBurstThenOkChangesByteZeroByTwo) {
  ContestFolder folder;
  const std::string before = ReadFile(folder.Path("Rules.dat"));
  ASSERT_EQ(before.size(), 11u);
  const auto r = folder.Kstx(kToRules + "shot rules.png\nkey +\nmove 530 405\ndown\nwait 30\nup\n" +
                             "text after.txt\n" + kToQuit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string want = before;
  want[0] = static_cast<char>(static_cast<uint8_t>(before[0]) + 2);
  EXPECT_EQ(ReadFile(folder.Path("Rules.dat")), want);
  EXPECT_TRUE(kstx_test::Exists(folder.Shot("rules.png")));
  // Back in the main menu afterwards.
  EXPECT_FALSE(
      kstx_test::InventoryLines(ReadFile(folder.Shot("after.txt")), "KESTRIX MAIN MENU").empty());
}

TEST(RulesProgram, CancelLeavesRulesDatByteForByte) {
  ContestFolder folder;
  const std::string before = ReadFile(folder.Path("Rules.dat"));
  const auto r =
      folder.Kstx(kToRules + "key +\nkey DOWN\nkey +\nmove 530 373\ndown\nwait 30\nup\n" + kToQuit);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(folder.Path("Rules.dat")), before);
}

}  // namespace
