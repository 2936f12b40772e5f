// The interface program: start-up, the main menu and shutdown.
#pragma once

#include <array>
#include <cstdint>

#include "link/unit_link.h"

namespace shell {

struct ShellStateRecord {
  int16_t MenuChoice = 1;                   // the last confirmed main-menu choice
  std::array<uint8_t, 2048> GlyphBuffer{};  // FNTIMG.DAT; codes 128 to 255 from its second half
  bool StartedUp = false;                   // every file start-up reads has been read
};

extern ShellStateRecord ShellState;

// Runs the whole program on the unit link; it ends through runtime::ProgramExit and does not
// return.
[[noreturn]] void RunInterfaceProgram(unit_link::UnitLink& link);

// The parts of it, for tests.
void StartUp(unit_link::UnitLink& link);
void MainMenu(unit_link::UnitLink& link);
[[noreturn]] void ShutDown(unit_link::UnitLink& link);
void RunMenuChoice(unit_link::UnitLink& link, int16_t choice);

}  // namespace shell
