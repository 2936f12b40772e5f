// The smoothed scale of the window's picture: each drawable pixel blends the two canvas columns
// of its column's tap in each of the two canvas rows of its row's tap (see CanvasPlacement),
// each byte of the pixels on its own, as (first * (256 - weight) + second * weight) >> 8. A
// canvas row blended across is made once for all the drawable rows that use it; a drawable row
// whose two canvas rows are alike is that row, and the blend down is done several pixels at a
// time. Pure arithmetic on pixel arrays, so that it can be checked without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/window_layout.h"

namespace backends {

// One byte of each of a and b at a time: a weighted 256 - w, b weighted w.
uint32_t BlendPixels(uint32_t a, uint32_t b, int w);

// A smooth placement and the taps of its drawable columns and rows (TapX and TapY of each).
struct SmoothView {
  CanvasPlacement place;
  std::vector<CanvasPlacement::Tap> taps_x, taps_y;
  explicit SmoothView(const CanvasPlacement& p);
  SmoothView() = default;
};

// Rows blended across, kept between calls.
struct SmoothScratch {
  std::vector<uint32_t> a, b;
};

// Draws the drawable rectangle d (absolute, inside view.place.dest) into the target's pixels
// (32 bits each, pitch bytes a row) from the canvas (canvas_w pixels a row; the placement's
// canvas begins at its column src_x).
void ScaleSmooth(const SmoothView& view, const uint32_t* canvas, int canvas_w, int src_x,
                 const LayoutRect& d, uint8_t* target, int pitch, SmoothScratch* scratch);

}  // namespace backends
