// Restoring a unit to its factory state: check word and type number, the default rules, ident 1
// and a cleared data area (hit table, counters and session code), one unit after another.
#pragma once

#include "link/unit_link.h"

namespace maintenance {

// Main-menu choice "Restore Default settings".
void RestoreFactoryDefaults(unit_link::UnitLink& link);

}  // namespace maintenance
