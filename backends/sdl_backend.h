// The window back end: a real window through SDL, real time, a square-wave speaker.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/output_file.h"
#include "platform/side_panel.h"
#include "platform/system.h"

namespace platform {

struct SdlConfig {
  int scale = 0;  // 0: the largest whole factor that fits the desktop, at most 3
  std::string title = "KSTX";
  std::shared_ptr<OutputFile> sound_log;  // for "<ms> <Hz>" lines; null: none
};

// The window's title; while a quit request waits for a point where quitting loses nothing, the
// title says that the program will close.
std::string WindowTitle(const std::string& title, bool quitWaiting);

// Opens the window; null with a reason when there is no display.
std::unique_ptr<Backend> CreateSdlBackend(const SdlConfig& config, std::string* error);

// Attaches a side panel to the window back end (no effect on other back ends).
void AttachSidePanel(Backend& backend, std::unique_ptr<SidePanel> panel);

}  // namespace platform
