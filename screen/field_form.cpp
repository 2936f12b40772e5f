#include "screen/field_form.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/graphics.h"
#include "platform/system.h"
#include "pointer/pointer.h"
#include "screen/frame.h"

FieldFormRecord FieldForm;
FieldFormStateRecord FieldFormState;

namespace {

void WholeScreenViewport() {
  gfx::SetViewPort(0, 0, gfx::GetMaxX(), gfx::GetMaxY(), true);
}

// A counted string holds at most its capacity.
std::string Counted(const std::string& s, size_t capacity) {
  return s.size() > capacity ? s.substr(0, capacity) : s;
}

// A real truncated towards zero to a 32-bit whole number (the limits of the type where it
// does not fit).
int32_t TruncToInt32(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The adjust button's arrows, in the button's viewport.
void DrawUpArrow(int fill) {
  gfx::SetFillStyleSolid(fill);
  gfx::FillPoly({{1, 7}, {13, 7}, {7, 1}});
}

void DrawDownArrow(int fill) {
  gfx::SetFillStyleSolid(fill);
  gfx::FillPoly({{1, 8}, {13, 8}, {7, 14}});
}

void AdjustButtonViewport(const FormField& field) {
  const int x = field.Column * 8;
  const int y = field.Row * 8;
  gfx::SetViewPort(x + 8, y, x + 24, y + 15, true);
}

std::string PadLeft(const std::string& s, int width) {
  if (width <= 0 || static_cast<int>(s.size()) >= width) return s;
  return std::string(static_cast<size_t>(width - static_cast<int>(s.size())), ' ') + s;
}

// value * Scale in fixed-point notation with the given number of decimals.
std::string FixedText(float shown, int16_t decimals) {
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

void Bump(FormField& field, bool up) {
  HidePointer();
  AdjustButtonViewport(field);
  gfx::SetColor(15);
  gfx::SetFillStyleSolid(8);
  // The comparisons are made in wider arithmetic than the values, so they cannot overflow.
  const int64_t s = TruncToInt32(field.Step);
  switch (field.Kind) {
    case RealKind:
      if (field.RealValue)
        *field.RealValue = up ? *field.RealValue + field.Step : *field.RealValue - field.Step;
      break;
    case ByteKind:
      if (field.ByteValue) {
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
  HidePointer();
  if (up) {
    DrawUpArrow(field.Kind == RealKind ? 10 : 8);
    platform::Delay(30);
    platform::Sound(3000);
    platform::Delay(20);
    platform::NoSound();
    DrawUpArrow(2);
  } else {
    DrawDownArrow(12);
    platform::Delay(30);
    platform::Sound(2500);
    platform::Delay(20);
    platform::NoSound();
    DrawDownArrow(4);
  }
  WholeScreenViewport();
  ClampField(field);
}

void DrawButton(int column, int row, int face, int width, const std::string& text, bool pressed) {
  const int bx = column * 8;
  const int by = row * 8;
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Top);
  gfx::SetFillStyleSolid(face);
  HidePointer();
  gfx::SetViewPort(bx, by, bx + width, by + 21, true);
  gfx::Bar(0, 0, width - 1, 20);
  gfx::SetColor(pressed ? face : 8);
  gfx::Line(0, 21, width, 21);
  gfx::Line(width, 0, width, 21);
  gfx::SetColor(15);
  const int d = pressed ? 1 : 0;
  gfx::Rectangle(4 + d, 3 + d, width - 6 + d, 17 + d);
  gfx::OutTextXY(7 + d, 7 + d, text);
  WholeScreenViewport();
}

}  // namespace

std::string FieldValueText(const FormField& field) {
  switch (field.Kind) {
    case ChoiceKind: {
      const bool on = field.ChoiceValue && *field.ChoiceValue == 1;
      return Counted(on ? field.TrueText : field.FalseText, kFieldTextMax);
    }
    case ByteKind: {
      const float v = field.ByteValue ? static_cast<float>(*field.ByteValue) : 0.0f;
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
  gfx::SetViewPort(x - c + 6, y, x + 6, y + 15, true);
  gfx::SetFillStyleSolid(selected ? 4 : 1);
  gfx::SetColor(15);
  gfx::Bar(0, 0, c, 15);
  gfx::Rectangle(0, 0, c, 15);
  gfx::OutTextXY(3, 5, FieldValueText(field) + Counted(field.UnitText, kFieldTextMax));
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
  gfx::SetViewPort(x - a - 6, y - 2, x + 26, y + 19, true);
  gfx::SetColor(0);
  gfx::Rectangle(1, 1, a + 23, 18);
  // Caption box.
  const int b = lwu * 8 + 4;
  gfx::SetViewPort(x - b, y, x, y + 15, true);
  gfx::SetFillStyleSolid(15);
  gfx::Bar(0, 0, b, 15);
  gfx::SetColor(0);
  gfx::OutTextXY(3, 5, label);
  // Adjust button.
  AdjustButtonViewport(field);
  gfx::SetColor(15);
  gfx::SetFillStyleSolid(8);
  gfx::Bar(0, 0, 14, 15);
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

bool ButtonHit(int16_t column, int16_t row) {
  const int dx = PointerCellX() - column;
  const int dy = PointerCellY() - row;
  return dx >= 0 && dx <= 6 && (dy == 0 || dy == 1) && MouseState.MouseButtons == 1;
}

void RunFieldForm(FieldFormRecord& form, bool& ok, bool& changed) {
  HidePointer();
  bool stepped = false;
  int factor = 5;  // the auto-repeat factor
  int16_t held = 0;
  FieldFormState.CurrentField = 1;
  bool cancelled = false;
  HidePointer();
  const int count = form.FieldCount < 1
                        ? 1
                        : (form.FieldCount > kMaxFormFields ? kMaxFormFields : form.FieldCount);
  uint8_t& current = FieldFormState.CurrentField;

  WholeScreenViewport();
  DrawScreenFrame(Counted(form.Title, kFormTitleMax));
  gfx::SetFillStyleSolid(1);
  gfx::Bar(100, 25, 540, 65);
  gfx::SetColor(0);
  gfx::Rectangle(99, 24, 541, 66);
  gfx::SetColor(15);
  gfx::OutTextXY(320, 31, "Cursor to highlight required option");
  gfx::OutTextXY(320, 46, "Use + & - to adjust");
  gfx::OutTextXY(320, 61, "Enter to accept changes or Esc. to quit without saving");
  DrawCancelButton(form, false);
  DrawOkButton(form, false);
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Top);
  for (int i = 1; i <= count; ++i) DrawField(form.Fields[static_cast<size_t>(i)], i == current);

  for (;;) {
    WholeScreenViewport();
    ForceShowPointer();
    platform::Delay(20);
    PollMouse();
    // While a button stays down, each pass waits a little less before the next step.
    if (held != 0) {
      int n = (factor / 2) * 20;
      while (n != 0 && MouseState.MouseButtons != 0) {
        PollMouse();
        platform::Delay(factor);
        --n;
      }
    }
    PollMouse();
    held = MouseState.MouseButtons;
    const int cx = PointerCellX();
    const int cy = PointerCellY();
    gfx::SetColor(15);
    if (held == 0) {
      factor = 5;
      if (!platform::KeyPressed()) continue;
    }
    HidePointer();

    if (platform::KeyPressed()) {
      const int k = std::toupper(platform::ReadKey());
      FlushTypeAhead();  // the scan code of a cursor key whose zero was just read stays
      FormField& f = form.Fields[current];
      if (k == platform::kScanUp || k == platform::kScanDown) {
        const uint8_t old = current;
        if (k == platform::kScanUp) {
          current = current <= 1 ? static_cast<uint8_t>(count) : static_cast<uint8_t>(current - 1);
        } else {
          current = current >= count ? 1 : static_cast<uint8_t>(current + 1);
        }
        DrawFieldValue(form.Fields[old], false);
        DrawFieldValue(form.Fields[current], true);
      } else if (k == '+') {
        IncreaseField(f);
        DrawFieldValue(f, true);
        stepped = true;
      } else if (k == '-') {
        DecreaseField(f);
        DrawFieldValue(f, true);
        stepped = true;
      } else if (k == platform::kKeyEnter) {
        ok = true;
        if (stepped) changed = true;
      } else if (k == platform::kKeyEsc) {
        cancelled = true;
      }
      WholeScreenViewport();
    }

    if (held != 0) {
      for (int i = 1; i <= count; ++i) {
        FormField& f = form.Fields[static_cast<size_t>(i)];
        if (cy == f.Row || cy == f.Row + 1) {
          if (i != current) DrawFieldValue(form.Fields[current], false);
          current = static_cast<uint8_t>(i);
          DrawFieldValue(f, true);
        }
        if (cx == f.Column + 1 || cx == f.Column + 2) {
          if (cy == f.Row || cy == f.Row + 1) {
            if (cy == f.Row) {
              IncreaseField(f);
            } else {
              DecreaseField(f);
            }
            stepped = true;
            DrawFieldValue(f, true);
          }
        }
      }
      WholeScreenViewport();
    }

    factor = factor > 1 ? factor - 1 : 1;
    if (ButtonHit(form.CancelColumn, form.CancelRow)) cancelled = true;
    if (ButtonHit(form.OkColumn, form.OkRow)) ok = true;
    if (cancelled || ok) break;
  }

  if (cancelled) DrawCancelButton(form, true);
  if (ok) {
    DrawOkButton(form, true);
    ok = true;
    if (stepped) changed = true;
  }
  platform::Delay(100);
  HidePointer();
}
