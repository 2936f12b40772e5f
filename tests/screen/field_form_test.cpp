// The field form run on the headless back end with scripted keys and mouse.
#include "screen/field_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "field_form_harness.h"
#include "surface/graphics.h"

namespace {

screen::FormField ByteField(uint8_t* v, int16_t row, float step = 1, float min = 0,
                            float max = 250) {
  screen::FormField f;
  f.Label = "Field on row " + std::to_string(row);
  f.Kind = screen::ByteKind;
  f.ByteValue = v;
  f.Step = step;
  f.Minimum = min;
  f.Maximum = max;
  f.Scale = 1;
  f.Column = 54;
  f.Row = row;
  f.Width = 3;
  return f;
}

// Pixel positions on a field and on the buttons.
int PlusX(const screen::FormField& f) {
  return (f.Column + 1) * 8 + 4;
}
int PlusY(const screen::FormField& f) {
  return f.Row * 8 + 3;
}
int MinusY(const screen::FormField& f) {
  return f.Row * 8 + 11;
}
constexpr int kOkX = 65 * 8 + 10, kOkY = 50 * 8 + 5;
constexpr int kCancelX = 65 * 8 + 10, kCancelY = 46 * 8 + 5;

// A short press: the button stays down for 30 ms of virtual time, as a real click does.
std::string ClickAt(int x, int y, const char* button = "left") {
  return "move " + std::to_string(x) + " " + std::to_string(y) + "\ndown " + button +
         "\nwait 30\nup\n";
}

// A three-field form on rows 16, 19 and 22 with the buttons where the editors put them.
class FieldFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_.Title = "TEST FORM";
    form_.FieldCount = 3;
    form_.OkColumn = 65;
    form_.OkRow = 50;
    form_.CancelColumn = 65;
    form_.CancelRow = 46;
    form_.Fields[1] = ByteField(&a_, 16);
    form_.Fields[2] = ByteField(&b_, 19);
    form_.Fields[3] = ByteField(&c_, 22);
  }

  // Runs the form on the script; the script must end the dialog.
  void Run(const std::string& script) {
    HeadlessSession session(script);
    ok_ = false;
    changed_ = false;
    try {
      screen::RunFieldForm(form_, ok_, changed_);
    } catch (const backends::ScriptExhausted&) {
      ADD_FAILURE() << "the form did not end on:\n" << script;
    }
  }

  std::string Click(int field, bool plus, const char* button = "left") {
    const screen::FormField& f = form_.Fields[static_cast<size_t>(field)];
    return ClickAt(PlusX(f), plus ? PlusY(f) : MinusY(f), button);
  }

  screen::FieldFormRecord form_;
  uint8_t a_ = 100, b_ = 100, c_ = 100;
  bool ok_ = false, changed_ = false;
};

TEST_F(FieldFormTest, HighlightWrapsBothWaysAndMovesWithHAndP) {
  const struct {
    const char* keys;  // one key a line, before "+" and ENTER
    int a, b, c;       // expected values
  } cases[] = {
      {"", 101, 100, 100},
      {"key UP\n", 100, 100, 101},                        // from field 1 to the last
      {"key DOWN\nkey DOWN\nkey DOWN\n", 101, 100, 100},  // from the last back to 1
      {"key UP\nkey UP\nkey UP\n", 101, 100, 100},
      {"key h\n", 100, 100, 101},
      {"key H\n", 100, 100, 101},
      {"key p\n", 100, 101, 100},
      {"key P\nkey P\nkey P\n", 101, 100, 100},
      {"key DOWN\nkey x\nkey LEFT\n", 100, 101, 100},  // other keys do nothing
  };
  for (const auto& c : cases) {
    a_ = b_ = c_ = 100;
    Run(std::string(c.keys) + "key +\nkey ENTER\n");
    EXPECT_EQ(a_, c.a) << c.keys;
    EXPECT_EQ(b_, c.b) << c.keys;
    EXPECT_EQ(c_, c.c) << c.keys;
    EXPECT_TRUE(ok_);
  }
}

TEST_F(FieldFormTest, KeysTypedAheadAreDiscarded) {
  Run("burst +++\nkey ENTER\n");
  EXPECT_EQ(a_, 101);
  // A cursor key's scan code is not typed ahead: it survives the discard after its zero.
  Run("burst +\nkey DOWN\nkey +\nkey ENTER\n");
  EXPECT_EQ(b_, 101);
}

TEST_F(FieldFormTest, SelectedValueBoxIsRedAndTheOthersBlue) {
  Run("key UP\nkey ENTER\n");
  auto box_colour = [](const screen::FormField& f) {
    // Inside the value box, left of its text.
    return surface::Framebuffer()[static_cast<size_t>((f.Row * 8 + 2) * surface::kWidth +
                                                      f.Column * 8 + 4)];
  };
  EXPECT_EQ(box_colour(form_.Fields[3]), 4);
  EXPECT_EQ(box_colour(form_.Fields[1]), 1);
  EXPECT_EQ(box_colour(form_.Fields[2]), 1);
}

TEST_F(FieldFormTest, AcceptAndCancelFlags) {
  const struct {
    std::string script;
    bool ok, changed;
    int a;
  } cases[] = {
      {"key ENTER\n", true, false, 100},
      {"key +\nkey -\nkey ENTER\n", true, true, 100},  // stepped, although nothing changed
      {"key +\nkey +\nkey ESC\n", false, false, 102},  // the steps stay in the variable
      {ClickAt(kOkX, kOkY), true, false, 100},
      {"key +\n" + ClickAt(kCancelX, kCancelY), false, false, 101},
      // Only the left button works the buttons.
      {ClickAt(kOkX, kOkY, "right") + "key ESC\n", false, false, 100},
      {ClickAt(kCancelX, kCancelY, "right") + "key ENTER\n", true, false, 100},
  };
  for (const auto& c : cases) {
    a_ = 100;
    Run(c.script);
    EXPECT_EQ(ok_, c.ok) << c.script;
    EXPECT_EQ(changed_, c.changed) << c.script;
    EXPECT_EQ(a_, c.a) << c.script;
  }
}

TEST_F(FieldFormTest, StepAtTheLimitStillCountsAsChange) {
  a_ = 250;
  Run("key +\nkey ENTER\n");
  EXPECT_EQ(a_, 250);
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(changed_);
}

TEST_F(FieldFormTest, OkWinsOverCancelInOnePass) {
  form_.CancelColumn = form_.OkColumn;
  form_.CancelRow = form_.OkRow;
  Run(ClickAt(kOkX, kOkY));
  EXPECT_TRUE(ok_);
}

TEST_F(FieldFormTest, MouseOnAdjustButtonsAndCaptions) {
  const screen::FormField& f3 = form_.Fields[3];
  const std::string caption3_top = ClickAt(200, f3.Row * 8 + 1);
  const std::string caption3_bottom = ClickAt(300, f3.Row * 8 + 14);
  const std::string value_box3 = ClickAt(f3.Column * 8 - 8, f3.Row * 8 + 4);
  const struct {
    std::string script;
    int a, b, c;
  } cases[] = {
      {Click(2, true), 100, 101, 100},
      {Click(3, false), 100, 100, 99},
      {Click(1, true, "right"), 101, 100, 100},  // the right button steps too
      {Click(2, false, "right"), 100, 99, 100},
      // Clicking a field selects it: the next + goes to it.
      {Click(2, true) + "key +\n", 100, 102, 100},
      {caption3_top + "key +\n", 100, 100, 101},
      {caption3_bottom + "key +\n", 100, 100, 101},
      {value_box3 + "key -\n", 100, 100, 99},
      {caption3_top, 100, 100, 100},  // selecting alone changes nothing
  };
  for (const auto& c : cases) {
    a_ = b_ = c_ = 100;
    Run(c.script + "key ENTER\n");
    EXPECT_EQ(a_, c.a) << c.script;
    EXPECT_EQ(b_, c.b) << c.script;
    EXPECT_EQ(c_, c.c) << c.script;
  }
}

TEST_F(FieldFormTest, CaptionClickGivesChangedFalse) {
  Run(ClickAt(200, 19 * 8 + 3) + "key ENTER\n");
  EXPECT_TRUE(ok_);
  EXPECT_FALSE(changed_);
}

// Step times in the program's own delays: a step's tone starts 30 ms into its 50 ms flash, and a
// pass adds its fixed 20 ms wait, so consecutive tones lie 70 ms plus the pass's pause apart.
std::vector<int64_t> PausesBetweenSteps(const std::vector<ToneEvent>& tones) {
  std::vector<int64_t> pauses;
  for (size_t i = 1; i < tones.size(); ++i) {
    pauses.push_back(static_cast<int64_t>(tones[i].delayed_ms - tones[i - 1].delayed_ms) - 70);
  }
  return pauses;
}

TEST_F(FieldFormTest, HeldButtonRepeatsAfterShrinkingPauses) {
  a_ = 0;
  const screen::FormField& f = form_.Fields[1];
  HeadlessSession session("move " + std::to_string(PlusX(f)) + " " + std::to_string(PlusY(f)) +
                          "\ndown\nwait 1500\nup\nkey ENTER\n");
  screen::RunFieldForm(form_, ok_, changed_);
  const auto steps = session.Tones(3000);
  ASSERT_GE(steps.size(), 8u);
  EXPECT_EQ(a_, steps.size());
  const std::vector<int64_t> pauses = PausesBetweenSteps(steps);
  const std::vector<int64_t> want = {160, 60, 40, 0, 0, 0};
  EXPECT_EQ(std::vector<int64_t>(pauses.begin(), pauses.begin() + 6), want);
  for (size_t i = 6; i < pauses.size(); ++i) EXPECT_EQ(pauses[i], 0) << i;
  // On the virtual clock the same: each pause shorter than the one before, then steady.
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < steps.size(); ++i)
    gaps.push_back(steps[i].clock_ms - steps[i - 1].clock_ms);
  EXPECT_GT(gaps[0], gaps[1]);
  EXPECT_GT(gaps[1], gaps[2]);
  EXPECT_GT(gaps[2], gaps[3]);
  EXPECT_EQ(gaps[3], gaps[4]);
  EXPECT_GE(gaps[0], 230u);
  EXPECT_TRUE(ok_);
  EXPECT_TRUE(changed_);
}

TEST_F(FieldFormTest, ReleaseEndsThePauseWithoutAnotherStep) {
  a_ = 0;
  const screen::FormField& f = form_.Fields[1];
  HeadlessSession session("move " + std::to_string(PlusX(f)) + " " + std::to_string(PlusY(f)) +
                          "\ndown\nwait 100\nup\nkey ENTER\n");
  screen::RunFieldForm(form_, ok_, changed_);
  EXPECT_EQ(a_, 1);
  EXPECT_EQ(session.Tones(3000).size(), 1u);
}

TEST_F(FieldFormTest, ReleaseResetsTheRepeatFactor) {
  a_ = 0;
  const screen::FormField& f = form_.Fields[1];
  const std::string hold = "down\nwait 400\nup\nwait 1000\n";
  HeadlessSession session("move " + std::to_string(PlusX(f)) + " " + std::to_string(PlusY(f)) +
                          "\n" + hold + hold + "key ENTER\n");
  screen::RunFieldForm(form_, ok_, changed_);
  const auto steps = session.Tones(3000);
  const std::vector<int64_t> pauses = PausesBetweenSteps(steps);
  // Each hold begins with a step at once and then the 160 ms pause; the holds lie a second
  // apart.
  std::vector<size_t> hold_starts = {0};
  for (size_t i = 0; i < pauses.size(); ++i) {
    if (pauses[i] > 160) hold_starts.push_back(i + 1);
  }
  ASSERT_EQ(hold_starts.size(), 2u);
  EXPECT_EQ(pauses[0], 160);
  EXPECT_EQ(pauses[hold_starts[1]], 160);
  EXPECT_EQ(a_, steps.size());
}

TEST_F(FieldFormTest, DownArrowRepeatsLikeTheUpArrow) {
  const screen::FormField& f = form_.Fields[2];
  HeadlessSession session("move " + std::to_string(PlusX(f)) + " " + std::to_string(MinusY(f)) +
                          "\ndown right\nwait 800\nup\nkey ENTER\n");
  screen::RunFieldForm(form_, ok_, changed_);
  const auto steps = session.Tones(2500);
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(b_, 100 - static_cast<int>(steps.size()));
  const std::vector<int64_t> pauses = PausesBetweenSteps(steps);
  EXPECT_EQ(std::vector<int64_t>(pauses.begin(), pauses.begin() + 4),
            (std::vector<int64_t>{160, 60, 40, 0}));
}

TEST_F(FieldFormTest, ScreenShot) {
  uint8_t choice = 1;
  float real = 2.5f;
  int16_t integer = -130;
  screen::FormField& f1 = form_.Fields[1];
  f1.Label = "Byte shown in seconds";
  f1.UnitText = " seconds";
  f1.Scale = 0.02f;
  f1.Width = 5;
  f1.Decimals = 2;
  screen::FormField& f2 = form_.Fields[2];
  f2.Label = "Two choices";
  f2.Kind = screen::ChoiceKind;
  f2.ChoiceValue = &choice;
  f2.TrueText = "ON";
  f2.FalseText = "OFF";
  f2.Width = 3;
  screen::FormField& f3 = form_.Fields[3];
  f3.Label = "Integer shown doubled";
  f3.Kind = screen::IntegerKind;
  f3.IntValue = &integer;
  f3.UnitText = " %";
  f3.Scale = 2;
  f3.Width = 4;
  form_.FieldCount = 4;
  screen::FormField& f4 = form_.Fields[4];
  f4 = ByteField(nullptr, 25);
  f4.Label = "A real";
  f4.Kind = screen::RealKind;
  f4.RealValue = &real;
  f4.Step = 0.25f;
  f4.Width = 6;
  f4.Decimals = 3;
  Run("key DOWN\nmove 440 300\nshot field_form.png\ntext field_form.txt\nkey ENTER\n");
  const std::string inventory = surface::TextInventoryDump();
  EXPECT_NE(inventory.find("\" 2.00 seconds\""), std::string::npos) << inventory;
  EXPECT_NE(inventory.find("\"ON\""), std::string::npos) << inventory;
  EXPECT_NE(inventory.find("\"-260 %\""), std::string::npos) << inventory;
  EXPECT_NE(inventory.find("\" 2.500\""), std::string::npos) << inventory;
  EXPECT_NE(inventory.find("\"Cursor to highlight required option\""), std::string::npos);
  EXPECT_NE(inventory.find("\"  OK  \""), std::string::npos);
  EXPECT_NE(inventory.find("\"CANCEL\""), std::string::npos);
}

}  // namespace
