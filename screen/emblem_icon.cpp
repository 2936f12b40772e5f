#include "screen/emblem_icon.h"

#include <algorithm>
#include <cmath>

#include "screen/frame.h"

namespace screen {

namespace {

// The frame's corner yellow (palette entry 14 as the frame sets it: 57, 50, 2 of 63) and black.
constexpr uint32_t kYellow = (57 * 255 / 63) << 16 | (50 * 255 / 63) << 8 | (2 * 255 / 63);
constexpr int kSamples = 4;  // per pixel and direction, for smooth edges at every size

// The emblem covers the point (x, y) in emblem units: row y spans y to y + 1, and a segment's
// columns x1 to x2 span x1 to x2 + 1.
bool InEmblem(double x, double y) {
  const int row = static_cast<int>(std::floor(y));
  const int column = static_cast<int>(std::floor(x));
  for (const EmblemSegment& s : kEmblemFigure) {
    if (s.y == row && column >= s.x1 && column <= s.x2) return true;
  }
  return false;
}

bool InRoundedSquare(double x, double y, double size, double radius) {
  const double cx = std::clamp(x, radius, size - radius);
  const double cy = std::clamp(y, radius, size - radius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

uint32_t Mix(uint32_t colour, double ink) {  // colour darkened towards black by ink (0 to 1)
  auto part = [&](int shift) {
    const double v = static_cast<double>((colour >> shift) & 0xFF) * (1.0 - ink);
    return static_cast<uint32_t>(std::lround(v)) << shift;
  };
  return part(16) | part(8) | part(0);
}

}  // namespace

std::vector<uint32_t> EmblemIcon(int size) {
  size = std::max(size, 16);
  std::vector<uint32_t> pixels(static_cast<size_t>(size * size));
  // The emblem (41 x 26 units, rows 1 to 26) across 80 % of the width, centred.
  const double unit = 0.8 * size / 41.0;
  const double left = (size - 41.0 * unit) / 2, top = (size - 26.0 * unit) / 2 - unit;
  const double radius = 0.18 * size;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int inside = 0, ink = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          if (!InRoundedSquare(x, y, size, radius)) continue;
          ++inside;
          if (InEmblem((x - left) / unit, (y - top) / unit)) ++ink;
        }
      }
      const int all = kSamples * kSamples;
      const auto alpha = static_cast<uint32_t>(inside * 255 / all);
      const double ink_share = inside ? static_cast<double>(ink) / inside : 0.0;
      pixels[static_cast<size_t>(py * size + px)] = alpha << 24 | Mix(kYellow, ink_share);
    }
  }
  return pixels;
}

}  // namespace screen
