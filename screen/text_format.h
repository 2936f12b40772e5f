// Numbers as the screens and reports write them.
#pragma once

#include <string>

namespace screen {

// value's decimal text padded on the left with blanks to cells characters (a longer number is
// not cut).
inline std::string RightAligned(int value, size_t cells) {
  std::string text = std::to_string(value);
  if (text.size() < cells) text.insert(0, cells - text.size(), ' ');
  return text;
}

}  // namespace screen
