// Main-menu choices "New pilot list" and "Add to pilot list": registering units into a contest.
// Also the message band that the contest screens show their prompts and outcomes in.
#pragma once

#include <cstdint>

#include "link/unit_link.h"

namespace contest_screens {

void NewPilotList(unit_link::UnitLink& link);
void AddToPilotList(unit_link::UnitLink& link);

enum class RegistrationMode {
  New,  // a fresh list under a fresh session code
  Add,  // the list of the contest file, extended
};

// The registration loop shared by both choices: registers units until the list is closed by
// Esc or by reaching 30 pilots, then saves the contest file.
void RegisterPilots(unit_link::UnitLink& link, RegistrationMode mode);

// The registration screen listing pilots 1 to listCount of CurrentContest.
void DrawRegistrationScreen(RegistrationMode mode, int16_t listCount);

// The band near the top of the screen, filled and outlined in the ink colour, which becomes the
// drawing colour. Leaves text justified left and vertically centred.
void MessageBand(int16_t fillColour, int16_t inkColour);

}  // namespace contest_screens
