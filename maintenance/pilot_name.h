// Main-menu choice "Pilot name", also run by pilot registration until a unit has a name.
#pragma once

// named: set to true only when a name was written to the unit (left alone otherwise).
void PilotNameScreen(bool& named);
