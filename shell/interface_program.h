// The interface program: start-up, the main menu and shutdown.
#pragma once

#include <array>
#include <cstdint>

namespace shell {

struct ShellStateRecord {
  int16_t MenuChoice = 1;                   // the last confirmed main-menu choice
  std::array<uint8_t, 2048> GlyphBuffer{};  // FNTIMG.DAT; codes 128 to 255 from its second half
  bool StartedUp = false;                   // every file start-up reads has been read
};

extern ShellStateRecord ShellState;

// Runs the whole program; it ends through runtime::ProgramExit and does not return.
[[noreturn]] void RunInterfaceProgram();

// The parts of it, for tests.
void StartUp();
void MainMenu();
[[noreturn]] void ShutDown();
void RunMenuChoice(int16_t choice);

}  // namespace shell
