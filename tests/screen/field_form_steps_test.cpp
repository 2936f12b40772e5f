// Steps, limits and the shown values of single fields.
#include <gtest/gtest.h>

#include <string>

#include "field_form_harness.h"
#include "screen/field_form.h"
#include "surface/graphics.h"

namespace {

// The framebuffer is read row by row, so the index is y * kWidth + x and the result is a colour
// number. Nothing checks the range: an x past the right edge reads from the next row, and a
// negative index becomes a huge one in the cast.
int ScreenPixel(int x, int y) {
  return surface::Framebuffer()[static_cast<size_t>(y * surface::kWidth + x)];
}

// Storage for the value a field edits. A FormField holds only pointers into it, so it has to
// outlive the field made from it.
struct Variables {
  uint8_t byte = 0;
  int16_t integer = 0;
  float real = 0;
  uint8_t choice = 0;
};

// All four value pointers are set whatever the kind, so Kind alone decides which variable is used.
// Column and Row count cells of 8 pixels: 54 and 16 put the field's reference point at (432, 128).
screen::FormField MakeField(uint8_t kind, Variables& v, float step, float min, float max) {
  screen::FormField f;
  f.Label = "Value";
  f.Kind = kind;
  f.ByteValue = &v.byte;
  f.IntValue = &v.integer;
  f.RealValue = &v.real;
  f.ChoiceValue = &v.choice;
  f.Step = step;
  f.Minimum = min;
  f.Maximum = max;
  f.Scale = 1;
  f.Column = 54;
  f.Row = 16;
  f.Width = 5;
  return f;
}

// A double holds any uint8_t, int16_t or float exactly, so results of the different kinds can be
// compared with EXPECT_EQ without a tolerance.
double ValueOf(const screen::FormField& f) {
  switch (f.Kind) {
    case screen::ByteKind:
      return *f.ByteValue;
    case screen::IntegerKind:
      return *f.IntValue;
    case screen::RealKind:
      return static_cast<double>(*f.RealValue);
    default:
      return *f.ChoiceValue;
  }
}

// The casts do no clamping, so v has to fit the kind's type; a start value outside the field's
// limits, such as -130 for a minimum of -50, is stored as it is.
void SetValue(screen::FormField& f, double v) {
  switch (f.Kind) {
    case screen::ByteKind:
      *f.ByteValue = static_cast<uint8_t>(v);
      break;
    case screen::IntegerKind:
      *f.IntValue = static_cast<int16_t>(v);
      break;
    case screen::RealKind:
      *f.RealValue = static_cast<float>(v);
      break;
    default:
      *f.ChoiceValue = static_cast<uint8_t>(v);
      break;
  }
}

// The type's range applies as well as the field's limits: 254 + 2 stops at 255 under a maximum of
// 300, and -32760 - 10 stops at -32767, not -32768. Limits act on the result, so -130 + 1 = -129
// jumps to -50. A byte step loses its fraction: 3 with step 2.9 gives 5. Choices ignore the
// limits, and 7 goes to 0 just as 1 does. The real maximum is written as 1.8f widened to double,
// because plain 1.8 is a different number.
TEST(FieldFormSteps, StepsAreClampedToTheLimits) {
  const struct {
    const char* what;
    uint8_t kind;
    double start;
    float step, min, max;
    bool up;
    double want;
  } cases[] = {
      {"ident + at 30", screen::ByteKind, 30, 1, 0, 30, true, 30},
      {"ident - at 0", screen::ByteKind, 0, 1, 0, 30, false, 0},
      {"step 2 from 250", screen::ByteKind, 250, 2, 2, 250, true, 250},
      {"step 2 from 249", screen::ByteKind, 249, 2, 2, 250, true, 250},
      {"254 with a maximum above 255", screen::ByteKind, 254, 2, 0, 300, true, 255},
      {"below the step", screen::ByteKind, 1, 2, 2, 250, false, 2},
      {"step truncated", screen::ByteKind, 3, 2.9f, 0, 250, true, 5},
      {"byte step from 0 up", screen::ByteKind, 0, 1, 0, 10, true, 1},
      {"7 above the floor", screen::IntegerKind, -32760, 10, -40000, 0, false, -32767},
      {"near the top", screen::IntegerKind, 32760, 10, 0, 40000, true, 32767},
      {"ammunition at its minimum", screen::IntegerKind, 10, 10, 10, 10000, false, 10},
      {"ammunition near its maximum", screen::IntegerKind, 9995, 10, 10, 10000, true, 10000},
      {"outside the limits: clamped at the step", screen::IntegerKind, 40, 1, -50, 30, false, 30},
      {"servo - at -50", screen::IntegerKind, -50, 1, -50, 50, false, -50},
      {"servo -130 after +", screen::IntegerKind, -130, 1, -50, 50, true, -50},
      {"real over the maximum", screen::RealKind, 1.5, 0.5f, 0, 1.8f, true,
       static_cast<double>(1.8f)},
      {"real under the minimum", screen::RealKind, 0.25, 0.5f, 0, 5, false, 0},
      {"real within", screen::RealKind, 1, 0.25f, 0, 5, true, 1.25},
      {"choice 0 up", screen::ChoiceKind, 0, 1, 5, 5, true, 1},
      {"choice 1 down", screen::ChoiceKind, 1, 1, 5, 5, false, 0},
      {"choice 7 up", screen::ChoiceKind, 7, 1, 0, 0, true, 0},
  };
  // Stepping a field also draws, sounds and delays, so a back end must be installed first.
  HeadlessSession session(kIdle);
  for (const auto& c : cases) {
    Variables v;
    screen::FormField f = MakeField(c.kind, v, c.step, c.min, c.max);
    SetValue(f, c.start);
    if (c.up) {
      screen::IncreaseField(f);
    } else {
      screen::DecreaseField(f);
    }
    EXPECT_EQ(ValueOf(f), c.want) << c.what;
  }
}

// The on_delay hook samples the arrow's pixel as a delay begins, which catches the flash colour
// that is gone again once the step returns. Tone times are taken from the program's own delays,
// not the virtual clock, so time passing elsewhere cannot shift them.
TEST(FieldFormSteps, EachStepFlashesItsArrowAndClicks) {
  HeadlessSession session(kIdle);
  const struct {
    uint8_t kind;
    bool up;
    int flash;
    int rest;
    int hz;
  } cases[] = {
      {screen::RealKind, true, 10, 2, 3000},  // light green
      {screen::ByteKind, true, 8, 2, 3000},   // the button's own dark grey
      {screen::IntegerKind, true, 8, 2, 3000},
      {screen::ByteKind, false, 12, 4, 2500},  // light red for every kind
      {screen::RealKind, false, 12, 4, 2500},
  };
  for (const auto& c : cases) {
    Variables v;
    v.byte = 5;
    v.integer = 5;
    v.real = 5;
    // Starting at 5 with step 1 and limits 0 to 100, no case reaches a limit.
    screen::FormField f = MakeField(c.kind, v, 1, 0, 100);
    // Inside the arrow on the screen.
    const int x = f.Column * 8 + 8 + 7;
    // The up arrow is in the upper half of the button and the down arrow in the lower: y is 128 +
    // 5 = 133 or 128 + 10 = 138.
    const int y = f.Row * 8 + (c.up ? 5 : 10);
    std::vector<int> seen;
    session.Backend().on_delay = [&](int) { seen.push_back(ScreenPixel(x, y)); };
    // Cleared so that indexes 0 and 1 below belong to this step. The delay total runs on through
    // the session, hence the start value subtracted later.
    session.Backend().tones.clear();
    const uint64_t start = session.Backend().delayed;
    if (c.up) {
      screen::IncreaseField(f);
    } else {
      screen::DecreaseField(f);
    }
    // The hook refers to seen, x and y of this pass, so it is removed before they go out of scope
    // and before an ASSERT can leave the test.
    session.Backend().on_delay = nullptr;
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], c.flash);
    EXPECT_EQ(ScreenPixel(x, y), c.rest);
    const auto& tones = session.Backend().tones;
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_EQ(tones[0].hz, c.hz);
    // The tone starts after 30 ms of delay and stops at 50 ms, so it lasts 20 ms; these are the
    // two delays counted in seen.
    EXPECT_EQ(tones[0].delayed_ms - start, 30u);
    EXPECT_EQ(tones[1].hz, 0);
    EXPECT_EQ(tones[1].delayed_ms - start, 50u);
  }
}

// The text is value times scale, rounded to the given decimals and padded on the left to the
// width: 50 * 0.02 gives "1.00". No session is needed, since making the text touches no screen.
TEST(FieldFormDisplay, ValueTexts) {
  const struct {
    uint8_t kind;
    double value;
    float scale;
    int16_t width, decimals;
    const char* want;
  } cases[] = {
      {screen::ByteKind, 50, 0.02f, 4, 2, "1.00"},
      {screen::ByteKind, 2, 0.02f, 4, 2, "0.04"},
      {screen::ByteKind, 250, 0.02f, 4, 2, "5.00"},
      {screen::ByteKind, 1, 0.02f, 5, 2, " 0.02"},
      {screen::ByteKind, 7, 1, 2, 0, " 7"},  // no decimal point
      {screen::ByteKind, 30, 1, 2, 0, "30"},
      {screen::ByteKind, 255, 1, 1, 0, "255"},  // wider when it does not fit
      {screen::ByteKind, 40, 1, 2, 0, "40"},    // outside its limits: shown as it is
      {screen::IntegerKind, 200, 1, 5, 0, "  200"},
      {screen::IntegerKind, 10000, 1, 3, 0, "10000"},
      {screen::IntegerKind, 25, 2, 4, 0, "  50"},
      {screen::IntegerKind, -50, 2, 4, 0, "-100"},
      {screen::IntegerKind, -130, 2, 4, 0, "-260"},
      {screen::IntegerKind, 5, 0.5f, 3, 0, "  2"},  // 2.5: a half goes to the even neighbour
      {screen::IntegerKind, 7, 0.5f, 3, 0, "  4"},  // 3.5
      {screen::IntegerKind, -5, 0.5f, 3, 0, " -2"},
      {screen::IntegerKind, 3, 0.25f, 3, 0, "  1"},   // 0.75
      {screen::IntegerKind, -1, 0.25f, 3, 0, "  0"},  // -0.25: no sign on zero
      {screen::RealKind, 1.234, 1, 6, 2, "  1.23"},
      {screen::RealKind, 2.5, 1, 0, 3, "2.500"},
      {screen::RealKind, -0.5, 2, 5, 1, " -1.0"},
  };
  for (const auto& c : cases) {
    Variables v;
    // Both limits are 0, yet 40 is still shown as "40": the text does not depend on them.
    screen::FormField f = MakeField(c.kind, v, 1, 0, 0);
    SetValue(f, c.value);
    f.Scale = c.scale;
    f.Width = c.width;
    f.Decimals = c.decimals;
    EXPECT_EQ(screen::FieldValueText(f), c.want) << c.value << " * " << c.scale;
  }
  Variables v;
  screen::FormField f = MakeField(screen::ChoiceKind, v, 1, 0, 0);
  f.TrueText = "YES";
  f.FalseText = "NO";
  // Only 1 selects TrueText; 2 and 255 give "NO" although they are not zero. The value is printed
  // through int because a uint8_t would appear as a character.
  for (uint8_t value : {0, 1, 2, 255}) {
    v.choice = value;
    EXPECT_EQ(screen::FieldValueText(f), value == 1 ? "YES" : "NO") << int{value};
  }
}

TEST(FieldFormDisplay, FieldLayoutOnTheScreen) {
  HeadlessSession session(kIdle);
  Variables v;
  v.byte = 50;
  // The screen is first filled with colour 7, so that a pixel the field leaves alone can be told
  // from one it draws.
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, surface::kMaxX, surface::kMaxY);
  screen::FormField f = MakeField(screen::ByteKind, v, 2, 2, 250);
  f.Label = "Length of a fire burst";  // L = 22
  f.UnitText = " seconds";             // U = 8
  f.Scale = 0.02f;
  f.Width = 4;
  f.Decimals = 2;
  screen::DrawField(f, false);
  // X = 432 and Y = 128. The boxes extend to the left from X, so longer texts move their left
  // edges while the adjust button stays in place.
  const int X = 54 * 8, Y = 16 * 8;
  // Unit text and value share the box: 12 characters of 8 pixels plus 6 make 102.
  const int c = (8 + 4) * 8 + 6;       // value box width
  // 34 characters of 8 pixels plus 4 make 276, so the caption text starts at 432 - 276 + 3 = 159.
  const int b = (22 + 4 + 8) * 8 + 4;  // caption box width
  const auto& texts = surface::TextInventory();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Length of a fire burst");
  EXPECT_EQ(texts[0].x, X - b + 3);
  EXPECT_EQ(texts[0].y, Y + 5);
  EXPECT_EQ(texts[0].colour, 0);
  EXPECT_EQ(texts[1].text, "1.00 seconds");
  EXPECT_EQ(texts[1].x, X - c + 6 + 3);
  EXPECT_EQ(texts[1].y, Y + 5);
  EXPECT_EQ(texts[1].colour, 15);
  // The caption text ends one pixel left of the value box.
  EXPECT_EQ(texts[0].x + 8 * 22, X - c + 6 - 1);
  // Frame in black from (X - a - 5, Y - 1) to (X + 17, Y + 16), a = (L + W + U) * 8 + 6.
  const int a = (22 + 4 + 8) * 8 + 6;
  // With a = 278 the frame's corner is at (149, 127), and the background check below looks one
  // pixel further out, at (148, 126).
  EXPECT_EQ(ScreenPixel(X - a - 5, Y - 1), 0);
  EXPECT_EQ(ScreenPixel(X + 17, Y + 16), 0);
  EXPECT_EQ(ScreenPixel(X - a - 6, Y - 2), 7);  // background outside it
  // Value box outlined in white, filled blue; adjust button dark grey with its arrows.
  EXPECT_EQ(ScreenPixel(X - c + 6, Y), 15);
  EXPECT_EQ(ScreenPixel(X + 6, Y + 15), 15);
  EXPECT_EQ(ScreenPixel(X - c + 7, Y + 1), 1);
  EXPECT_EQ(ScreenPixel(X + 8, Y + 15), 8);
  EXPECT_EQ(ScreenPixel(X + 15, Y + 5), 2);
  EXPECT_EQ(ScreenPixel(X + 15, Y + 10), 4);
  EXPECT_EQ(ScreenPixel(X - b + 1, Y + 1), 15);  // caption box
  // Passing true changes the value box's fill from 1 to 4.
  screen::DrawFieldValue(f, true);
  EXPECT_EQ(ScreenPixel(X - c + 7, Y + 1), 4);
}

TEST(FieldFormDisplay, ButtonsRaisedAndPressed) {
  HeadlessSession session(kIdle);
  screen::FieldFormRecord form;
  form.OkColumn = 65;
  form.OkRow = 50;
  form.CancelColumn = 65;
  form.CancelRow = 46;
  // Cells of 8 pixels again: OK is at (520, 400) and CANCEL at (520, 368).
  const int ox = 65 * 8, oy = 50 * 8, cx = 65 * 8, cy = 46 * 8;
  screen::DrawOkButton(form, false);
  screen::DrawCancelButton(form, false);
  EXPECT_EQ(ScreenPixel(ox + 1, oy + 1), 2);
  EXPECT_EQ(ScreenPixel(ox + 4, oy + 3), 15);
  EXPECT_EQ(ScreenPixel(ox + 62, oy + 21), 8);  // shadow
  EXPECT_EQ(ScreenPixel(cx + 1, cy + 1), 4);
  EXPECT_EQ(ScreenPixel(cx + 64, cy + 17), 15);
  EXPECT_EQ(ScreenPixel(cx + 70, cy + 21), 8);
  const auto& raised = surface::TextInventory();
  ASSERT_EQ(raised.size(), 2u);
  EXPECT_EQ(raised[0].text, "  OK  ");
  EXPECT_EQ(raised[0].x, ox + 7);
  EXPECT_EQ(raised[1].text, "CANCEL");
  EXPECT_EQ(raised[1].y, cy + 7);
  // The unqualified calls are found through the argument, whose type belongs to namespace screen.
  DrawOkButton(form, true);
  DrawCancelButton(form, true);
  // Pressing moves the white outline and the text one pixel right and down, and the button's own
  // colour covers the place where the shadow was.
  EXPECT_EQ(ScreenPixel(ox + 62, oy + 21), 2);  // no shadow
  EXPECT_EQ(ScreenPixel(ox + 4, oy + 3), 2);
  EXPECT_EQ(ScreenPixel(ox + 5, oy + 4), 15);
  EXPECT_EQ(ScreenPixel(cx + 70, cy + 21), 4);
  EXPECT_EQ(ScreenPixel(cx + 65, cy + 18), 15);
  const auto& pressed = surface::TextInventory();
  // Still two entries after four draws: the pressed texts replace the raised ones in the inventory
  // instead of adding to them.
  ASSERT_EQ(pressed.size(), 2u);
  EXPECT_EQ(pressed[0].x, ox + 8);
  EXPECT_EQ(pressed[0].y, oy + 8);
}

}  // namespace
