#include "maintenance/rules_editor.h"

#include "records/settings.h"
#include "screen/field_form.h"

namespace maintenance {

namespace {

// A numeric field of the two rules-style forms, anchored at text-cell column 54.
screen::FormField NumberField(uint8_t kind, const char* label, const char* unit, float step,
                              float min, float max, float scale, int16_t row, int16_t width,
                              int16_t decimals) {
  screen::FormField f;
  f.Label = label;
  f.Kind = kind;
  f.UnitText = unit;
  f.Step = step;
  f.Minimum = min;
  f.Maximum = max;
  f.Scale = scale;
  f.Column = 54;
  f.Row = row;
  f.Width = width;
  f.Decimals = decimals;
  return f;
}

}  // namespace

screen::FormField ByteField(const char* label, uint8_t* value, const char* unit, float step,
                            float min, float max, float scale, int16_t row, int16_t width,
                            int16_t decimals) {
  screen::FormField f =
      NumberField(screen::ByteKind, label, unit, step, min, max, scale, row, width, decimals);
  f.ByteValue = value;
  return f;
}

screen::FormField IntegerField(const char* label, int16_t* value, const char* unit, float step,
                               float min, float max, float scale, int16_t row, int16_t width) {
  screen::FormField f =
      NumberField(screen::IntegerKind, label, unit, step, min, max, scale, row, width, 0);
  f.IntValue = value;
  return f;
}

void FillRulesFields(int first, records::RulesRecord& r) {
  auto at = [first](int n) -> screen::FormField& {
    return screen::FieldForm.Fields[static_cast<size_t>(first + n)];
  };
  at(0) = ByteField("Length of a fire burst", &r.BurstLength, " seconds", 2.0f, 2.0f, 250.0f, 0.02f,
                    16, 4, 2);
  at(1) = IntegerField("Ammunition supply", &r.AmmunitionSupply, " bursts", 10.0f, 10.0f, 10000.0f,
                       1.0f, 19, 5);
  at(2) = IntegerField("First servo position", &r.FirstServoPosition, " %", 1.0f, -50.0f, 50.0f,
                       2.0f, 22, 4);
  at(3) = IntegerField("Second servo position", &r.SecondServoPosition, " %", 1.0f, -50.0f, 50.0f,
                       2.0f, 25, 4);
  at(4) = ByteField("Number of servo wags", &r.ServoWags, "", 1.0f, 0.0f, 10.0f, 1.0f, 28, 2, 0);
  at(5) = ByteField("Servo holds 1st position for", &r.FirstHoldTime, " seconds", 1.0f, 1.0f,
                    250.0f, 0.02f, 31, 5, 2);
  at(6) = ByteField("Servo holds 2nd position for", &r.SecondHoldTime, " seconds", 1.0f, 1.0f,
                    250.0f, 0.02f, 34, 5, 2);
  at(7) = ByteField("Normal control between wags for", &r.NormalControlTime, " seconds", 1.0f, 1.0f,
                    250.0f, 0.02f, 37, 5, 2);
}

void StartRulesStyleForm(const char* title, uint8_t field_count) {
  screen::FieldForm = screen::FieldFormRecord();
  screen::FieldForm.Title = title;
  screen::FieldForm.FieldCount = field_count;
  screen::FieldForm.OkColumn = 65;
  screen::FieldForm.OkRow = 50;
  screen::FieldForm.CancelColumn = 65;
  screen::FieldForm.CancelRow = 46;
}

void FillRulesForm(records::RulesRecord& r) {
  StartRulesStyleForm("SETUP ZOL RULES FOR THIS COMBAT SESSION", 8);
  FillRulesFields(1, r);
}

void EditContestRules() {
  records::LoadRules();
  // The form edits a copy, so that CANCEL leaves CurrentRules alone.
  records::RulesRecord editing = records::CurrentRules;
  FillRulesForm(editing);
  bool ok = false;
  bool changed = false;
  screen::RunFieldForm(screen::FieldForm, ok, changed);
  if (!ok) return;
  // OK always saves, whether or not anything was changed.
  records::SaveRules(editing);
}

}  // namespace maintenance
