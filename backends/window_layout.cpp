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

// The centre of drawable pixel d, in canvas pixels, is (d + 1/2) * src / dst - 1/2: the two
// canvas pixels round it and the weight of the second, in 256ths.
CanvasPlacement::Tap MakeTap(int d, int src, int dst) {
  const long long num = (2LL * d + 1) * src - dst, den = 2LL * dst;
  if (num <= 0) return {0, 0};
  const int at = static_cast<int>(num / den);
  if (at >= src - 1) return {src - 1, 0};
  return {at, static_cast<int>(num % den * 256 / den)};
}

// The first of 0 .. n - 1 for which the (monotonic: false, then true) test holds; n if none.
template <typename Test>
int FirstWhere(int n, Test test) {
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (test(mid)) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo;
}

// The largest size of the canvas's proportions that fits the area.
LayoutSize FitInside(LayoutSize canvas, LayoutSize area) {
  if (static_cast<long long>(area.w) * canvas.h <= static_cast<long long>(area.h) * canvas.w) {
    return {area.w, std::max(1, MulDivDown(area.w, canvas.h, canvas.w))};  // the width limits
  }
  return {std::max(1, MulDivDown(area.h, canvas.w, canvas.h)), area.h};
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
  // A whole factor that leaves more than a quarter of the width unused gives way to the largest
  // fraction that fits, when that is larger.
  const int steps = factor >= 1 && 4LL * (drawable.w - factor * canvas.w) > drawable.w
                        ? static_cast<int>(std::min(1LL * drawable.w * kScaleSteps / canvas.w,
                                                    1LL * drawable.h * kScaleSteps / canvas.h))
                        : factor * kScaleSteps;
  int w = 0, h = 0;
  if (factor >= 1 && steps == factor * kScaleSteps) {
    p.factor = factor;
    p.steps = steps;
    w = canvas.w * factor;
    h = canvas.h * factor;
  } else if (factor >= 1) {
    p.steps = steps;
    p.smooth = true;
    w = MulDivDown(canvas.w, steps, kScaleSteps);
    h = MulDivDown(canvas.h, steps, kScaleSteps);
  } else {
    const LayoutSize fit = FitInside(canvas, drawable);
    p.smooth = true;
    w = fit.w;
    h = fit.h;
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

CanvasPlacement::Tap CanvasPlacement::TapX(int dx) const {
  return MakeTap(dx, canvas.w, dest.w);
}

CanvasPlacement::Tap CanvasPlacement::TapY(int dy) const {
  return MakeTap(dy, canvas.h, dest.h);
}

LayoutRect CanvasPlacement::DrawableRect(LayoutRect r) const {
  const int x1 = std::max(r.x, 0), y1 = std::max(r.y, 0);
  const int x2 = std::min(r.x + r.w, canvas.w), y2 = std::min(r.y + r.h, canvas.h);
  if (dest.Empty() || x1 >= x2 || y1 >= y2) return {};
  if (smooth) {
    // The pixels whose two taps reach into the rectangle: the taps move on monotonically.
    const auto reaches = [](Tap t, int from) { return t.at + (t.next > 0 ? 1 : 0) >= from; };
    const int dx1 = FirstWhere(dest.w, [&](int dx) { return reaches(TapX(dx), x1); });
    const int dx2 = FirstWhere(dest.w, [&](int dx) { return TapX(dx).at >= x2; });
    const int dy1 = FirstWhere(dest.h, [&](int dy) { return reaches(TapY(dy), y1); });
    const int dy2 = FirstWhere(dest.h, [&](int dy) { return TapY(dy).at >= y2; });
    return {dest.x + dx1, dest.y + dy1, dx2 - dx1, dy2 - dy1};
  }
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

bool PanelFolds(LayoutSize picture, int panel_w, LayoutSize usable) {
  return panel_w > 0 && (usable.w < picture.w + panel_w || usable.h < picture.h);
}

WindowLayout LayOutWindow(LayoutSize picture, int panel_w, bool folded, LayoutSize drawable) {
  WindowLayout l;
  if (!folded || panel_w <= 0) {
    l.picture = PlaceCanvas({picture.w + std::max(panel_w, 0), picture.h}, drawable);
    return l;
  }
  l.folded = true;
  const int tab_w = std::min(kTabWidth, drawable.w / 2);
  l.tab = {drawable.w - tab_w, std::max(0, (drawable.h - kTabHeight) / 2), tab_w,
           std::min(kTabHeight, drawable.h)};
  l.picture = PlaceCanvas(picture, {drawable.w - tab_w, drawable.h});
  // The panel at the picture's scale (its height is the picture's), against the tab.
  CanvasPlacement& p = l.panel;
  p.canvas = {panel_w, picture.h};
  p.factor = l.picture.factor;
  p.steps = l.picture.steps;
  p.smooth = l.picture.smooth;
  const LayoutRect& d = l.picture.dest;
  if (!d.Empty()) {
    const int w = std::max(1, MulDivDown(panel_w, d.h, picture.h));
    p.dest = {std::max(0, l.tab.x - w), d.y, w, d.h};
  }
  return l;
}

bool SmallDisplay(LayoutSize display) {
  return display.w <= 800 && display.h <= 480;
}

WindowPlan PlanWindow(LayoutSize picture, int panel_w, LayoutRect display, LayoutRect work_area,
                      FrameBorders frame, int scale, WindowStart start) {
  const LayoutRect area{work_area.x + frame.left, work_area.y + frame.top,
                        std::max(1, work_area.w - frame.left - frame.right),
                        std::max(1, work_area.h - frame.top - frame.bottom)};
  const auto fold = [&](LayoutSize space) { return PanelFolds(picture, panel_w, space); };
  const auto canvas_of = [&](bool folded) {
    return LayoutSize{picture.w + (folded || panel_w <= 0 ? 0 : panel_w), picture.h};
  };
  const auto tab_of = [](bool folded) { return folded ? kTabWidth : 0; };
  WindowPlan plan;
  plan.folded = fold({area.w, area.h});
  LayoutSize canvas = canvas_of(plan.folded);
  const bool fits = canvas.w + tab_of(plan.folded) <= area.w && canvas.h <= area.h;
  switch (start) {
    case WindowStart::kFullScreen:
      plan.full_screen = true;
      break;
    case WindowStart::kWindow:
      break;
    case WindowStart::kAuto:
      plan.full_screen = SmallDisplay({display.w, display.h}) || (scale <= 0 && !fits);
      break;
  }
  if (plan.full_screen) {
    plan.folded = fold({display.w, display.h});
    canvas = canvas_of(plan.folded);
  }
  // The tab stands beside the canvas, at every scale.
  const int tab = tab_of(plan.folded);
  LayoutSize size;
  if (scale > 0) {
    size = {canvas.w * scale + tab, canvas.h * scale};
  } else if (canvas.w + tab <= area.w && canvas.h <= area.h) {
    const int factor = DefaultScale(canvas, {area.w - tab, area.h});
    size = {canvas.w * factor + tab, canvas.h * factor};
  } else {
    size = FitInside(canvas, {std::max(1, area.w - tab), area.h});
    size.w += tab;
  }
  plan.window = CentreIn(area, size);
  return plan;
}

}  // namespace backends
