/*
 * Scales canvas pixels into a target rectangle, blending first across and then down. A SmoothView
 * holds the column and row taps worked out in advance, so ScaleSmooth only looks them up.
 * ScaleSmooth walks down the rectangle with two blended rows in the caller's scratch, and blends
 * again only when a needed canvas row differs from the one held. BlendPixels and BlendRows use the
 * same arithmetic, so a pixel's result does not depend on which one made it.
 */
#include "backends/smooth_scale.h"

#include <cstring>
#include <utility>

namespace backends {
namespace {

// Two pixels as eight bytes, and as eight 16-bit lanes: 255 * 256 stays within 16 bits.
using Bytes8 = uint8_t __attribute__((vector_size(8)));
using Lanes8 = uint16_t __attribute__((vector_size(16)));

// out = a blended with b, n pixels, b weighted w: two pixels at a time where the processor
// takes eight 16-bit lanes at once (SSE2, NEON).
void BlendRows(const uint32_t* a, const uint32_t* b, uint32_t* out, int n, int w) {
  const auto v = static_cast<uint16_t>(256 - w), u = static_cast<uint16_t>(w);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    Bytes8 pa, pb;
    std::memcpy(&pa, a + i, sizeof pa);
    std::memcpy(&pb, b + i, sizeof pb);
    const Lanes8 blend =
        (__builtin_convertvector(pa, Lanes8) * v + __builtin_convertvector(pb, Lanes8) * u) >> 8;
    const Bytes8 o = __builtin_convertvector(blend, Bytes8);
    std::memcpy(out + i, &o, sizeof o);
  }
  for (; i < n; ++i) out[i] = BlendPixels(a[i], b[i], w);
}

}  // namespace

uint32_t BlendPixels(uint32_t a, uint32_t b, int w) {
  const uint32_t v = static_cast<uint32_t>(256 - w), u = static_cast<uint32_t>(w);
  // Two bytes share one multiply, 16 bits apart. The weights add up to 256, so neither sum spills
  // into its neighbour: bytes 100 and 200 with w 64 give (19200 + 12800) >> 8 = 125.
  const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * u) >> 8) & 0x00FF00FFu;
  // These sums already sit one byte up, so the mask alone drops their fractions.
  const uint32_t ga = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * u) & 0xFF00FF00u;
  return rb | ga;
}

SmoothView::SmoothView(const CanvasPlacement& p) : place(p) {
  for (int dx = 0; dx < p.dest.w; ++dx) taps_x.push_back(p.TapX(dx));
  for (int dy = 0; dy < p.dest.h; ++dy) taps_y.push_back(p.TapY(dy));
}

void ScaleSmooth(const SmoothView& view, const uint32_t* canvas, int canvas_w, int src_x,
                 const LayoutRect& d, uint8_t* target, int pitch, SmoothScratch* scratch) {
  const CanvasPlacement& place = view.place;
  const int dx0 = d.x - place.dest.x;
  const auto n = static_cast<size_t>(d.w);
  std::vector<uint32_t>& row_a_px = scratch->a;
  std::vector<uint32_t>& row_b_px = scratch->b;
  row_a_px.resize(n);
  row_b_px.resize(n);
  // Both end taps are read next, so d must be at least one pixel wide.
  const CanvasPlacement::Tap* taps = view.taps_x.data() + dx0;
  // The canvas columns the rectangle reads: a row alike over them blends across alike.
  const int first = taps[0].at, last = taps[n - 1].at + (taps[n - 1].next > 0 ? 1 : 0);
  const auto source = [&](int sy) { return canvas + static_cast<size_t>(sy) * canvas_w + src_x; };
  const auto alike = [&](int sy1, int sy2) {
    return sy1 == sy2 || std::memcmp(source(sy1) + first, source(sy2) + first,
                                     static_cast<size_t>(last - first + 1) * 4) == 0;
  };
  const auto across = [&](int sy, std::vector<uint32_t>& out) {
    const uint32_t* in = source(sy);
    for (size_t i = 0; i < n; ++i) {
      const CanvasPlacement::Tap t = taps[i];
      const uint32_t p = in[t.at];
      // With weight 0 the next column is not read, as it may lie past the canvas edge.
      out[i] = t.next > 0 ? BlendPixels(p, in[t.at + 1], t.next) : p;
    }
  };
  int row_a = -1, row_b = -1;  // the canvas rows now blended across in row_a_px and row_b_px
  for (int y = d.y; y < d.y + d.h; ++y) {
    const CanvasPlacement::Tap t = view.taps_y[static_cast<size_t>(y - place.dest.y)];
    const int sa = t.at, sb = t.next > 0 ? t.at + 1 : t.at;
    if (sa != row_a) {
      // Going from rows 4 and 5 to 5 and 6, the blended row 5 changes places and only row 6 is
      // made.
      if (sa == row_b) {
        std::swap(row_a_px, row_b_px);
        row_b = -1;
      } else if (row_a < 0 || !alike(sa, row_a)) {
        across(sa, row_a_px);
      }
      row_a = sa;
    }
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * pitch) + d.x;
    // Weight 0 always ends here, because sb is then sa.
    if (alike(sb, row_a)) {
      std::memcpy(out, row_a_px.data(), n * 4);
      continue;
    }
    if (sb != row_b) {
      if (row_b < 0 || !alike(sb, row_b)) across(sb, row_b_px);
      row_b = sb;
    }
    BlendRows(row_a_px.data(), row_b_px.data(), out, d.w, t.next);
  }
}

}  // namespace backends
