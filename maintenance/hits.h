// Main-menu choices "View hits data" and "Clear hits data".
#pragma once

#include "link/unit_link.h"

namespace maintenance {

void ViewHits(unit_link::UnitLink& link);
void ClearHits(unit_link::UnitLink& link);

}  // namespace maintenance
