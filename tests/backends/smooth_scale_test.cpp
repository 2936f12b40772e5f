// The smooth scaler gives, pixel for pixel, what blending each drawable pixel's four canvas
// pixels one at a time gives (across the two columns of its tap in each of the two rows, then
// down): at fractions above and below 1, for the whole picture and for changed rectangles, on a
// picture of few colours with flat areas, lines and text-like specks, as the program draws.
#include "backends/smooth_scale.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using backends::CanvasPlacement;
using backends::LayoutRect;
using backends::LayoutSize;

// The blend of one drawable pixel, as the window drew it before it kept rows alike and blended
// several pixels at once.
uint32_t OnePixel(const std::vector<uint32_t>& canvas, int canvas_w, int src_x,
                  const CanvasPlacement& p, int dx, int dy) {
  const CanvasPlacement::Tap tx = p.TapX(dx), ty = p.TapY(dy);
  const auto at = [&](int x, int y) {
    return canvas[static_cast<size_t>(y) * canvas_w + src_x + x];
  };
  const auto across = [&](int y) {
    return tx.next > 0 ? backends::BlendPixels(at(tx.at, y), at(tx.at + 1, y), tx.next)
                       : at(tx.at, y);
  };
  const uint32_t a = across(ty.at);
  return ty.next > 0 ? backends::BlendPixels(a, across(ty.at + 1), ty.next) : a;
}

// 840 x 480 in 16 colours: bands of flat colour, boxes, lines one pixel wide and specks.
std::vector<uint32_t> Picture(int w, int h) {
  std::mt19937 random(7);
  uint32_t colours[16];
  for (uint32_t& c : colours) c = random();
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int c = (y / 37 + x / 91) % 4;
      if (x % 53 == 0 || y % 29 == 0) c = 5;
      if ((x / 8 + y / 8) % 3 == 0 && random() % 4 == 0) c = 8 + static_cast<int>(random() % 8);
      px[static_cast<size_t>(y) * w + x] = colours[c];
    }
  }
  return px;
}

TEST(SmoothScale, GivesWhatBlendingEachPixelAloneGives) {
  constexpr int kW = 840, kH = 480;
  const std::vector<uint32_t> canvas = Picture(kW, kH);
  struct Case {
    LayoutSize canvas, drawable;
    int src_x;  // 640: the panel's columns of the canvas
  } cases[] = {
      {{840, 480}, {1366, 768}, 0},   // 1.6x
      {{840, 480}, {1400, 800}, 0},   // 1.65x
      {{640, 480}, {1920, 1080}, 0},  // 2.25x, the program screen alone
      {{840, 480}, {738, 422}, 0},    // shrunk to 0.88
      {{840, 480}, {420, 240}, 0},    // half
      {{200, 480}, {320, 768}, 640},  // the panel at 1.6x
  };
  for (const Case& c : cases) {
    const CanvasPlacement p = backends::PlaceCanvas(c.canvas, c.drawable);
    ASSERT_TRUE(p.smooth);
    const backends::SmoothView view(p);
    const int pitch = c.drawable.w * 4 + 12;
    const LayoutRect rects[] = {{0, 0, c.canvas.w, c.canvas.h},
                                {13, 150, 300, 16},
                                {0, 0, 1, 1},
                                {c.canvas.w - 7, c.canvas.h - 9, 7, 9},
                                {100, 20, 3, 400}};
    for (const LayoutRect& r : rects) {
      const LayoutRect d = p.DrawableRect(r);
      std::vector<uint8_t> target(static_cast<size_t>(pitch) * c.drawable.h, 0);
      backends::SmoothScratch scratch;
      backends::ScaleSmooth(view, canvas.data(), kW, c.src_x, d, target.data(), pitch, &scratch);
      const std::string what = std::to_string(c.canvas.w) + " in " + std::to_string(c.drawable.w) +
                               "x" + std::to_string(c.drawable.h) + ", rectangle " +
                               std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                               std::to_string(r.w) + "x" + std::to_string(r.h);
      for (int y = d.y; y < d.y + d.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(target.data() + y * pitch);
        for (int x = d.x; x < d.x + d.w; ++x) {
          ASSERT_EQ(row[x], OnePixel(canvas, kW, c.src_x, p, x - p.dest.x, y - p.dest.y))
              << what << " at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
