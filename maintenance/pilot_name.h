// Main-menu choice "Pilot name", also run by pilot registration until a unit has a name.
#pragma once

#include "link/unit_link.h"

namespace maintenance {

// named: set when a name was written to the unit (true for a name, false for an empty one);
// left alone when nothing was written.
void PilotNameScreen(unit_link::UnitLink& link, bool& named);

}  // namespace maintenance
