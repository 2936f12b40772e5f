// Starting SDL's video for the window, and what to tell the user when no window can be had: the
// video driver tried, SDL's error, what the X display's connection met and what the drivers wrote
// on stderr, never a bare "no display".
#pragma once

#include <string>

namespace backends {

// Starts SDL's video. When SDL_VIDEODRIVER names a driver, SDL uses that one or fails. Without
// it, SDL tries its drivers in turn and, when none reaches a display, takes one that shows
// nothing: that is no window either, and the reason says what there was to reach. False with
// the reason when there is no video driver that shows a window.
bool StartSdlVideo(std::string* error);

// Watches the connection to the X display that SDL's X11 driver opened (no effect with another
// driver). When the display goes away (its X server ended, the connection broke) Xlib has no way
// back: the program says so on stderr and ends at once with kExitDisplayLost, through
// runtime::ProgramExit (the port lines handed back, nothing saved that was not saved already;
// the folder locks go with the process), and from then on SDL must not be called (DisplayLost).
constexpr int kExitDisplayLost = 1;
void WatchDisplayConnection();
bool DisplayLost();

// The reason a window could not be had from the video driver, from SDL's error and what was
// written on stderr meanwhile.
std::string SdlVideoFailure(const std::string& driver, const std::string& sdl_error,
                            const std::string& stderr_text);

}  // namespace backends
