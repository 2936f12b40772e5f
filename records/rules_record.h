// The contest rules, as the program keeps them in memory. "Rules.dat" holds them in one form
// (records/settings.h), a unit's memory in another (records/unit_map.h).
#pragma once

#include <cstdint>

namespace records {

// Times count 20 ms units; servo positions run -50 to 50.
struct RulesRecord {
  uint8_t BurstLength = 0;
  int16_t AmmunitionSupply = 0;
  int16_t FirstServoPosition = 0;
  int16_t SecondServoPosition = 0;
  uint8_t ServoWags = 0;
  uint8_t FirstHoldTime = 0;
  uint8_t SecondHoldTime = 0;
  uint8_t NormalControlTime = 0;
};

}  // namespace records
