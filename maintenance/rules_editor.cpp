/*
 * Builds the form for the combat rules and runs it on a copy of the current rules, which is saved
 * only on OK. The form is the shared screen::FieldForm, and its fields hold pointers into the
 * rules record they were filled from, so that record must live as long as the form is in use.
 * StartRulesStyleForm has to come before the fields are filled, because it replaces the whole
 * form.
 */
#include "maintenance/rules_editor.h"

#include "records/rules_display.h"
#include "records/settings.h"
#include "screen/field_form.h"

namespace maintenance {

namespace {

// A numeric field of the two rules-style forms, anchored at text-cell column 54.
screen::FormField NumberField(uint8_t kind, const char* label, const char* unit, float step,
                              float min, float max, float scale, int16_t row, int16_t width,
                              int16_t decimals) {
  // The value pointer is not set here: ByteField and IntegerField each set the one that belongs to
  // their kind.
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
  // The field keeps the address, not the value, and so stays tied to the caller's variable.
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
    // Rule n goes to entry first + n: with first = 1, the eight rules fill entries 1 to 8. The
    // entries must exist in the form, as nothing here checks the index.
    return screen::FieldForm.Fields[static_cast<size_t>(first + n)];
  };
  const auto& k = records::kRulesFields;
  // Label, unit, scale and decimals come from kRulesFields, while step, limits, row and width are
  // given here, so the index into k and the record member must name the same rule. Rows go up by
  // 3, from 16 to 37. The upper limits suit the storage: at most 250 for a byte, and 10000 or
  // signed values for an int16_t.
  at(0) = ByteField(k[0].label, &r.BurstLength, k[0].unit, 2.0f, 2.0f, 250.0f, k[0].scale, 16, 4,
                    static_cast<int16_t>(k[0].decimals));
  at(1) = IntegerField(k[1].label, &r.AmmunitionSupply, k[1].unit, 10.0f, 10.0f, 10000.0f,
                       k[1].scale, 19, 5);
  at(2) = IntegerField(k[2].label, &r.FirstServoPosition, k[2].unit, 1.0f, -50.0f, 50.0f,
                       k[2].scale, 22, 4);
  at(3) = IntegerField(k[3].label, &r.SecondServoPosition, k[3].unit, 1.0f, -50.0f, 50.0f,
                       k[3].scale, 25, 4);
  at(4) = ByteField(k[4].label, &r.ServoWags, k[4].unit, 1.0f, 0.0f, 10.0f, k[4].scale, 28, 2,
                    static_cast<int16_t>(k[4].decimals));
  at(5) = ByteField(k[5].label, &r.FirstHoldTime, k[5].unit, 1.0f, 1.0f, 250.0f, k[5].scale, 31, 5,
                    static_cast<int16_t>(k[5].decimals));
  at(6) = ByteField(k[6].label, &r.SecondHoldTime, k[6].unit, 1.0f, 1.0f, 250.0f, k[6].scale, 34, 5,
                    static_cast<int16_t>(k[6].decimals));
  at(7) = ByteField(k[7].label, &r.NormalControlTime, k[7].unit, 1.0f, 1.0f, 250.0f, k[7].scale, 37,
                    5, static_cast<int16_t>(k[7].decimals));
}

void StartRulesStyleForm(const char* title, uint8_t field_count) {
  // A fresh record drops the fields and settings of whichever form was used before.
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
  // Starting at entry 1 with eight rules matches the field count of 8 given above.
  FillRulesFields(1, r);
}

void EditContestRules() {
  // Reads the saved rules again, so that editing starts from them and not from what CurrentRules
  // held before.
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
