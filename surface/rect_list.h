// Rectangles of pixels, and the list of changed rectangles that drawing keeps and a window
// presents. As ScummVM's addDirtyRect keeps them: each is clipped to the area, one already covered
// adds nothing, one that covers another takes its place, and one more than the list holds, or one
// that covers the whole area, makes the whole area count as changed.
#pragma once

#include <cstddef>
#include <vector>

namespace surface {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;  // the top-left pixel and the size
  bool Empty() const { return w <= 0 || h <= 0; }
  bool Contains(const Rect& r) const {
    return r.x >= x && r.y >= y && r.x + r.w <= x + w && r.y + r.h <= y + h;
  }
  // The rectangle from corner (x1, y1) to corner (x2, y2), both included.
  static Rect Corners(int x1, int y1, int x2, int y2) { return {x1, y1, x2 - x1 + 1, y2 - y1 + 1}; }
};

// The part of a that lies in b; false when they do not meet.
bool Intersect(const Rect& a, const Rect& b, Rect* out);

class RectList {
 public:
  static constexpr size_t kMaxRects = 64;

  explicit RectList(Rect area, bool whole = false) : area_(area), whole_(whole) {}

  void Add(Rect r);
  void AddWhole() {
    whole_ = true;
    rects_.clear();
  }
  // The whole area changed: Rects() is then empty.
  bool Whole() const { return whole_; }
  const std::vector<Rect>& Rects() const { return rects_; }
  bool Empty() const { return !whole_ && rects_.empty(); }
  const Rect& Area() const { return area_; }
  void Clear() {
    whole_ = false;
    rects_.clear();
  }

 private:
  Rect area_;
  bool whole_;
  std::vector<Rect> rects_;
};

}  // namespace surface
