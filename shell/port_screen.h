// Main-menu choice "Change PC-Kestrix Interface port".
#pragma once

#include "link/unit_link.h"

namespace shell {

void SelectPrinterPort(unit_link::UnitLink& link);

}  // namespace shell
