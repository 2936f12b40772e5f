// One line of typed text in a red box on the graphics screen, ended by Enter or Esc.
#pragma once

#include <cstdint>
#include <string>

namespace screen {

constexpr size_t kTextLineCapacity = 255;

// Edits text in place (up to 255 characters), echoing every change at once. x is the first
// character's left edge, y the top of the box. ok is true after Enter, false after Esc; on Esc
// the text keeps what was typed.
void TextLineInput(int16_t x, int16_t y, std::string& text, bool& ok);

}  // namespace screen
