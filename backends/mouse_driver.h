// The mouse driver as both back ends provide it: a position kept inside a range the program
// sets, the reset, and the calls the program makes that change nothing here (the pointer's shape,
// the display page, the driver's own pointer, which stays hidden: the program draws its own).
// Where the position comes from (a script, a real mouse) and how buttons are read stays with each
// back end.
#pragma once

#include <cstdint>

#include "runtime/system.h"

namespace backends {

class MouseDriver {
 public:
  // The range after a reset: the driver's 640 x 200 virtual screen.
  static constexpr int16_t kResetMaxX = 639, kResetMaxY = 199;
  // Where a reset puts the pointer: the middle of that screen. The program reads the position
  // straight after its reset and, when there is no driver, takes the middle of the reset range
  // itself, so both ways it starts from the same place.
  static constexpr int16_t kResetX = 320, kResetY = 100;

  // Range back to the whole virtual screen, the pointer in its middle.
  void Reset();
  // The pointer moved to (x, y), kept inside the range.
  void MoveTo(int x, int y);
  // A new range (either order), and the pointer moved into it.
  void SetRangeX(int16_t x1, int16_t x2);
  void SetRangeY(int16_t y1, int16_t y2);
  // A position kept inside the range.
  int16_t ClampX(int x) const;
  int16_t ClampY(int y) const;

  int16_t X() const { return x_; }
  int16_t Y() const { return y_; }

 private:
  int16_t x_ = 0, y_ = 0;
  int16_t x1_ = 0, x2_ = kResetMaxX, y1_ = 0, y2_ = kResetMaxY;
};

// A back end with that driver installed: it answers the driver calls that only set the position
// and the range, and those that change nothing. MouseRead stays with each back end.
class MouseDriverBackend : public platform::Backend {
 public:
  bool MouseDriverInstalled() override { return true; }
  // The driver's reset; 0xFFFF, the driver's answer, when one is installed.
  uint16_t MouseReset() override;
  void MouseSetPosition(int16_t x, int16_t y) override { mouse_.MoveTo(x, y); }
  void MouseSetRangeX(int16_t x1, int16_t x2) override { mouse_.SetRangeX(x1, x2); }
  void MouseSetRangeY(int16_t y1, int16_t y2) override { mouse_.SetRangeY(y1, y2); }
  void MouseSetShape(int16_t, int16_t, const uint16_t*) override {}
  void MouseSetPage(int16_t) override {}
  void MouseShowDriverPointer() override {}
  void MouseHideDriverPointer() override {}

 protected:
  MouseDriver mouse_;
};

}  // namespace backends
