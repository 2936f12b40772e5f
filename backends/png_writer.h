// Screenshots: the graphics surface as a PNG file.
#pragma once

#include <string>

namespace backends {

class TouchPad;

// Writes the screen as an 8-bit RGB PNG with the current palette (components scaled 0..63 to
// 0..255); black while the surface is in text mode. With a touch pad, the whole canvas: the
// screen, the pad's strip beside it and its targets over it. Returns false with a reason when the
// file cannot be written.
bool WritePng(const std::string& path, std::string* error, const TouchPad* pad = nullptr);

}  // namespace backends
