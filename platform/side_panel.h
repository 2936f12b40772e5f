// A panel beside the program screen in a window back end.
#pragma once

#include <cstdint>

namespace platform {

// Something drawn beside the 640 x 480 program screen in the window (never over it), with
// mouse clicks of its own. It draws into an 8-bit surface of its own with the palette given.
class SidePanel {
 public:
  virtual ~SidePanel() = default;
  virtual int Width() const = 0;  // logical pixels, beside the screen; height 480
  // Called often; returns true when the panel looks different than at the last call.
  virtual bool Refresh() = 0;
  // The panel's pixels (Width() x 480) as 0xRRGGBB values.
  virtual const uint32_t* Pixels() const = 0;
  virtual void Click(int x, int y, int button) = 0;  // panel coordinates
  // The mouse wheel turned over the panel: steps > 0 away from the user (up), < 0 towards.
  virtual void Wheel(int steps) = 0;
};

}  // namespace platform
