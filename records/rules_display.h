// The contest rules as people read them: each field's label, its unit and the scale from the
// stored value to the shown one (times in 20 ms units shown as seconds, servo positions as
// percent). The rules editor's form and kstx-results' rules block both show them so.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/rules_record.h"

namespace records {

struct RulesField {
  const char* label;
  const char* unit;  // with its leading blank, or empty
  float scale;       // shown = stored * scale
  int decimals;      // the shown value's decimals
};

constexpr size_t kRulesFieldCount = 8;

// In the record's order: burst length, ammunition supply, the two servo positions, servo wags,
// the two hold times, the normal control time.
extern const std::array<RulesField, kRulesFieldCount> kRulesFields;

// Field i's stored value in rules.
int RulesFieldValue(const RulesRecord& rules, size_t i);

// "2.00 seconds", "200 bursts", "-100 %": field i as shown.
std::string RulesFieldText(const RulesRecord& rules, size_t i);

}  // namespace records
