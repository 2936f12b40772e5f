// The contest rules editor on the headless back end, in a folder of its own with a "Rules.dat".
#include "maintenance/rules_editor.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "records/settings.h"
#include "screen/field_form.h"
#include "screen/field_form_harness.h"
#include "surface/graphics.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

// Burst 100 (2.00 s), ammunition 200, servos -50 and 25, 3 wags, holds 25 and 50, normal 75.
const std::string kRules = Bytes({100, 200, 0, 0xCE, 0xFF, 25, 0, 3, 25, 50, 75});

class RulesEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "kstx-rules-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
    Write("Rules.dat", kRules);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the editor on the script; the shots go to the test's output folder.
  void Run(const std::string& script) {
    HeadlessSession session(script, ShotsDir());
    try {
      maintenance::EditContestRules();
    } catch (const backends::ScriptExhausted&) {
      ADD_FAILURE() << "the editor did not end on:\n" << script;
    }
  }

  static std::string ShotsDir() { return ::testing::TempDir(); }

  std::filesystem::path old_, dir_;
};

constexpr const char* kClickOk = "move 530 405\ndown\nwait 30\nup\n";
constexpr const char* kClickCancel = "move 530 373\ndown\nwait 30\nup\n";

TEST_F(RulesEditorTest, ShowsTheSavedRulesScaledWithTheirUnits) {
  records::CurrentRules =
      records::RulesRecord{};  // the editor starts from the file, not from memory
  Run("shot rules_form.png\nkey ESC\n");
  const std::string inventory = surface::TextInventoryDump();
  for (const char* shown :
       {"\"2.00 seconds\"", "\"  200 bursts\"", "\"-100 %\"", "\"  50 %\"", "\" 3\"",
        "\" 0.50 seconds\"", "\" 1.00 seconds\"", "\" 1.50 seconds\"",
        "\"SETUP ZOL RULES FOR THIS COMBAT SESSION\"", "\"Normal control between wags for\""}) {
    EXPECT_NE(inventory.find(shown), std::string::npos) << shown << "\n" << inventory;
  }
  EXPECT_EQ(records::EncodeRules(records::CurrentRules)[0], 100);
}

TEST_F(RulesEditorTest, PlusOnTheFirstFieldThenOkChangesOnlyByteZero) {
  Run(std::string("key +\n") + kClickOk);
  std::string want = kRules;
  want[0] = static_cast<char>(102);
  EXPECT_EQ(Read("Rules.dat"), want);
  EXPECT_EQ(records::CurrentRules.BurstLength, 102);
}

TEST_F(RulesEditorTest, CancelOrEscLeavesTheFileByteForByte) {
  // Two records: any save would leave one.
  const std::string two = kRules + Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  for (const std::string& leave : {std::string(kClickCancel), std::string("key ESC\n")}) {
    Write("Rules.dat", two);
    Run("key +\nkey DOWN\nkey -\nkey DOWN\nkey +\n" + leave);
    EXPECT_EQ(Read("Rules.dat"), two) << leave;
    EXPECT_EQ(records::EncodeRules(records::CurrentRules),
              EncodeRules(records::DecodeRules(reinterpret_cast<const uint8_t*>(kRules.data()))));
  }
}

TEST_F(RulesEditorTest, OkWithoutChangesRewritesTheSameRecord) {
  Write("Rules.dat", kRules + kRules);
  Run("key ENTER\n");
  EXPECT_EQ(Read("Rules.dat"), kRules);
}

TEST_F(RulesEditorTest, StepsWithinTheLimits) {
  // + on the servo at 50 stays at 50; - on the ammunition at 10 stays at 10; the wags step to 4.
  Write("Rules.dat", Bytes({2, 10, 0, 50, 0, 50, 0, 3, 1, 250, 1}));
  Run("key -\nkey DOWN\nkey -\nkey DOWN\nkey +\nkey DOWN\nkey +\nkey DOWN\nkey +\nkey UP\nkey UP"
      "\nkey UP\nkey UP\nkey UP\nkey UP\nkey +\nkey ENTER\n");
  // The last UPs wrap from field 1 to 8 and 7: the second hold time goes up, but stays at 250.
  EXPECT_EQ(Read("Rules.dat"), Bytes({2, 10, 0, 50, 0, 50, 0, 4, 1, 250, 1}));
}

TEST_F(RulesEditorTest, ValuesOutsideTheLimitsStayUntilStepped) {
  // Burst 1 and ammunition 20000 are outside the form's limits.
  Write("Rules.dat", Bytes({1, 0x20, 0x4E, 0, 0, 0, 0, 0, 1, 1, 1}));
  Run("key ENTER\n");
  EXPECT_EQ(Read("Rules.dat"), Bytes({1, 0x20, 0x4E, 0, 0, 0, 0, 0, 1, 1, 1}));
  Run("text rules.txt\nkey -\nkey DOWN\nkey +\nkey ENTER\n");
  // 1 - 2 is taken as 0 and raised to the minimum 2; 20000 + 10 is brought down to 10000.
  EXPECT_EQ(Read("Rules.dat"), Bytes({2, 0x10, 0x27, 0, 0, 0, 0, 0, 1, 1, 1}));
}

}  // namespace
