/*
 * Turns text in the PC character set into UTF-8: each byte picks a code point from kCp437, which
 * AppendUtf8 adds as one to four bytes.
 */
#include "platform/cp437.h"

namespace platform {

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
  for (const char c : bytes) AppendUtf8(out, kCp437[static_cast<uint8_t>(c)]);
  return out;
}

void AppendUtf8(std::string& out, uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // For example, U+00E9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace platform
