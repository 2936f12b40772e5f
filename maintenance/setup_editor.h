// The unit setup editor: reads the 48-byte setup block of the connected unit, lets the user
// adjust its ident and its own copy of the rules in the field form, and writes the whole block
// back, reading it back to verify, up to four times in a row before it reports a failure.
#pragma once

#include <array>
#include <cstdint>

#include "link/unit_link.h"
#include "records/rules_record.h"
#include "records/unit_map.h"

namespace maintenance {

// The setup block (unit addresses 0 to 47) turned into the values the form edits.
struct SetupValues {
  int16_t ShotsFired = 0;
  int16_t Powerings = 0;
  uint8_t Ident = 0;
  records::RulesRecord Rules;  // the unit's own copy of the rules
};

using SetupBlock = std::array<uint8_t, records::kSetupBlockSize>;

constexpr int kSetupWriteAttempts = 4;

// Main-menu choice "Set up Kestrix unit".
void SetUpUnit(unit_link::UnitLink& link);

SetupValues SetupValuesFromBlock(const SetupBlock& block);
// Puts the values back; the hit table and the session code stay as they are in the block.
void SetupValuesIntoBlock(const SetupValues& values, SetupBlock& block);
// Fills the field form with the setup form, its fields editing the given values.
void FillSetupForm(SetupValues& values);
// Up to four write passes with read-back; true when one of them verified.
bool WriteSetupBlock(unit_link::UnitLink& link, const SetupBlock& block);

}  // namespace maintenance
