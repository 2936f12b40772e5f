// The interface program: start-up, the main menu and shutdown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "link/unit_link.h"

namespace shell {

// FNTIMG.DAT, read at start-up: the glyphs of codes 128 to 255 are its second half, and the
// graphics surface draws them from it until the program ends.
using GlyphBuffer = std::array<uint8_t, 2048>;

// Runs the whole program on the unit link; started (when set) is called once start-up has read
// every file it reads. It ends through runtime::ProgramExit and does not return.
[[noreturn]] void RunInterfaceProgram(unit_link::UnitLink& link,
                                      const std::function<void()>& started = {});

// The parts of it, for tests. glyphs must last until the program ends.
void StartUp(unit_link::UnitLink& link, GlyphBuffer& glyphs);
void MainMenu(unit_link::UnitLink& link);
[[noreturn]] void ShutDown(unit_link::UnitLink& link);
void RunMenuChoice(unit_link::UnitLink& link, int16_t choice);

}  // namespace shell
