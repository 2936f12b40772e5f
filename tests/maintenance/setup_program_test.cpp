// The unit setup editor and the factory restore in the whole program, on simulated units.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::ReadFile;

std::string Downs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key DOWN\n";
  return s;
}

// Main-menu choice n from choice `from`, and Quit (12) from choice n.
std::string Choose(int n, int from = 1) {
  // Choose(7) gives six DOWNs and ENTER. Choose(12, 7) gives five, which counts on the menu still
  // standing on choice 7 when the screen returns. With n below from the loop adds no DOWN, and
  // ENTER would take the current item.
  return Downs(n - from) + "key ENTER\n";
}

// The screen's first input wait was captured in the inventory file: the main menu ran it.
bool ScreenRan(const ContestFolder& folder, const std::string& inventory,
               const std::string& title) {
  return !kstx_test::InventoryLines(ReadFile(folder.Shot(inventory)), title).empty();
}

// The unit holds ammunition as a negated word, low byte first: 0xD8FA is -9990. Two DOWNs reach
// the field, one + makes 10000, and the unit must then hold 0xD8F0, which is -10000.
TEST(SetupProgram, AmmunitionReachesTheUnitNegated) {
  ContestFolder folder;
  ASSERT_EQ(folder.Sim("new alpha --number=5").exit_code, 0);
  ASSERT_EQ(folder.Sim("set alpha 40 0xFA 0xD8").exit_code, 0);  // 9990 bursts
  ASSERT_EQ(folder.Sim("plug alpha").exit_code, 0);
  const auto r =
      folder.Kstx(Choose(7) + "text form.txt\nkey DOWN\nkey DOWN\nkey +\nshot setup.png\n" +
                  "key ENTER\n" + Choose(12, 7));
  // Checked before the exit code, so that a menu which never opened the screen is reported as that
  // and not as a wrong byte further down.
  if (!ScreenRan(folder, "form.txt", "ADJUSTING KESTRIX UNIT SETUP")) {
    FAIL() << "the main menu did not run the setup editor";
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string unit = ReadFile(folder.Path("units/alpha.unit"));
  ASSERT_EQ(unit.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(unit[40]), 0xF0);
  EXPECT_EQ(static_cast<uint8_t>(unit[41]), 0xD8);
}

TEST(SetupProgram, StuckUnitEndsWithTheFailureToneInTheSoundLog) {
  ContestFolder folder;
  ASSERT_EQ(folder.Sim("new alpha").exit_code, 0);
  ASSERT_EQ(folder.Sim("plug alpha").exit_code, 0);
  ASSERT_EQ(folder.Sim("fault alpha stuck-writes").exit_code, 0);
  const std::string before = ReadFile(folder.Path("units/alpha.unit"));
  // The + matters: the unit takes no writes, so only a changed value can differ when it is read
  // back and bring up the failure panel. ESC then leaves the panel.
  const auto r = folder.Kstx(
      Choose(7) + "text form.txt\nkey +\nkey ENTER\ntext failure.txt\nkey ESC\n" + Choose(12, 7),
      "--sound-log=sound.log");
  if (!ScreenRan(folder, "form.txt", "ADJUSTING KESTRIX UNIT SETUP")) {
    FAIL() << "the main menu did not run the setup editor";
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(folder.Path("units/alpha.unit")), before);
  EXPECT_EQ(kstx_test::InventoryLines(ReadFile(folder.Shot("failure.txt")),
                                      "FAILURE IN DATA WRITE TO UNIT. Check connection to gyro")
                .size(),
            1u);
  // The 1000 Hz tone of the failure panel lasts 600 ms.
  std::istringstream log(ReadFile(folder.Path("sound.log")));
  // The tone lasts until the next log line, whatever its frequency. Lines "1000 1000" and "1600 0"
  // set tone_at to 1000 and then tone_ms to 600. Measuring before noting a new start keeps a tone
  // from timing itself, and tone_ms stays -1 if no tone was logged.
  long ms = 0, hz = 0, tone_at = -1, tone_ms = -1;
  while (log >> ms >> hz) {
    if (tone_at >= 0 && tone_ms < 0) tone_ms = ms - tone_at;
    if (hz == 1000) tone_at = ms;
  }
  EXPECT_EQ(tone_ms, 600);
}

TEST(FactoryProgram, DamagedUnitIsRestored) {
  ContestFolder folder;
  ASSERT_EQ(folder.Sim("new alpha --number=9").exit_code, 0);
  // Puts 0x34 and 0x12 at 36 and 37 and ident 7 at 38, all different from the restored values 0, 0
  // and 1 expected below, so the restore must really write them.
  ASSERT_EQ(folder.Sim("set alpha 36 0x34 0x12 7").exit_code, 0);  // session code, ident 7
  ASSERT_EQ(folder.Sim("set alpha 126 0 0").exit_code, 0);         // a damaged check word
  ASSERT_EQ(folder.Sim("plug alpha").exit_code, 0);
  const auto r = folder.Kstx(
      Choose(11) + "text prompt.txt\nshot factory.png\nkey ENTER\nkey ESC\n" + Choose(12, 11));
  if (!ScreenRan(folder, "prompt.txt", "RESTORE KESTRIX UNIT TO FACTORY DEFAULT SETTINGS")) {
    FAIL() << "the main menu did not run the factory restore";
  }
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string unit = ReadFile(folder.Path("units/alpha.unit"));
  ASSERT_EQ(unit.size(), 256u);
  EXPECT_EQ(static_cast<uint8_t>(unit[126]), 0xE6);
  EXPECT_EQ(static_cast<uint8_t>(unit[127]), 0x64);
  EXPECT_EQ(unit[38], 1);
  EXPECT_EQ(unit[36], 0);
  EXPECT_EQ(unit[37], 0);
  // The burst length at 39 and the byte at 44 must come from the default rules file, from its
  // bytes 0 and 7.
  const std::string def = ReadFile(folder.Path("DefRules.dat"));
  EXPECT_EQ(unit[39], def[0]);
  EXPECT_EQ(unit[44], def[7]);
}

}  // namespace
