// Restoring simulated units to their factory state.
#include "maintenance/factory_restore.h"

#include <gtest/gtest.h>

#include <string>

#include "backends/png_writer.h"
#include "link/unit.h"
#include "records/settings.h"
#include "setup_sim_fixture.h"
#include "surface/graphics.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

class FactoryRestoreTest : public SimUnitTest {
 protected:
  void SetUp() override {
    SimUnitTest::SetUp();
    // Saved rules and factory rules that differ in every field.
    std::ofstream("Rules.dat", std::ios::binary | std::ios::trunc)
        << Bytes({100, 200, 0, 0xCE, 0xFF, 25, 0, 3, 25, 50, 75});
    std::ofstream("DefRules.dat", std::ios::binary | std::ios::trunc)
        << Bytes({60, 0xF4, 0x01, 0xF6, 0xFF, 10, 0, 5, 20, 30, 40});  // ammunition 500
    NewUnit("alpha", 4711);
    // A unit from an old contest, with a pilot name and a damaged check word.
    sim::Image image = Image("alpha");
    for (int i = 0; i < 32; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    sim::SetImageWord(image, 32, 321);
    sim::SetImageWord(image, 34, 9);
    sim::SetImageWord(image, 36, 0x1357);
    image[38] = 17;
    image[55] = 170;
    image[56] = 5;
    for (int i = 0; i < 5; ++i)
      image[static_cast<size_t>(57 + i)] = static_cast<uint8_t>("ALICE"[i]);
    sim::SetImageWord(image, 126, 0x1234);
    SetImage("alpha", image);
    Plug("alpha");
    before_ = Image("alpha");
  }

  void RunRestore(const std::string& script) {
    Run(script, [this] { maintenance::RestoreFactoryDefaults(Link()); });
  }

  // What the restore must leave in a unit, compared with what it held before.
  void ExpectRestored(const sim::Image& after, const sim::Image& before) {
    EXPECT_EQ(sim::ImageWord(after, 126), records::kCheckWordValue);
    EXPECT_EQ(sim::ImageWord(after, 124), 1);
    EXPECT_EQ(after[38], 1);
    for (size_t a = 0; a < 38; ++a) EXPECT_EQ(after[a], 0) << a;  // hits, counters, session code
    const std::string rules = Bytes({60, 0x0C, 0xFE, 140, 160, 5, 20, 30, 40});  // -500, -10, 5
    for (size_t a = 39; a < 48; ++a) {
      EXPECT_EQ(after[a], static_cast<uint8_t>(rules[a - 39])) << a;
    }
    // Name, marker, unit number and everything else past the rules block as it was (but the
    // response word, which the unit's firmware sets when it is powered up).
    for (size_t a = 48; a < 124; ++a) {
      if (a != 120 && a != 121) {
        EXPECT_EQ(after[a], before[a]) << a;
      }
    }
  }

  sim::Image before_{};
};

TEST_F(FactoryRestoreTest, DamagedUnitPassesAndIsRestored) {
  // The green panel shows until the prompt is drawn again: look at it during the frame's pause.
  std::string panel;
  Run("shot factory_prompt.png\nkey ENTER\nkey ESC\n", [&] {
    session_->Backend().on_delay = [&](int ms) {
      if (ms == 200 && port_->writes > 0 && panel.empty()) {
        panel = surface::TextInventoryDump();
        std::string error;
        backends::WritePng(::testing::TempDir() + "/factory_done.png", &error);
      }
    };
    maintenance::RestoreFactoryDefaults(Link());
  });
  for (const char* line : {"\"CHECK WORD OK\"", "\"Loading default rules (Defrules.dat)\"",
                           "\"Setting ident to 1\"", "\"Clearing data area\"", "\"DONE\""}) {
    EXPECT_NE(panel.find(line), std::string::npos) << line << "\n" << panel;
  }
  EXPECT_NE(panel.find("304 246 15 \"DONE\""), std::string::npos) << panel;  // centred on 320, 250
  ExpectRestored(Image("alpha"), before_);
  // 2 word writes, 9 rules bytes, the ident and 38 cleared bytes.
  EXPECT_EQ(port_->writes, 2 + 9 + 1 + 38);
  // No error report: the marks were written before the check.
  EXPECT_TRUE(session_->Tones(500).empty());
}

TEST_F(FactoryRestoreTest, LeavingReloadsTheSavedRules) {
  RunRestore("key ENTER\nkey ESC\n");
  EXPECT_EQ(records::EncodeRules(records::CurrentRules)[0], 100);
  EXPECT_EQ(ReadFile("Rules.dat"), Bytes({100, 200, 0, 0xCE, 0xFF, 25, 0, 3, 25, 50, 75}));
  EXPECT_EQ(ReadFile("DefRules.dat"), Bytes({60, 0xF4, 0x01, 0xF6, 0xFF, 10, 0, 5, 20, 30, 40}));
}

TEST_F(FactoryRestoreTest, OtherKeysAtThePromptDoNothing) {
  RunRestore("key x\nkey UP\nkey SPACE\nkey F1\nkey ESC\n");
  EXPECT_EQ(port_->writes, 0);
  EXPECT_EQ(Image("alpha"), before_);
}

TEST_F(FactoryRestoreTest, OneUnitAfterAnother) {
  NewUnit("beta", 4712);
  sim::Image beta = Image("beta");
  beta[38] = 9;
  sim::SetImageWord(beta, 36, 77);
  SetImage("beta", beta);
  RunRestore("key ENTER\nplug beta\nkey ENTER\nkey ESC\n");
  ExpectRestored(Image("alpha"), before_);
  ExpectRestored(Image("beta"), beta);
  EXPECT_EQ(port_->writes, 2 * (2 + 9 + 1 + 38));
}

TEST_F(FactoryRestoreTest, AbortedCheckWritesOnlyTheMarksAndReturnsToThePrompt) {
  // A unit whose type number never reads right fails the check even after the marks.
  SetFault("alpha", "wrong-type=3");
  RunRestore("key ENTER\nkey ESC\ntext factory_abort.txt\nkey ESC\n");
  EXPECT_EQ(port_->writes, 2);
  const sim::Image after = Image("alpha");
  EXPECT_EQ(sim::ImageWord(after, 126), records::kCheckWordValue);
  for (size_t a = 0; a < 124; ++a) EXPECT_EQ(after[a], before_[a]) << a;
  const std::string inventory = ReadFile(::testing::TempDir() + "/factory_abort.txt");
  EXPECT_NE(inventory.find("\"CONNECT KESTRIX UNIT AND PRESS ENTER\""), std::string::npos)
      << inventory;
  EXPECT_EQ(records::EncodeRules(records::CurrentRules)[0], 100);
}

}  // namespace
