// The window's picture. The canvas is the program screen, the touch pad's strip to its right (when
// there are touch targets) and the side panel to the right of both, in logical pixels, kept
// converted to the window's pixel format; the touch targets lie over it. What the program draws is
// recorded as changed rectangles (surface::TakeDirty); only those are converted through the
// palette, scaled into the window's frame buffer and sent to the display, at most once a display
// frame. Folded, the panel is a tab at the window's right edge and, opened, is drawn over the
// picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "backends/touch_pad.h"
#include "backends/window_layout.h"
#include "platform/side_panel.h"
#include "surface/graphics.h"

struct SDL_Window;
struct SDL_Surface;

namespace backends {

class SdlPresenter {
 public:
  // The window stays the caller's; the panel and the touch pad (either may be null) too.
  SdlPresenter(SDL_Window* window, platform::SidePanel* panel, bool folded, uint64_t frame_ms,
               TouchPad* touch = nullptr);
  ~SdlPresenter();
  SdlPresenter(const SdlPresenter&) = delete;
  SdlPresenter& operator=(const SdlPresenter&) = delete;

  // The whole window must be drawn again (its size changed, full screen on or off).
  void RedrawAll() { redraw_all_ = true; }
  // The frame buffer is right but the display lost it (the window was uncovered).
  void PushAll() { push_all_ = true; }

  // Sends what changed to the display: at once when `now`, else only when a display frame has
  // passed since the last time. True when a frame was sent.
  bool Present(bool now);
  // Sends the changes that have waited a whole display frame. True when a frame was sent.
  bool PresentOverdue();
  // Changes are waiting; the time (SDL ticks) by which they are due.
  bool ChangesPending() const { return redraw_all_ || push_all_ || !changes_.Empty(); }
  uint64_t FrameDue() const { return last_present_ + frame_ms_; }

  // The canvas pixel under a window position (window coordinates are points; on a high-density
  // display the frame buffer has more pixels than the window has points). False outside the
  // canvas (the position is then clamped to its nearest pixel).
  // Over the folded panel, when it is open, canvas columns from PanelX() are the panel's.
  bool ToCanvas(int wx, int wy, int* cx, int* cy);
  // The canvas column where the panel begins: the program screen's width and the strip's.
  int PanelX() const { return panel_x_; }

  // The folded panel's tab is under a window position.
  bool OnTab(int wx, int wy);
  // Opens the folded panel over the picture, or closes it.
  void TogglePanel();
  bool PanelOpen() const { return panel_open_; }

 private:
  // A placement and the canvas columns it shows from, with the taps of a smooth one.
  struct View {
    CanvasPlacement place;
    int src_x = 0;
    std::vector<CanvasPlacement::Tap> taps_x, taps_y;
  };
  static View MakeView(const CanvasPlacement& place, int src_x);

  void CollectChanges();
  bool PrepareTarget();
  void ToDrawable(int wx, int wy, int* px, int* py);
  void Convert(const LayoutRect& r);
  void Draw(const LayoutRect& r, SDL_Surface* target, std::vector<LayoutRect>* sent);
  LayoutRect Scale(const View& v, const LayoutRect& r, SDL_Surface* target, int clip_x2);
  void ScaleSmooth(const View& v, const LayoutRect& d, SDL_Surface* target);
  void DrawTab(SDL_Surface* target);

  SDL_Window* window_;
  platform::SidePanel* panel_;
  TouchPad* touch_;
  int panel_x_;
  int canvas_w_;
  std::vector<uint32_t> canvas_;   // canvas_w_ x 480, in the target's pixel format
  SDL_Surface* shadow_ = nullptr;  // a 32-bit copy of a window surface of another depth
  int target_w_ = 0, target_h_ = 0;
  uint32_t target_format_ = 0;
  bool folded_;
  bool panel_open_ = false;
  WindowLayout layout_;
  View picture_, panel_view_;
  std::vector<uint32_t> blend_a_, blend_b_;  // canvas rows blended across, for the smooth scaler
  std::array<uint32_t, 256> lut_{};
  std::array<surface::Rgb, 256> lut_palette_{};
  bool lut_valid_ = false;
  bool shown_graphics_ = false;

  surface::RectList changes_;  // canvas rectangles not yet presented
  bool redraw_all_ = true;     // the whole window: the canvas and the bars round it
  bool push_all_ = false;      // the frame buffer is right but the display lost it
  uint64_t frame_ms_;
  uint64_t last_present_ = 0;
  uint64_t pending_since_;  // when the changes not yet presented began
};

}  // namespace backends
