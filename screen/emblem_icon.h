// The program's emblem as a desktop icon: the black emblem of the screen frame's corner on its
// yellow, in a square with rounded corners.
#pragma once

#include <cstdint>
#include <vector>

namespace screen {

// size x size pixels (size 16 or more), 0xAARRGGBB, top row first; the corners are transparent.
std::vector<uint32_t> EmblemIcon(int size);

}  // namespace screen
