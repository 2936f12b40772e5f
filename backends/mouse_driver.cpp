/*
 * Keeps a pointer position inside a settable range: a move clamps the new point, and a range
 * change clamps the point already held.
 */
#include "backends/mouse_driver.h"

#include <algorithm>

namespace backends {

void MouseDriver::Reset() {
  *this = MouseDriver{};
  x_ = kResetX;
  y_ = kResetY;
}

int16_t MouseDriver::ClampX(int x) const {
  return static_cast<int16_t>(std::clamp<int>(x, x1_, x2_));
}

int16_t MouseDriver::ClampY(int y) const {
  return static_cast<int16_t>(std::clamp<int>(y, y1_, y2_));
}

void MouseDriver::MoveTo(int x, int y) {
  x_ = ClampX(x);
  y_ = ClampY(y);
}

void MouseDriver::SetRangeX(int16_t x1, int16_t x2) {
  // std::clamp needs its low bound first, so 500 and 100 are stored as 100..500.
  x1_ = std::min(x1, x2);
  x2_ = std::max(x1, x2);
  x_ = ClampX(x_);
}

void MouseDriver::SetRangeY(int16_t y1, int16_t y2) {
  y1_ = std::min(y1, y2);
  y2_ = std::max(y1, y2);
  y_ = ClampY(y_);
}

uint16_t MouseDriverBackend::MouseReset() {
  mouse_.Reset();
  return MouseDriverInstalled() ? 0xFFFF : 0;
}

}  // namespace backends
