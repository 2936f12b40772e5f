// The desktop icon is the emblem of the screen frame: black where the emblem's segments are, the
// frame's yellow round it, transparent only at the rounded corners.
#include "screen/emblem_icon.h"

#include <gtest/gtest.h>

#include "screen/frame.h"

namespace {

TEST(EmblemIcon, ShowsTheEmblemBlackOnTheFramesYellow) {
  const int size = 256;
  const std::vector<uint32_t> icon = screen::EmblemIcon(size);
  ASSERT_EQ(icon.size(), static_cast<size_t>(size * size));
  auto at = [&](double x, double y) {
    return icon[static_cast<size_t>(static_cast<int>(y) * size + static_cast<int>(x))];
  };
  // The emblem's 41 x 26 units across 80 % of the width, centred.
  const double unit = 0.8 * size / 41.0;
  const double left = (size - 41 * unit) / 2, top = (size - 26 * unit) / 2 - unit;
  for (const screen::EmblemSegment& s : screen::kEmblemFigure) {
    for (int x = s.x1; x <= s.x2; ++x) {
      EXPECT_EQ(at(left + (x + 0.5) * unit, top + (s.y + 0.5) * unit), 0xFF000000u)
          << "segment of row " << s.y << ", column " << x;
    }
  }
  const uint32_t yellow = 0xFF000000u | (57 * 255 / 63) << 16 | (50 * 255 / 63) << 8 | 2 * 255 / 63;
  EXPECT_EQ(at(left + 2.5 * unit, top + 2.5 * unit), yellow);  // beside the nose
  EXPECT_EQ(at(size / 2.0, 8), yellow);                        // above the emblem
  EXPECT_EQ(at(size / 2.0, size - 8), yellow);                 // below it
  for (const auto& corner : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) {
    EXPECT_EQ(at(corner.first, corner.second) >> 24, 0u) << "corner " << corner.first;
  }
}

}  // namespace
