// Touch targets for the keys the program's wait takes, drawn by the program itself: in a strip
// beside the 640 x 480 picture (to its right) when the display has room for one, else in a row
// over the picture's bottom edge; and, for a wait that takes typed text, a keyboard of the
// characters it takes over the lower part of the picture, in pages. Each target is labelled as a
// keyboard shows its key and types what that key types (platform/dos_keys.h). The picture itself
// is never drawn on: the targets are a layer of their own over the canvas (the picture and the
// strip), which the window presents over the picture and the headless back end puts into its
// screenshots and its text inventory. Pure pixels and arithmetic, so that it is tested without
// a display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_keys.h"
#include "surface/graphics.h"
#include "surface/rect_list.h"

namespace backends {

// The strip beside the picture: two columns of targets, or one wide target a row.
constexpr int kTouchStripWidth = 160;
// The strip when the folded panel's tab must fit beside it too (800 = 640 + 128 + 32).
constexpr int kNarrowTouchStripWidth = 128;
// A target is at least this tall and wide: 9 mm on a 7-inch 800 x 480 screen.
constexpr int kTouchTargetMin = 48;

// Touch targets show by themselves on a touch screen (SDL counts its touch devices) and on a
// display no larger than a 7-inch one's 800 x 480, which has no room for a keyboard.
bool TouchTargetsWanted(int touch_devices, int display_w, int display_h);

// The strip's width on a display whose usable area is usable_w wide, at 1x, beside the picture
// and the side panel (panel_w wide, 0 without one) or, where both do not fit, the folded panel's
// tab: the wide strip, the narrow one, or 0 when neither fits (the targets then go over the
// picture).
int TouchStripWidthFor(int usable_w, int panel_w);

struct TouchTarget {
  surface::Rect box;           // canvas pixels
  std::string cap;             // its label, in the PC character set
  std::vector<uint8_t> codes;  // what a touch types; empty for a page key
  int page = -1;               // a page key: the keyboard page it shows
};

class TouchPad {
 public:
  // strip_w: the strip beside the picture; 0: none.
  explicit TouchPad(int strip_w);

  int StripWidth() const { return strip_w_; }
  int CanvasWidth() const { return surface::kWidth + strip_w_; }

  // The wait's offer (the same offer again changes nothing; a new one that takes text starts on
  // the keyboard's first page).
  void Offer(const platform::KeyOffer& offer);
  // A touch at canvas pixel (x, y): true when it is on a target; `codes` then gets what the
  // target types (nothing for a page key, which shows its page). The target looks pressed until
  // Release, or until the targets change.
  bool Touch(int x, int y, std::vector<uint8_t>* codes);
  void Release();
  bool Pressed() const { return pressed_ >= 0; }

  const std::vector<TouchTarget>& Targets() const { return targets_; }
  // The canvas pixels whose look changed since the last call.
  surface::RectList TakeChanges();
  // Where the pad draws: the strip, and every target over the picture.
  bool Covers(int x, int y) const;
  // Its colour there, 0xRRGGBB (black where it does not draw).
  uint32_t Pixel(int x, int y) const;
  // A line for each target, as the text inventory lists it: `touch X Y W H "CAP"` (the box, and
  // the label escaped as the inventory escapes texts).
  std::string InventoryDump() const;

  // The keyboard's pages: rows of the characters each shows, and the label of its page key.
  struct Page {
    const char* cap;
    std::vector<std::string> rows;
  };
  static const std::vector<Page>& KeyboardPages();

 private:
  void LayOut();
  void Paint();

  int strip_w_;
  platform::KeyOffer offer_;
  int page_ = 0;
  int pressed_ = -1;  // the target that looks pressed
  std::vector<TouchTarget> targets_;
  // Behind the keyboard and a row of keys over the picture; none at first.
  surface::Rect backdrop_{0, surface::kHeight, surface::kWidth, 0};
  std::vector<uint32_t> pixels_;  // CanvasWidth() x 480
  std::vector<uint8_t> covered_;  // 1 where the pad draws
  surface::RectList changes_;
};

}  // namespace backends
