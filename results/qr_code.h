// A QR code of a short text (an address to point a phone at), made by libqrencode, and the
// ways it is shown: an SVG picture, lines of UTF-8 blocks for a terminal, and squares on a cairo
// page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace results {

struct QrCode {
  int size = 0;            // modules a side, without the quiet zone
  std::vector<bool> dark;  // size * size, row by row
  bool Dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<size_t>(y * size + x)];
  }
};

// The modules QR gives the text (8-bit mode, error correction M); nothing when the text is empty
// or too long for a QR code.
std::optional<QrCode> EncodeQr(const std::string& text);

// The quiet zone every picture keeps round the code, in modules.
constexpr int kQrQuietZone = 4;

// An SVG picture, one path of dark squares on white, scaling to its box.
std::string QrSvg(const QrCode& code);

// The code as lines of UTF-8 half blocks (two modules a character cell, upper and lower), dark
// modules dark on a light terminal and light on a dark one: the lines paint both.
std::string QrTerminalBlocks(const QrCode& code);

}  // namespace results
