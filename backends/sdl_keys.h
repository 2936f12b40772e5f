// The window's keyboard: what a key pressed in the window gives the program (its DOS codes) or
// does to the window itself. Pure, so that the whole table is checked without a display.
#pragma once

#include <cstdint>
#include <vector>

namespace backends {

struct WindowKey {
  enum class Action {
    kNone,        // a key the program does not get (or a text key: text input brings it)
    kCodes,       // codes for the keyboard queue
    kQuit,        // Ctrl+C: a quit request
    kFullScreen,  // F11 or Alt+Enter: full screen on or off
  };
  Action action = Action::kNone;
  std::vector<uint8_t> codes;
};

// A key press: SDL's key code (SDL_Keycode), its modifier state (SDL_Keymod bits) and whether
// it is the key's repeat while held. The keypad's keys are cursor keys while Num Lock is off;
// with it on they type digits, which come as text.
WindowKey TranslateWindowKey(int32_t keycode, uint16_t mod, bool repeat);

}  // namespace backends
