// The window back end: a real window through SDL, real time, a square-wave speaker.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/system.h"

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
};

struct SdlConfig {
  int scale = 0;  // 0: the largest whole factor that fits the desktop, at most 3
  std::string title = "KSTX";
  std::string sound_log;  // file for "<ms> <Hz>" lines; empty: none
};

// Opens the window; null with a reason when there is no display.
std::unique_ptr<Backend> CreateSdlBackend(const SdlConfig& config, std::string* error);

// Attaches a side panel to the window back end (no effect on other back ends).
void AttachSidePanel(Backend& backend, std::unique_ptr<SidePanel> panel);

}  // namespace platform
