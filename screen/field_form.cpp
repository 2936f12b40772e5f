/*
 * Lets the user adjust a set of byte, integer, real and two-choice values on a graphics screen and
 * reports whether the result was accepted. RunFieldForm takes the cells of the fields and buttons
 * into a FormState, draws the form, then repeats one pass: it gathers mouse and keyboard into a
 * FormInput, gives it to FormStep and carries out the returned effects with Apply. FormStep
 * decides without touching the screen or the values. The values stay in the caller's variables,
 * which change as soon as a step is applied, so cancelling restores nothing. Drawing narrows the
 * viewport to one box at a time and then sets it back to the whole screen, because coordinates
 * count from the viewport's corner.
 */
#include "screen/field_form.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "pointer/pointer.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "surface/graphics.h"

namespace screen {

FieldFormRecord FieldForm;

namespace {

void WholeScreenViewport() {
  surface::SetViewPort(0, 0, surface::GetMaxX(), surface::GetMaxY(), true);
}

// A counted string holds at most its capacity.
std::string Counted(const std::string& s, size_t capacity) {
  return s.size() > capacity ? s.substr(0, capacity) : s;
}

// A real truncated towards zero to a 32-bit whole number (the limits of the type where it
// does not fit).
int32_t TruncToInt32(float v) {
  // NaN compares false with both limits below and would reach the cast, whose result is undefined
  // for it.
  if (std::isnan(v)) return 0;
  // The constant rounds to 2147483648 as a float, so this test catches the first value that no
  // longer fits; the cast below then only sees numbers in range.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The adjust button's arrows, in the button's viewport.
void DrawUpArrow(int fill) {
  surface::SetFillStyleSolid(fill);
  surface::FillPoly({{1, 7}, {13, 7}, {7, 1}});
}

void DrawDownArrow(int fill) {
  surface::SetFillStyleSolid(fill);
  surface::FillPoly({{1, 8}, {13, 8}, {7, 14}});
}

// The button starts 8 pixels right of the anchor, so it lies on text columns Column + 1 and Column
// + 2, the two that TakeFormPointer tests. Both arrows are drawn relative to this viewport, so it
// must be set before either.
void AdjustButtonViewport(const FormField& field) {
  const int x = field.Column * 8;
  const int y = field.Row * 8;
  surface::SetViewPort(x + 8, y, x + 24, y + 15, true);
}

std::string PadLeft(const std::string& s, int width) {
  // Text that already fills the width comes back whole, never cut; this also keeps the count of
  // spaces below from going negative.
  if (width <= 0 || static_cast<int>(s.size()) >= width) return s;
  return std::string(static_cast<size_t>(width - static_cast<int>(s.size())), ' ') + s;
}

// value * Scale in fixed-point notation with the given number of decimals.
std::string FixedText(float shown, int16_t decimals) {
  // The cap keeps the text within buf: the largest float has 39 digits before the point, so with a
  // sign, the point and 30 decimals it takes 71 characters.
  const int places = decimals < 0 ? 0 : (decimals > 30 ? 30 : decimals);
  double v = static_cast<double>(shown);
  if (v == 0.0) v = 0.0;  // no "-0"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  std::string s = buf;
  // A number that rounds to zero is written without its sign.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// Steps the value, flashes the arrow with a short beep, then applies the limits. The value box is
// not redrawn here, which is why FormStep lets a Select follow each step. A null reference skips
// the change but not the flash and the beep.
void Bump(FormField& field, bool up) {
  pointer::HidePointer();
  AdjustButtonViewport(field);
  surface::SetColor(15);
  surface::SetFillStyleSolid(8);
  // The comparisons are made in wider arithmetic than the values, so they cannot overflow.
  const int64_t s = TruncToInt32(field.Step);
  switch (field.Kind) {
    case RealKind:
      if (field.RealValue)
        *field.RealValue = up ? *field.RealValue + field.Step : *field.RealValue - field.Step;
      break;
    case ByteKind:
      if (field.ByteValue) {
        // With a step of 10, 250 goes up to 255, since 250 is above 255 - 10, and 3 goes down to
        // 0, where plain byte arithmetic would wrap round.
        const int64_t v = *field.ByteValue;
        if (up) {
          *field.ByteValue = static_cast<uint8_t>(v <= 255 - s ? v + s : 255);
        } else {
          *field.ByteValue = static_cast<uint8_t>(v >= s ? v - s : 0);
        }
      }
      break;
    case IntegerKind:
      if (field.IntValue) {
        // The lowest value a step down reaches is -32767: with a step of 10, -32760 is below 10 -
        // 32767 = -32757, so it stops at -32767.
        const int64_t v = *field.IntValue;
        if (up) {
          *field.IntValue = static_cast<int16_t>(v <= 32767 - s ? v + s : 32767);
        } else {
          *field.IntValue = static_cast<int16_t>(v >= s - 32767 ? v - s : -32767);
        }
      }
      break;
    case ChoiceKind:
      if (field.ChoiceValue) *field.ChoiceValue = *field.ChoiceValue == 0 ? 1 : 0;
      break;
    default:
      break;
  }
  pointer::HidePointer();
  if (up) {
    DrawUpArrow(field.Kind == RealKind ? 10 : 8);
    runtime::Delay(30);
    runtime::Sound(3000);
    runtime::Delay(20);
    runtime::NoSound();
    DrawUpArrow(2);
  } else {
    DrawDownArrow(12);
    runtime::Delay(30);
    runtime::Sound(2500);
    runtime::Delay(20);
    runtime::NoSound();
    DrawDownArrow(4);
  }
  WholeScreenViewport();
  // The limits come last, so a step that overshoots lands on them: with Step 10 and Maximum 100,
  // 95 becomes 105 and then 100.
  ClampField(field);
}

void DrawButton(int column, int row, int face, int width, const std::string& text, bool pressed) {
  const int bx = column * 8;
  const int by = row * 8;
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Top);
  surface::SetFillStyleSolid(face);
  pointer::HidePointer();
  surface::SetViewPort(bx, by, bx + width, by + 21, true);
  surface::Bar(0, 0, width - 1, 20);
  // A pressed button loses its shadow, whose lines take the face colour, while border and text
  // move one pixel right and down.
  surface::SetColor(pressed ? face : 8);
  surface::Line(0, 21, width, 21);
  surface::Line(width, 0, width, 21);
  surface::SetColor(15);
  const int d = pressed ? 1 : 0;
  surface::Rectangle(4 + d, 3 + d, width - 6 + d, 17 + d);
  surface::OutTextXY(7 + d, 7 + d, text);
  WholeScreenViewport();
}

}  // namespace

// A null reference shows as 0, or as FalseText for a choice. Choice texts are not padded to Width,
// unlike the numbers.
std::string FieldValueText(const FormField& field) {
  switch (field.Kind) {
    case ChoiceKind: {
      const bool on = field.ChoiceValue && *field.ChoiceValue == 1;
      return Counted(on ? field.TrueText : field.FalseText, kFieldTextMax);
    }
    case ByteKind: {
      const float v = field.ByteValue ? static_cast<float>(*field.ByteValue) : 0.0f;
      // A stored 25 with Scale 0.1, one decimal and Width 5 gives "2.5" with two spaces before it.
      return PadLeft(FixedText(v * field.Scale, field.Decimals), field.Width);
    }
    case IntegerKind: {
      const float v = field.IntValue ? static_cast<float>(*field.IntValue) : 0.0f;
      // Rounded to the nearest whole number, a half to the even neighbour.
      return PadLeft(FixedText(std::nearbyint(v * field.Scale), 0), field.Width);
    }
    case RealKind: {
      const float v = field.RealValue ? *field.RealValue : 0.0f;
      return PadLeft(FixedText(v * field.Scale, field.Decimals), field.Width);
    }
    default:
      return std::string();
  }
}

void DrawFieldValue(const FormField& field, bool selected) {
  const int x = field.Column * 8;
  const int y = field.Row * 8;
  const int c =
      (static_cast<int>(Counted(field.UnitText, kFieldTextMax).size()) + field.Width) * 8 + 6;
  // The box grows to the left from the anchor. With Column 40, Width 5 and a unit text of 3
  // characters, c is 8 * 8 + 6 = 70, so it spans pixels 256 to 326 and stops short of the button
  // at 328.
  surface::SetViewPort(x - c + 6, y, x + 6, y + 15, true);
  surface::SetFillStyleSolid(selected ? 4 : 1);
  surface::SetColor(15);
  // Filling the box first wipes the old value, so a shorter one leaves no characters behind.
  surface::Bar(0, 0, c, 15);
  surface::Rectangle(0, 0, c, 15);
  surface::OutTextXY(3, 5, FieldValueText(field) + Counted(field.UnitText, kFieldTextMax));
  WholeScreenViewport();
}

void DrawField(const FormField& field, bool selected) {
  const int x = field.Column * 8;
  const int y = field.Row * 8;
  const std::string label = Counted(field.Label, kFieldLabelMax);
  const int lwu = static_cast<int>(label.size()) + field.Width +
                  static_cast<int>(Counted(field.UnitText, kFieldTextMax).size());
  // Frame.
  const int a = lwu * 8 + 6;
  surface::SetViewPort(x - a - 6, y - 2, x + 26, y + 19, true);
  surface::SetColor(0);
  surface::Rectangle(1, 1, a + 23, 18);
  // Caption box.
  const int b = lwu * 8 + 4;
  surface::SetViewPort(x - b, y, x, y + 15, true);
  surface::SetFillStyleSolid(15);
  surface::Bar(0, 0, b, 15);
  surface::SetColor(0);
  surface::OutTextXY(3, 5, label);
  // Adjust button.
  AdjustButtonViewport(field);
  surface::SetColor(15);
  surface::SetFillStyleSolid(8);
  surface::Bar(0, 0, 14, 15);
  DrawUpArrow(2);
  DrawDownArrow(4);
  // Value box.
  DrawFieldValue(field, selected);
  WholeScreenViewport();
}

void IncreaseField(FormField& field) {
  Bump(field, true);
}
void DecreaseField(FormField& field) {
  Bump(field, false);
}

// The minimum is tested last and so wins if the limits cross. Both limits default to 0, so a field
// whose limits are not filled in is forced to 0 by its first step, except for a choice.
void ClampField(FormField& field) {
  switch (field.Kind) {
    case RealKind:
      if (!field.RealValue) return;
      if (*field.RealValue > field.Maximum) *field.RealValue = field.Maximum;
      if (*field.RealValue < field.Minimum) *field.RealValue = field.Minimum;
      break;
    case ByteKind:
      if (!field.ByteValue) return;
      if (static_cast<float>(*field.ByteValue) > field.Maximum) {
        *field.ByteValue = static_cast<uint8_t>(TruncToInt32(field.Maximum));
      }
      if (static_cast<float>(*field.ByteValue) < field.Minimum) {
        *field.ByteValue = static_cast<uint8_t>(TruncToInt32(field.Minimum));
      }
      break;
    case IntegerKind:
      if (!field.IntValue) return;
      if (static_cast<float>(*field.IntValue) > field.Maximum) {
        *field.IntValue = static_cast<int16_t>(TruncToInt32(field.Maximum));
      }
      if (static_cast<float>(*field.IntValue) < field.Minimum) {
        *field.IntValue = static_cast<int16_t>(TruncToInt32(field.Minimum));
      }
      break;
    default:
      break;  // ChoiceKind has no limits
  }
}

void DrawOkButton(const FieldFormRecord& form, bool pressed) {
  DrawButton(form.OkColumn, form.OkRow, 2, 62, "  OK  ", pressed);
}

void DrawCancelButton(const FieldFormRecord& form, bool pressed) {
  DrawButton(form.CancelColumn, form.CancelRow, 4, 70, "CANCEL", pressed);
}

// Field numbers start at 1 here as in the record, so entry 0 stays unused. A FieldCount of 0 gives
// 1 and one of 60 gives 50, which keeps every later index inside the array.
FormLayout FormLayoutOf(const FieldFormRecord& form) {
  FormLayout layout;
  layout.count = form.FieldCount < 1
                     ? 1
                     : (form.FieldCount > kMaxFormFields ? kMaxFormFields : form.FieldCount);
  for (int i = 1; i <= layout.count; ++i) {
    const FormField& f = form.Fields[static_cast<size_t>(i)];
    layout.fields[static_cast<size_t>(i)] = {f.Column, f.Row};
  }
  layout.ok = {form.OkColumn, form.OkRow};
  layout.cancel = {form.CancelColumn, form.CancelRow};
  return layout;
}

namespace {

void TakeFormKey(FormStepResult& r, int key) {
  FormState& s = r.state;
  const int count = s.layout.count;
  if (key == platform::kScanUp || key == platform::kScanDown) {
    const uint8_t old = s.current;
    if (key == platform::kScanUp) {
      // The highlight wraps round: with 5 fields, up from 1 goes to 5 and down from 5 goes to 1.
      s.current =
          s.current <= 1 ? static_cast<uint8_t>(count) : static_cast<uint8_t>(s.current - 1);
    } else {
      s.current = s.current >= count ? 1 : static_cast<uint8_t>(s.current + 1);
    }
    // Unselect has to come first: in a form with one field, old and new are the same, and the box
    // must end up highlighted.
    r.effects.push_back({FormAction::Unselect, old});
    r.effects.push_back({FormAction::Select, s.current});
  } else if (key == '+' || key == '-') {
    r.effects.push_back({key == '+' ? FormAction::Increase : FormAction::Decrease, s.current});
    // The step changes only the stored value; this Select redraws the box with the new number.
    r.effects.push_back({FormAction::Select, s.current});
    s.stepped = true;
  } else if (key == platform::kKeyEnter) {
    s.ok = true;
  } else if (key == platform::kKeyEsc) {
    s.cancelled = true;
  }
}

// The pointer on a field's two rows highlights it; on its adjust button as well, it steps it.
void TakeFormPointer(FormStepResult& r, int column, int row) {
  FormState& s = r.state;
  for (int i = 1; i <= s.layout.count; ++i) {
    const FormCell& f = s.layout.fields[static_cast<size_t>(i)];
    const uint8_t field = static_cast<uint8_t>(i);
    // The row alone picks the field; the column matters only for the adjust button.
    if (row != f.row && row != f.row + 1) continue;
    if (i != s.current) r.effects.push_back({FormAction::Unselect, s.current});
    s.current = field;
    r.effects.push_back({FormAction::Select, field});
    // For a field at column 40, row 10, the button is columns 41 and 42: row 10 increases and row
    // 11 decreases.
    if (column == f.column + 1 || column == f.column + 2) {
      r.effects.push_back({row == f.row ? FormAction::Increase : FormAction::Decrease, field});
      s.stepped = true;
      r.effects.push_back({FormAction::Select, field});
    }
  }
}

// The pointer lies on the 7 x 2 cells from the button's top-left cell with the left button
// alone down.
bool OnButton(const FormCell& button, const FormInput& in) {
  const int dx = in.column - button.column;
  const int dy = in.row - button.row;
  return dx >= 0 && dx <= 6 && (dy == 0 || dy == 1) && in.buttons == 1;
}

}  // namespace

// Uses the mouse state as last polled and does not poll itself, so the caller polls first. It
// shares OnButton with FormStep, so both agree on the area.
bool ButtonHit(int16_t column, int16_t row) {
  FormInput now;
  now.buttons = pointer::MouseState.MouseButtons;
  now.column = PointerCellX();
  now.row = PointerCellY();
  return OnButton({column, row}, now);
}

FormStepResult FormStep(const FormState& state, const FormInput& input) {
  FormStepResult r{state, {}};
  FormState& s = r.state;
  s.held = input.buttons != 0;
  if (!s.held) {
    s.factor = 5;
    if (input.key == kNoKey) return r;
  }
  if (input.key != kNoKey) TakeFormKey(r, input.key);
  if (s.held) TakeFormPointer(r, input.column, input.row);
  // Each pass with a button held lowers the factor, 5, 4, 3, 2, 1, which shortens the pause before
  // the next repeat.
  s.factor = s.factor > 1 ? s.factor - 1 : 1;
  if (OnButton(s.layout.cancel, input)) s.cancelled = true;
  if (OnButton(s.layout.ok, input)) s.ok = true;
  return r;
}

namespace {

void DrawForm(const FieldFormRecord& form, int count, int current) {
  WholeScreenViewport();
  DrawScreenFrame(Counted(form.Title, kFormTitleMax));
  surface::SetFillStyleSolid(1);
  surface::Bar(100, 25, 540, 65);
  surface::SetColor(0);
  surface::Rectangle(99, 24, 541, 66);
  surface::SetColor(15);
  surface::OutTextXY(320, 31, "Cursor to highlight required option");
  surface::OutTextXY(320, 46, "Use + & - to adjust");
  surface::OutTextXY(320, 61, "Enter to accept changes or Esc. to quit without saving");
  DrawCancelButton(form, false);
  DrawOkButton(form, false);
  // DrawField places its text by the top-left corner without setting the justification itself, so
  // it has to be set before the loop.
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Top);
  for (int i = 1; i <= count; ++i) DrawField(form.Fields[static_cast<size_t>(i)], i == current);
}

// While a button stays down, each pass waits a little less before the next step; letting go
// ends the wait.
void PauseWhileHeld(int factor) {
  // The first held pass leaves the factor at 4, giving 40 waits of 4 ms, or 160 ms. The next
  // pauses are 20 waits of 3 ms and 20 of 2 ms; at 1 the integer division gives 0 and there is no
  // pause.
  int n = (factor / 2) * 20;
  while (n != 0 && pointer::MouseState.MouseButtons != 0) {
    // Without polling inside the loop, a release would go unnoticed until the full pause was over.
    pointer::PollMouse();
    runtime::Delay(factor);
    --n;
  }
}

// Effects run strictly in order, since a Select after a step must see the changed value. The field
// numbers come from FormStep and lie within 1 to the layout's count.
void Apply(FieldFormRecord& form, const std::vector<FormEffect>& effects) {
  for (const FormEffect& e : effects) {
    FormField& f = form.Fields[e.field];
    switch (e.action) {
      case FormAction::Unselect:
        DrawFieldValue(f, false);
        break;
      case FormAction::Select:
        DrawFieldValue(f, true);
        break;
      case FormAction::Increase:
        IncreaseField(f);
        break;
      case FormAction::Decrease:
        DecreaseField(f);
        break;
    }
  }
}

}  // namespace

void RunFieldForm(FieldFormRecord& form, bool& ok, bool& changed) {
  pointer::HidePointer();
  FormState state;
  // The layout is taken once, so moving a field or changing FieldCount during the run has no
  // effect on hit tests or navigation.
  state.layout = FormLayoutOf(form);
  pointer::HidePointer();
  DrawForm(form, state.layout.count, state.current);

  const KeysTaken keys({platform::DosKey::kUp, platform::DosKey::kDown, '+', '-',
                        platform::kKeyEnter, platform::kKeyEsc});
  for (;;) {
    WholeScreenViewport();
    ForceShowPointer();
    runtime::Delay(20);
    pointer::PollMouse();
    if (state.held) PauseWhileHeld(state.factor);
    // The pause may have lasted a while, so the mouse is read again to act on its present position
    // and buttons.
    pointer::PollMouse();
    FormInput input;
    input.buttons = pointer::MouseState.MouseButtons;
    input.column = PointerCellX();
    input.row = PointerCellY();
    surface::SetColor(15);
    const bool active = input.buttons != 0 || runtime::KeyPressed();
    if (active) {
      pointer::HidePointer();
      // Tested again because the pass may be active through the mouse alone; the key then stays
      // kNoKey.
      if (runtime::KeyPressed()) {
        input.key = UpCase(runtime::ReadKey());
        FlushTypeAhead();  // the scan code of a cursor key whose zero was just read stays
      }
    }
    // Runs on idle passes too: that is how a released button clears held and sets the factor back
    // to 5. Such a pass has no effects, so drawing is skipped.
    FormStepResult step = FormStep(state, input);
    state = step.state;
    if (!active) continue;
    Apply(form, step.effects);
    WholeScreenViewport();
    // Leaving only after Apply means that a step made in the same pass as Enter or a click on OK
    // still counts.
    if (state.cancelled || state.ok) break;
  }

  if (state.cancelled) DrawCancelButton(form, true);
  // Not an else: when one pass sets both flags, both buttons are drawn pressed and ok is still
  // set.
  if (state.ok) {
    DrawOkButton(form, true);
    ok = true;
    if (state.stepped) changed = true;
  }
  // Keeps the pressed button visible for a moment before the caller draws something else.
  runtime::Delay(100);
  pointer::HidePointer();
}

}  // namespace screen
