// What the PC, its BIOS, DOS, the mouse driver and the speaker provide to the program, as one
// back-end interface that a back end implements (a real window, or headless with a script and a
// virtual clock). The program calls the free functions of runtime/system.h, which go to the back
// end installed there; it never knows which one that is.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_keys.h"  // the key codes the keyboard calls give

namespace platform {

struct DateTime {
  int year = 2000, month = 1, day = 1, day_of_week = 6;  // day_of_week: 0 Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The years the PC's clock holds, as DOS keeps them.
constexpr int kFirstClockYear = 1980;
constexpr int kLastClockYear = 2099;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;  // "sdl" or "headless"

  // Keyboard: a DOS-style queue of characters.
  virtual bool KeyPressed() = 0;   // a key is waiting (polls the input source)
  virtual uint8_t ReadKey() = 0;   // waits for a key and takes it
  virtual void DiscardKeys() = 0;  // drops every waiting key
  // What the program's wait now takes (an empty offer: the program is not waiting for keys). A
  // back end with a touch screen shows targets that type those keys; others ignore it.
  virtual void OfferKeys(const KeyOffer& offer) { (void)offer; }

  // Mouse driver. Coordinates are driver coordinates (pixels on the graphics screen).
  virtual bool MouseDriverInstalled() = 0;  // the driver's vector is set
  virtual uint16_t MouseReset() = 0;        // 0xFFFF when a driver answers
  virtual void MouseRead(int16_t& x, int16_t& y, int16_t& buttons) = 0;
  virtual void MouseSetPosition(int16_t x, int16_t y) = 0;
  virtual void MouseSetRangeX(int16_t x1, int16_t x2) = 0;
  virtual void MouseSetRangeY(int16_t y1, int16_t y2) = 0;
  virtual void MouseSetShape(int16_t hot_x, int16_t hot_y, const uint16_t masks[32]) = 0;
  virtual void MouseSetPage(int16_t page) = 0;
  virtual void MouseShowDriverPointer() = 0;
  virtual void MouseHideDriverPointer() = 0;
  // The mouse is beside the program screen (over a window's side panel or outside the window)
  // and the desktop shows its own pointer there: the program's pointer is off the screen meanwhile.
  virtual bool MouseBesideScreen() { return false; }

  // Speaker and time.
  virtual void Sound(int hz) = 0;
  virtual void NoSound() = 0;
  virtual void Delay(int ms) = 0;
  virtual uint64_t Milliseconds() = 0;  // since the program started
  virtual DateTime Now() = 0;

  // The screen changed: a window back end may present it.
  virtual void Present() = 0;
};

// A back end with no input, no mouse driver, no sound and a clock that stands still: what the
// program sees before a back end is installed, and the base of back ends that provide only
// some of the services (benchmarks, tools).
class NullBackend : public Backend {
 public:
  std::string Name() const override { return "null"; }
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return kKeyEsc; }
  void DiscardKeys() override {}
  bool MouseDriverInstalled() override { return false; }
  uint16_t MouseReset() override { return 0; }
  void MouseRead(int16_t& x, int16_t& y, int16_t& b) override { x = y = b = 0; }
  void MouseSetPosition(int16_t, int16_t) override {}
  void MouseSetRangeX(int16_t, int16_t) override {}
  void MouseSetRangeY(int16_t, int16_t) override {}
  void MouseSetShape(int16_t, int16_t, const uint16_t*) override {}
  void MouseSetPage(int16_t) override {}
  void MouseShowDriverPointer() override {}
  void MouseHideDriverPointer() override {}
  void Sound(int) override {}
  void NoSound() override {}
  void Delay(int) override {}
  uint64_t Milliseconds() override { return 0; }
  DateTime Now() override { return DateTime{}; }
  void Present() override {}
};

}  // namespace platform
