// The unit setup editor: reads the 48-byte setup block of the connected unit, lets the user
// adjust its ident and its own copy of the rules in the field form, and writes the whole block
// back, reading it back to verify, up to four times in a row before it reports a failure.
#pragma once

#include "link/unit_link.h"
#include "records/unit_map.h"

namespace maintenance {

constexpr int kSetupWriteAttempts = 4;

// Main-menu choice "Set up Kestrix unit".
void SetUpUnit(unit_link::UnitLink& link);

// Fills the field form with the setup form, its fields editing the given values.
void FillSetupForm(records::SetupValues& values);
// Up to four write passes with read-back; true when one of them verified.
bool WriteSetupBlock(unit_link::UnitLink& link, const records::SetupBlock& block);

}  // namespace maintenance
