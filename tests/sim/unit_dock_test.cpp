// The script commands plug, unplug and fly through a test rig on a real port (--unit-dock): the
// rig's files stand in for the kstx_unit module's debugfs files, which do the powering up
// themselves.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "link/link_support.h"
#include "sim/script_hooks.h"

namespace {

using link_test::ScratchUnits;

class UnitDock : public ::testing::Test {
 protected:
  void SetUp() override {
    rig_ = units_.Dir() + "/rig";
    std::filesystem::create_directory(rig_);
    for (const char* f : {"image", "power", "plugged"}) Put(f, "");
    units_.NewUnit("A", 1);
    units_.NewUnit("B", 2);
    hooks_ = sim::DockScriptHooks(units_.Dir(), rig_);
  }
  void Put(const std::string& file, const std::string& bytes) const {
    std::ofstream(rig_ + "/" + file, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Rig(const std::string& file) const {
    std::ifstream in(rig_ + "/" + file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string Bytes(const sim::Image& image) const {
    return std::string(image.begin(), image.end());
  }

  ScratchUnits units_;
  std::string rig_;
  platform::ScriptHooks hooks_;
};

TEST_F(UnitDock, PlugUnplugAndFlyKeepTheUnitsFolderTheRecordOfEveryUnit) {
  const sim::Image a = units_.Image("A");
  hooks_.plug("A");
  // A's image as the folder has it, powered up by the rig's firmware, not by kstx.
  EXPECT_EQ(Rig("image"), Bytes(a));
  EXPECT_EQ(Rig("power"), "1\n");
  EXPECT_EQ(Rig("plugged"), "1\n");
  EXPECT_EQ(units_.Folder().PluggedName(), "A");
  EXPECT_EQ(units_.Image("A"), a);

  // What the program wrote into the unit on the connector goes back into A's file when B is
  // plugged in.
  sim::Image written = a;
  written[38] = 7;
  Put("image", Bytes(written));
  Put("power", "");
  hooks_.plug("B");
  EXPECT_EQ(units_.Image("A"), written);
  EXPECT_EQ(Rig("image"), Bytes(units_.Image("B")));
  EXPECT_EQ(Rig("power"), "1\n");
  EXPECT_EQ(units_.Folder().PluggedName(), "B");

  // fly: the round is flown in the folder (it powers every registered unit up itself) and the
  // flown image is put back on the connector without another powering.
  sim::Image b = units_.Image("B");
  b[40] = 0x9C;  // what the program wrote into B before the round
  Put("image", Bytes(b));
  Put("power", "");
  hooks_.fly(5);
  const sim::Image flown = units_.Image("B");
  EXPECT_EQ(sim::ImageWord(flown, 34), sim::ImageWord(b, 34) + 1) << "B flew the round";
  EXPECT_EQ(flown[40], 0x9C);
  EXPECT_EQ(Rig("image"), Bytes(flown));
  EXPECT_EQ(Rig("power"), "");

  sim::Image last = flown;
  last[0] = 0;
  Put("image", Bytes(last));
  hooks_.unplug();
  EXPECT_EQ(units_.Image("B"), last);
  EXPECT_EQ(Rig("plugged"), "0\n");
  EXPECT_EQ(units_.Folder().PluggedName(), "");
}

TEST_F(UnitDock, AnUnknownUnitLeavesTheConnectorAsItWas) {
  hooks_.plug("A");
  Put("power", "");
  hooks_.plug("Z");
  EXPECT_EQ(Rig("power"), "");
  EXPECT_EQ(Rig("image"), Bytes(units_.Image("A")));
}

}  // namespace
