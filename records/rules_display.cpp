/*
 * Turns stored contest rules into display text: a table row gives the scale, decimals and unit,
 * and a switch on the same index picks the stored number, so rows and cases must stay in step.
 */
#include "records/rules_display.h"

#include <cstdio>

namespace records {

const std::array<RulesField, kRulesFieldCount> kRulesFields = {{
    {"Length of a fire burst", " seconds", 0.02f, 2},
    {"Ammunition supply", " bursts", 1.0f, 0},
    {"First servo position", " %", 2.0f, 0},
    {"Second servo position", " %", 2.0f, 0},
    {"Number of servo wags", "", 1.0f, 0},
    {"Servo holds 1st position for", " seconds", 0.02f, 2},
    {"Servo holds 2nd position for", " seconds", 0.02f, 2},
    {"Normal control between wags for", " seconds", 0.02f, 2},
}};

int RulesFieldValue(const RulesRecord& r, size_t i) {
  switch (i) {
    case 0:
      return r.BurstLength;
    case 1:
      return r.AmmunitionSupply;
    case 2:
      return r.FirstServoPosition;
    case 3:
      return r.SecondServoPosition;
    case 4:
      return r.ServoWags;
    case 5:
      return r.FirstHoldTime;
    case 6:
      return r.SecondHoldTime;
    default:
      return r.NormalControlTime;
  }
}

std::string RulesFieldText(const RulesRecord& rules, size_t i) {
  // at() throws for an index above 7, which the switch above would take as NormalControlTime.
  const RulesField& f = kRulesFields.at(i);
  char buf[32];
  // A stored 25 with scale 0.02 and 2 decimals gives "0.50", then " seconds".
  std::snprintf(buf, sizeof buf, "%.*f", f.decimals,
                static_cast<double>(static_cast<float>(RulesFieldValue(rules, i)) * f.scale));
  return buf + std::string(f.unit);
}

}  // namespace records
