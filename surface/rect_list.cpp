/*
 * Finds where rectangles overlap, which Add uses to clip each change before merging it into the
 * list.
 */
#include "surface/rect_list.h"

#include <algorithm>

namespace surface {

bool Intersect(const Rect& a, const Rect& b, Rect* out) {
  const int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
  const int x2 = std::min(a.x + a.w, b.x + b.w), y2 = std::min(a.y + a.h, b.y + b.h);
  if (x1 >= x2 || y1 >= y2) return false;
  *out = {x1, y1, x2 - x1, y2 - y1};
  return true;
}

void RectList::Add(Rect r) {
  // Using r as both input and output works because Intersect computes every edge before writing.
  if (whole_ || !Intersect(r, area_, &r)) return;
  if (r.Contains(area_)) return AddWhole();
  for (Rect& c : rects_) {
    if (c.Contains(r)) return;
    if (r.Contains(c)) {
      c = r;
      return;
    }
  }
  if (rects_.size() == kMaxRects) return AddWhole();
  rects_.push_back(r);
}

}  // namespace surface
