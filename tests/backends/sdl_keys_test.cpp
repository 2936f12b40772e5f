// The window's key table, without a display: SDL's key codes are plain numbers.
#include "backends/sdl_keys.h"

#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using backends::TranslateWindowKey;
using Action = backends::WindowKey::Action;

std::string Text(const backends::WindowKey& k) {
  switch (k.action) {
    case Action::kNone:
      return "none";
    case Action::kQuit:
      return "quit";
    case Action::kFullScreen:
      return "full screen";
    case Action::kCodes:
      break;
  }
  std::string s;
  for (uint8_t c : k.codes) s += (s.empty() ? "" : ",") + std::to_string(c);
  return s;
}

// The rules: Ctrl+C asks to quit; F11 and Alt+Enter switch full screen (once, not while they
// repeat); Enter, Esc, Backspace and Tab are their characters; cursor, editing and function keys
// are a zero and the BIOS scan code; the keypad's keys are cursor keys with Num Lock off and
// nothing with it on (their digits come as text); every other key comes as text or not at all.
TEST(WindowKeys, EveryKeyGivesItsDosCodesOrItsWindowAction) {
  const struct {
    SDL_Keycode key;
    uint16_t mod;
    bool repeat;
    const char* want;
  } cases[] = {
      {SDLK_c, KMOD_LCTRL, false, "quit"},
      {SDLK_c, KMOD_RCTRL, true, "quit"},
      {SDLK_c, KMOD_NONE, false, "none"},
      {SDLK_F11, KMOD_NONE, false, "full screen"},
      {SDLK_F11, KMOD_NONE, true, "none"},
      {SDLK_RETURN, KMOD_LALT, false, "full screen"},
      {SDLK_KP_ENTER, KMOD_RALT, false, "full screen"},
      {SDLK_RETURN, KMOD_LALT, true, "none"},
      {SDLK_RETURN, KMOD_NONE, false, "13"},
      {SDLK_KP_ENTER, KMOD_NUM, false, "13"},
      {SDLK_ESCAPE, KMOD_NONE, false, "27"},
      {SDLK_BACKSPACE, KMOD_NONE, false, "8"},
      {SDLK_TAB, KMOD_NONE, false, "9"},
      {SDLK_UP, KMOD_NONE, false, "0,72"},
      {SDLK_DOWN, KMOD_NUM, false, "0,80"},
      {SDLK_LEFT, KMOD_NONE, false, "0,75"},
      {SDLK_RIGHT, KMOD_NONE, false, "0,77"},
      {SDLK_HOME, KMOD_NONE, false, "0,71"},
      {SDLK_END, KMOD_NONE, false, "0,79"},
      {SDLK_PAGEUP, KMOD_NONE, false, "0,73"},
      {SDLK_PAGEDOWN, KMOD_NONE, false, "0,81"},
      {SDLK_INSERT, KMOD_NONE, false, "0,82"},
      {SDLK_DELETE, KMOD_NONE, false, "0,83"},
      {SDLK_F1, KMOD_NONE, false, "0,59"},
      {SDLK_F5, KMOD_NONE, false, "0,63"},
      {SDLK_F10, KMOD_NONE, false, "0,68"},
      {SDLK_F12, KMOD_NONE, false, "none"},
      {SDLK_KP_8, KMOD_NONE, false, "0,72"},
      {SDLK_KP_2, KMOD_NONE, false, "0,80"},
      {SDLK_KP_4, KMOD_NONE, false, "0,75"},
      {SDLK_KP_6, KMOD_NONE, false, "0,77"},
      {SDLK_KP_7, KMOD_NONE, false, "0,71"},
      {SDLK_KP_1, KMOD_NONE, false, "0,79"},
      {SDLK_KP_9, KMOD_NONE, false, "0,73"},
      {SDLK_KP_3, KMOD_NONE, false, "0,81"},
      {SDLK_KP_0, KMOD_NONE, false, "0,82"},
      {SDLK_KP_PERIOD, KMOD_NONE, false, "0,83"},
      {SDLK_KP_8, KMOD_NUM, false, "none"},
      {SDLK_KP_PERIOD, KMOD_NUM, false, "none"},
      {SDLK_KP_5, KMOD_NONE, false, "none"},
      {SDLK_a, KMOD_NONE, false, "none"},
      {SDLK_SPACE, KMOD_NONE, false, "none"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(TranslateWindowKey(c.key, c.mod, c.repeat)), c.want)
        << SDL_GetKeyName(c.key) << " mod=" << c.mod << (c.repeat ? " repeat" : "");
  }
}

}  // namespace
