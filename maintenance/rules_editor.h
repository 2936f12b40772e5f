// The contest rules editor: the eight rules every unit receives at registration and after result
// collection, adjusted in the field form and saved in "Rules.dat" after OK. No unit is needed.
#pragma once

#include <cstdint>

namespace records {
struct RulesRecord;
}
namespace screen {
struct FormField;
}

namespace maintenance {

// Main-menu choice "Change contest rules", and the first step of a new pilot list.
void EditContestRules();

// Fills the field form with the rules form, its fields editing the given record.
void FillRulesForm(records::RulesRecord& rules);

// Clears the field form for the rules form or the unit setup form: the title, the number of
// fields and the buttons where both forms have them (CANCEL above OK at the right).
void StartRulesStyleForm(const char* title, uint8_t field_count);

// The eight rules fields (same labels, limits and rows in the rules form and in the unit setup
// form) as fields first to first + 7 of the field form.
void FillRulesFields(int first, records::RulesRecord& rules);

// Numeric fields of the rules and setup forms, anchored at text-cell column 54 on the given row.
screen::FormField ByteField(const char* label, uint8_t* value, const char* unit, float step,
                            float min, float max, float scale, int16_t row, int16_t width,
                            int16_t decimals);
screen::FormField IntegerField(const char* label, int16_t* value, const char* unit, float step,
                               float min, float max, float scale, int16_t row, int16_t width);

}  // namespace maintenance
