// Restoring a unit to its factory state: check word and type number, the default rules, ident 1
// and a cleared data area (hit table, counters and session code), one unit after another.
#pragma once

namespace maintenance {

// Main-menu choice "Restore Default settings".
void RestoreFactoryDefaults();

}  // namespace maintenance
