// The connection check with its error report, run by every screen before it reads or writes a
// unit: while no unit of the right kind answers, the failure signal, the ERROR REPORT screen
// and a key, until the unit answers or the user presses Esc.
#pragma once

#include "link/unit_link.h"

namespace maintenance {

// True when the unit showed the check word and type number; false when the user pressed Esc.
bool CheckConnection(unit_link::UnitLink& link);

}  // namespace maintenance
