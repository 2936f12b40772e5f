// The unit setup editor against simulated units.
#include "maintenance/setup_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "link/bus.h"
#include "setup_sim_fixture.h"
#include "surface/graphics.h"

namespace {

constexpr int kPass = 48;  // writes in one write pass

class SetupEditorTest : public SimUnitTest {
 protected:
  void SetUp() override {
    SimUnitTest::SetUp();
    NewUnit("alpha");
    // A unit that has flown: hits, shots, powerings, a session code, ident 5.
    sim::Image image = sim::FactoryImage(101);
    for (int i = 0; i < 32; ++i) image[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 3 + 1);
    sim::SetImageWord(image, 32, 1234);
    sim::SetImageWord(image, 34, 7);
    sim::SetImageWord(image, 36, 0xBEEF);
    image[38] = 5;
    SetImage("alpha", image);
    Plug("alpha");
    before_ = Image("alpha");
  }

  void RunEditor(const std::string& script) {
    Run(script, [this] { maintenance::SetUpUnit(Link()); });
  }

  bool FailurePanelShown() const {
    return surface::TextInventoryDump().find("FAILURE IN DATA WRITE TO UNIT") != std::string::npos;
  }

  sim::Image before_{};
};

TEST_F(SetupEditorTest, OkWithoutChangesWritesAndVerifiesTheWholeBlock) {
  RunEditor("key ENTER\n");
  EXPECT_EQ(port_->writes, kPass);
  EXPECT_EQ(Image("alpha"), before_);
  EXPECT_FALSE(FailurePanelShown());
  EXPECT_TRUE(session_->Tones(1000).empty());
}

TEST_F(SetupEditorTest, CancelOrEscWritesNothing) {
  for (const char* leave : {"move 530 373\ndown\nwait 30\nup\n", "key ESC\n"}) {
    RunEditor(std::string("key +\nkey DOWN\nkey +\n") + leave);
    EXPECT_EQ(port_->writes, 0) << leave;
    EXPECT_EQ(Image("alpha"), before_) << leave;
  }
}

TEST_F(SetupEditorTest, EditedValuesReachTheUnitInItsEncoding) {
  sim::Image image = before_;
  sim::SetImageWord(image, 40, static_cast<uint16_t>(-9990));
  image[42] = 101;  // -49
  image[43] = 199;  // 49
  SetImage("alpha", image);
  // Ident +, ammunition +, first servo -, second servo +.
  RunEditor("key +\nkey DOWN\nkey DOWN\nkey +\nkey DOWN\nkey -\nkey DOWN\nkey +\nkey ENTER\n");
  const sim::Image after = Image("alpha");
  EXPECT_EQ(after[38], 6);
  EXPECT_EQ(after[40], 0xF0);  // 10000 negated
  EXPECT_EQ(after[41], 0xD8);
  EXPECT_EQ(after[42], 100);  // -50 + 150
  EXPECT_EQ(after[43], 200);  // 50 + 150
  // Hits, shots, powerings and the session code go back as read; the rest is untouched.
  for (size_t a = 0; a < 38; ++a) EXPECT_EQ(after[a], image[a]) << a;
  for (size_t a = 44; a < sim::kImageSize; ++a) EXPECT_EQ(after[a], image[a]) << a;
}

TEST_F(SetupEditorTest, ValuesAreShownAsTheUnitHoldsThem) {
  sim::Image image = before_;
  image[42] = 20;  // -130, outside the limits
  image[39] = 100;
  sim::SetImageWord(image, 40, static_cast<uint16_t>(-200));
  image[38] = 40;  // above the ident's maximum
  SetImage("alpha", image);
  RunEditor("shot setup_form.png\ntext setup_form.txt\nkey ESC\n");
  const std::string inventory = surface::TextInventoryDump();
  for (const char* shown : {"\"40\"", "\"2.00 seconds\"", "\"  200 bursts\"", "\"-260 %\"",
                            "\"ADJUSTING KESTRIX UNIT SETUP\"", "\"Identification number\""}) {
    EXPECT_NE(inventory.find(shown), std::string::npos) << shown << "\n" << inventory;
  }
}

TEST_F(SetupEditorTest, OutOfLimitServoIsClampedOnlyWhenStepped) {
  sim::Image image = before_;
  image[42] = 20;  // -130
  image[43] = 20;
  SetImage("alpha", image);
  // Only the first servo is stepped: -129 is raised to -50; the second goes back as read.
  RunEditor("key UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey UP\nkey +\nkey ENTER\n");
  EXPECT_EQ(Image("alpha")[42], 100);
  EXPECT_EQ(Image("alpha")[43], 20);
}

TEST_F(SetupEditorTest, FlakyUnitVerifiesOnTheSecondPass) {
  // 20 writes since power-up: the 60th write of the unit is the 40th of the first pass (address
  // 39, the burst length, which the edit changes); the second pass loses none.
  SetFault("alpha", "flaky-writes=60");
  Run("key DOWN\nkey +\nkey ENTER\n", [this] {
    for (int i = 0; i < 20; ++i) Link().WriteMemoryByte(60, 0xFF);
    maintenance::SetUpUnit(Link());
  });
  EXPECT_EQ(port_->writes, 20 + 2 * kPass);
  EXPECT_FALSE(FailurePanelShown());
  EXPECT_TRUE(session_->Tones(1000).empty());
  EXPECT_EQ(Image("alpha")[39], before_[39] + 2);
}

TEST_F(SetupEditorTest, StuckUnitGetsFourPassesThenTheFailurePanel) {
  SetFault("alpha", "stuck-writes");
  RunEditor("key +\nkey ENTER\nshot setup_failure.png\ntext setup_failure.txt\nkey ESC\n");
  EXPECT_EQ(port_->writes, 4 * kPass);
  const auto tones = session_->Backend().tones;
  // After the last step's click: 1000 Hz for 600 ms, then silence.
  ASSERT_GE(tones.size(), 2u);
  const ToneEvent& on = tones[tones.size() - 2];
  const ToneEvent& off = tones.back();
  EXPECT_EQ(on.hz, 1000);
  EXPECT_EQ(off.hz, 0);
  EXPECT_EQ(off.delayed_ms - on.delayed_ms, 600u);
  const std::string inventory = surface::TextInventoryDump();
  EXPECT_NE(inventory.find("\"Data write aborted\""), std::string::npos) << inventory;
  EXPECT_EQ(Image("alpha")[38], before_[38]);
}

TEST_F(SetupEditorTest, FailurePromptWaitsForEnterOrEsc) {
  SetFault("alpha", "stuck-writes");
  // Letters and cursor keys are ignored; ENTER starts four more passes.
  RunEditor("key +\nkey ENTER\nkey x\nkey UP\nkey SPACE\nkey ENTER\ntext retry.txt\nkey ESC\n");
  EXPECT_EQ(port_->writes, 8 * kPass);
  EXPECT_EQ(session_->Tones(1000).size(), 2u);
}

TEST_F(SetupEditorTest, RetryWritesToTheUnitPluggedInMeanwhile) {
  SetFault("alpha", "stuck-writes");
  NewUnit("beta", 202);
  // While the failure panel shows, a working unit is plugged in; ENTER writes it and verifies.
  RunEditor("key +\nkey ENTER\nplug beta\nkey ENTER\n");
  EXPECT_EQ(port_->writes, 5 * kPass);
  const sim::Image beta = Image("beta");
  EXPECT_EQ(beta[38], before_[38] + 1);
  for (size_t a = 0; a < 38; ++a) EXPECT_EQ(beta[a], before_[a]) << a;
  EXPECT_EQ(sim::ImageWord(beta, 122), 202);  // its own unit number
  EXPECT_NE(surface::TextInventoryDump().find("\"Retrying data write\""), std::string::npos);
}

}  // namespace
