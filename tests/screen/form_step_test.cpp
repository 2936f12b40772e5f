// The field form's pass as a state machine: one table of a state before the pass, what the
// pass read, and the state and the effects it gives.
#include <gtest/gtest.h>

#include <string>

#include "runtime/system.h"
#include "screen/field_form.h"

namespace {

// Three fields on rows 16, 19 and 22 at column 54, and a fourth on row 23, so that row 23 is
// both field 3's lower row and field 4's upper one. The buttons are where the editors put them.
screen::FormLayout Layout() {
  screen::FormLayout l;
  l.count = 4;
  l.fields[1] = {54, 16};
  l.fields[2] = {54, 19};
  l.fields[3] = {54, 22};
  l.fields[4] = {54, 23};
  l.ok = {65, 50};
  l.cancel = {65, 46};
  return l;
}

// A state written as the table gives it: the highlighted field, the repeat factor, and h for a
// button held in the last pass and s for a step taken.
struct Before {
  int current;
  int factor;
  const char* flags;  // "", "h", "s" or "hs"
};

// The state after the pass: the flags also o for ok and c for cancelled.
struct After {
  int current;
  int factor;
  const char* flags;
};

std::string Flags(const screen::FormState& s) {
  std::string f;
  if (s.held) f += 'h';
  if (s.stepped) f += 's';
  if (s.ok) f += 'o';
  if (s.cancelled) f += 'c';
  return f;
}

// The effects as "u1 s3 +3 -3": Unselect, Select, Increase and Decrease of a field.
std::string Effects(const std::vector<screen::FormEffect>& effects) {
  std::string out;
  for (const screen::FormEffect& e : effects) {
    if (!out.empty()) out += ' ';
    switch (e.action) {
      case screen::FormAction::Unselect:
        out += 'u';
        break;
      case screen::FormAction::Select:
        out += 's';
        break;
      case screen::FormAction::Increase:
        out += '+';
        break;
      case screen::FormAction::Decrease:
        out += '-';
        break;
    }
    out += std::to_string(e.field);
  }
  return out;
}

constexpr int16_t kLeft = 1, kRight = 2, kBoth = 3;
constexpr int kUp = platform::kScanUp, kDown = platform::kScanDown;
constexpr int kEnter = platform::kKeyEnter, kEsc = platform::kKeyEsc;

// Pointer cells: a field's caption (far left on its upper row), the + and - halves of its
// adjust button, and the OK and CANCEL buttons.
constexpr int16_t kCaption = 20, kAdjust = 55, kAdjustRight = 56, kBeside = 57;

TEST(FormStep, EveryKindOfPass) {
  const struct {
    const char* what;
    Before before;
    screen::FormInput in;  // key, buttons, column, row
    After after;
    const char* effects;
  } cases[] = {
      // Idle passes: nothing read. The factor goes back to 5; nothing else changes.
      {"idle", {2, 5, ""}, {screen::kNoKey, 0, 0, 0}, {2, 5, ""}, ""},
      {"idle after a hold", {2, 1, "hs"}, {screen::kNoKey, 0, kAdjust, 19}, {2, 5, "s"}, ""},
      // Keys, with no button down: the factor is set to 5 and then counted down once.
      {"up", {2, 5, ""}, {kUp, 0, 0, 0}, {1, 4, ""}, "u2 s1"},
      {"up from the first wraps", {1, 5, ""}, {kUp, 0, 0, 0}, {4, 4, ""}, "u1 s4"},
      {"down", {2, 5, ""}, {kDown, 0, 0, 0}, {3, 4, ""}, "u2 s3"},
      {"down from the last wraps", {4, 5, ""}, {kDown, 0, 0, 0}, {1, 4, ""}, "u4 s1"},
      {"H is up's scan code", {3, 5, ""}, {'H', 0, 0, 0}, {2, 4, ""}, "u3 s2"},
      {"P is down's scan code", {3, 5, ""}, {'P', 0, 0, 0}, {4, 4, ""}, "u3 s4"},
      {"plus", {2, 5, ""}, {'+', 0, 0, 0}, {2, 4, "s"}, "+2 s2"},
      {"minus", {3, 5, "s"}, {'-', 0, 0, 0}, {3, 4, "s"}, "-3 s3"},
      {"enter", {2, 5, ""}, {kEnter, 0, 0, 0}, {2, 4, "o"}, ""},
      {"enter after a step", {2, 5, "s"}, {kEnter, 0, 0, 0}, {2, 4, "so"}, ""},
      {"esc", {2, 5, "s"}, {kEsc, 0, 0, 0}, {2, 4, "sc"}, ""},
      {"a cursor key's zero", {2, 5, ""}, {0, 0, 0, 0}, {2, 4, ""}, ""},
      {"another key", {2, 5, ""}, {'X', 0, 0, 0}, {2, 4, ""}, ""},
      {"left's scan code", {2, 5, ""}, {platform::kScanLeft, 0, 0, 0}, {2, 4, ""}, ""},
      {"a key over a field without a button",
       {1, 5, ""},
       {'+', 0, kAdjust, 19},
       {1, 4, "s"},
       "+1 s1"},
      // A button down: the field under the pointer is highlighted, its adjust button steps it.
      {"press on a caption",
       {1, 5, ""},
       {screen::kNoKey, kLeft, kCaption, 19},
       {2, 4, "h"},
       "u1 s2"},
      {"press on a caption's lower row",
       {1, 5, ""},
       {screen::kNoKey, kLeft, kCaption, 20},
       {2, 4, "h"},
       "u1 s2"},
      {"press on the current caption",
       {2, 5, ""},
       {screen::kNoKey, kLeft, kCaption, 19},
       {2, 4, "h"},
       "s2"},
      {"press on +", {1, 5, ""}, {screen::kNoKey, kLeft, kAdjust, 19}, {2, 4, "hs"}, "u1 s2 +2 s2"},
      {"press on + at its right",
       {2, 5, ""},
       {screen::kNoKey, kLeft, kAdjustRight, 19},
       {2, 4, "hs"},
       "s2 +2 s2"},
      {"press on -", {2, 5, ""}, {screen::kNoKey, kLeft, kAdjust, 20}, {2, 4, "hs"}, "s2 -2 s2"},
      {"the right button steps too",
       {2, 5, ""},
       {screen::kNoKey, kRight, kAdjust, 16},
       {1, 4, "hs"},
       "u2 s1 +1 s1"},
      {"beside the adjust button",
       {2, 5, ""},
       {screen::kNoKey, kLeft, kBeside, 16},
       {1, 4, "h"},
       "u2 s1"},
      {"the adjust button's column between fields",
       {2, 5, ""},
       {screen::kNoKey, kLeft, kAdjust, 18},
       {2, 4, "h"},
       ""},
      {"a row two fields share",
       {1, 5, ""},
       {screen::kNoKey, kLeft, kAdjust, 23},
       {4, 4, "hs"},
       "u1 s3 -3 s3 u3 s4 +4 s4"},
      {"a key and a press in one pass",
       {1, 5, ""},
       {kDown, kLeft, kAdjust, 22},
       {3, 4, "hs"},
       "u1 s2 u2 s3 +3 s3"},
      // The repeat factor counts down while a button stays down, and stops at 1.
      {"held, factor 4",
       {2, 4, "hs"},
       {screen::kNoKey, kLeft, kAdjust, 19},
       {2, 3, "hs"},
       "s2 +2 s2"},
      {"held, factor 2",
       {2, 2, "hs"},
       {screen::kNoKey, kLeft, kAdjust, 19},
       {2, 1, "hs"},
       "s2 +2 s2"},
      {"held, factor 1",
       {2, 1, "hs"},
       {screen::kNoKey, kLeft, kAdjust, 19},
       {2, 1, "hs"},
       "s2 +2 s2"},
      {"held off every field", {2, 3, "h"}, {screen::kNoKey, kLeft, 10, 40}, {2, 2, "h"}, ""},
      // The buttons answer the left button alone, on their 7 x 2 cells.
      {"OK", {2, 5, ""}, {screen::kNoKey, kLeft, 65, 50}, {2, 4, "ho"}, ""},
      {"OK's far cell", {2, 5, "s"}, {screen::kNoKey, kLeft, 71, 51}, {2, 4, "hso"}, ""},
      {"right of OK", {2, 5, ""}, {screen::kNoKey, kLeft, 72, 50}, {2, 4, "h"}, ""},
      {"below OK", {2, 5, ""}, {screen::kNoKey, kLeft, 65, 52}, {2, 4, "h"}, ""},
      {"OK with the right button", {2, 5, ""}, {screen::kNoKey, kRight, 65, 50}, {2, 4, "h"}, ""},
      {"OK with both buttons", {2, 5, ""}, {screen::kNoKey, kBoth, 65, 50}, {2, 4, "h"}, ""},
      {"CANCEL", {2, 5, "s"}, {screen::kNoKey, kLeft, 68, 47}, {2, 4, "hsc"}, ""},
      {"CANCEL with the right button",
       {2, 5, ""},
       {screen::kNoKey, kRight, 65, 46},
       {2, 4, "h"},
       ""},
      {"Esc while pressing OK", {2, 5, ""}, {kEsc, kLeft, 65, 50}, {2, 4, "hoc"}, ""},
  };
  for (const auto& c : cases) {
    screen::FormState before;
    before.layout = Layout();
    before.current = static_cast<uint8_t>(c.before.current);
    before.factor = c.before.factor;
    const std::string flags = c.before.flags;
    before.held = flags.find('h') != std::string::npos;
    before.stepped = flags.find('s') != std::string::npos;
    const screen::FormStepResult r = FormStep(before, c.in);
    EXPECT_EQ(r.state.current, c.after.current) << c.what;
    EXPECT_EQ(r.state.factor, c.after.factor) << c.what;
    EXPECT_EQ(Flags(r.state), c.after.flags) << c.what;
    EXPECT_EQ(Effects(r.effects), c.effects) << c.what;
  }
}

TEST(FormStep, OkAndCancelOnOneCellBothHold) {
  screen::FormState s;
  s.layout = Layout();
  s.layout.cancel = s.layout.ok;
  const screen::FormStepResult r = FormStep(s, {screen::kNoKey, kLeft, 66, 51});
  EXPECT_TRUE(r.state.ok);
  EXPECT_TRUE(r.state.cancelled);
}

TEST(FormStep, TheLayoutKeepsTheCountWithinOneToFifty) {
  screen::FieldFormRecord form;
  form.FieldCount = 0;
  EXPECT_EQ(screen::FormLayoutOf(form).count, 1);
  form.FieldCount = 51;
  EXPECT_EQ(screen::FormLayoutOf(form).count, screen::kMaxFormFields);
  form.FieldCount = 2;
  form.Fields[2].Column = 40;
  form.Fields[2].Row = 30;
  form.OkColumn = 3;
  form.CancelRow = 9;
  const screen::FormLayout l = FormLayoutOf(form);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.fields[2].column, 40);
  EXPECT_EQ(l.fields[2].row, 30);
  EXPECT_EQ(l.ok.column, 3);
  EXPECT_EQ(l.cancel.row, 9);
}

// A held button's passes, one after another: a step at once, then one a pass, the factor
// counting down to 1; the pass after the release resets it.
TEST(FormStep, AHoldThenARelease) {
  screen::FormState s;
  s.layout = Layout();
  const screen::FormInput press{screen::kNoKey, kLeft, kAdjust, 16};
  std::vector<int> factors;
  for (int pass = 0; pass < 6; ++pass) {
    const screen::FormStepResult r = FormStep(s, press);
    EXPECT_EQ(Effects(r.effects), "s1 +1 s1") << pass;
    s = r.state;
    factors.push_back(s.factor);
  }
  EXPECT_EQ(factors, (std::vector<int>{4, 3, 2, 1, 1, 1}));
  s = screen::FormStep(s, {screen::kNoKey, 0, kAdjust, 16}).state;
  EXPECT_FALSE(s.held);
  EXPECT_EQ(s.factor, 5);
  EXPECT_TRUE(s.stepped);
  EXPECT_FALSE(s.ok || s.cancelled);
}

}  // namespace
