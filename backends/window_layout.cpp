#include "backends/window_layout.h"

#include <algorithm>

namespace backends {
namespace {

// a * b / c rounded down, and rounded up, for the non-negative sizes met here.
int MulDivDown(int a, int b, int c) {
  return static_cast<int>(static_cast<long long>(a) * b / c);
}
int MulDivUp(int a, int b, int c) {
  return static_cast<int>((static_cast<long long>(a) * b + c - 1) / c);
}

}  // namespace

int DefaultScale(LayoutSize canvas, LayoutSize area) {
  if (canvas.w <= 0 || canvas.h <= 0) return 1;
  int factor = 1;
  while ((factor + 1) * canvas.w <= area.w && (factor + 1) * canvas.h <= area.h) ++factor;
  return factor;
}

LayoutRect CentreIn(LayoutRect area, LayoutSize window) {
  return {area.x + std::max(0, (area.w - window.w) / 2),
          area.y + std::max(0, (area.h - window.h) / 2), window.w, window.h};
}

CanvasPlacement PlaceCanvas(LayoutSize canvas, LayoutSize drawable) {
  CanvasPlacement p;
  p.canvas = canvas;
  if (canvas.w <= 0 || canvas.h <= 0 || drawable.w <= 0 || drawable.h <= 0) return p;
  const int factor = std::min(drawable.w / canvas.w, drawable.h / canvas.h);
  int w = 0, h = 0;
  if (factor >= 1) {
    p.factor = factor;
    w = canvas.w * factor;
    h = canvas.h * factor;
  } else if (static_cast<long long>(drawable.w) * canvas.h <=
             static_cast<long long>(drawable.h) * canvas.w) {
    w = drawable.w;  // the width limits: full width, the height in proportion
    h = std::max(1, MulDivDown(drawable.w, canvas.h, canvas.w));
  } else {
    h = drawable.h;
    w = std::max(1, MulDivDown(drawable.h, canvas.w, canvas.h));
  }
  p.dest = {(drawable.w - w) / 2, (drawable.h - h) / 2, w, h};
  return p;
}

int CanvasPlacement::SourceX(int dx) const {
  return MulDivDown(dx, canvas.w, dest.w);
}

int CanvasPlacement::SourceY(int dy) const {
  return MulDivDown(dy, canvas.h, dest.h);
}

LayoutRect CanvasPlacement::DrawableRect(LayoutRect r) const {
  const int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
  const int x2 = std::min(r.x + r.w, canvas.w), y2 = std::min(r.y + r.h, canvas.h);
  if (dest.Empty() || x1 >= x2 || y1 >= y2) return {};
  // Drawable column dx shows canvas column dx * canvas.w / dest.w (rounded down), so the
  // columns x1 to x2 - 1 are shown from ceil(x1 * dest.w / canvas.w) up to, but not including,
  // ceil(x2 * dest.w / canvas.w); likewise for rows.
  const int dx1 = MulDivUp(x1, dest.w, canvas.w), dx2 = MulDivUp(x2, dest.w, canvas.w);
  const int dy1 = MulDivUp(y1, dest.h, canvas.h), dy2 = MulDivUp(y2, dest.h, canvas.h);
  return {dest.x + dx1, dest.y + dy1, dx2 - dx1, dy2 - dy1};
}

bool CanvasPlacement::CanvasPoint(int x, int y, int* cx, int* cy) const {
  if (dest.Empty()) {
    *cx = *cy = 0;
    return false;
  }
  const int dx = x - dest.x, dy = y - dest.y;
  const bool inside = dx >= 0 && dx < dest.w && dy >= 0 && dy < dest.h;
  *cx = SourceX(std::clamp(dx, 0, dest.w - 1));
  *cy = SourceY(std::clamp(dy, 0, dest.h - 1));
  return inside;
}

}  // namespace backends
