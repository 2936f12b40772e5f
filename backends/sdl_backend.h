// The window back end: a real window through SDL, real time, a square-wave speaker.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "platform/side_panel.h"
#include "runtime/system.h"

namespace backends {

struct SdlConfig {
  // The window's scale factor; 0: the largest whole factor at which the whole window (program
  // screen and side panel) fits the display's usable area.
  int scale = 0;
  std::string title = "KSTX";
  std::shared_ptr<files::OutputFile> sound_log;  // for "<ms> <Hz>" lines; null: none
  bool sound = true;  // false: the speaker stays silent (the sound log still records)
  // The window's icon: icon_size x icon_size pixels, 0xAARRGGBB, top row first. Empty: none.
  std::vector<uint32_t> icon;
  int icon_size = 0;
  // Touch targets for the keys each wait takes: on or off; unset: on when the display is a touch
  // screen or no larger than 800 x 480 (see TouchTargetsWanted).
  std::optional<bool> touch;
};

// The window's title; while a quit request waits for a point where quitting loses nothing, the
// title says that the program will close.
std::string TitleWhileQuitWaits(const std::string& title, bool quitWaiting);

// Opens the window, with the side panel (if any) beside the program screen; null with a reason
// when there is no display.
std::unique_ptr<platform::Backend> CreateSdlBackend(
    const SdlConfig& config, std::string* error,
    std::unique_ptr<platform::SidePanel> panel = nullptr);

// Shows an error in a message box of its own and waits until it is closed. False when there is
// no display to show it on.
bool ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace backends
