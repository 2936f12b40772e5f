#include "backends/sdl_keys.h"

#include <SDL.h>

#include <type_traits>

#include "platform/dos_keys.h"

namespace platform {
namespace {

static_assert(std::is_same_v<SDL_Keycode, int32_t>, "SDL's key codes travel as int32_t");

// The keys the window hands on, beyond those that come as text.
struct SdlKey {
  SDL_Keycode sdl;
  DosKey key;
  bool keypad;  // a keypad key: a cursor key only while Num Lock is off
};

constexpr SdlKey kSdlKeys[] = {
    {SDLK_RETURN, DosKey::kEnter, false},  {SDLK_KP_ENTER, DosKey::kEnter, false},
    {SDLK_ESCAPE, DosKey::kEsc, false},    {SDLK_BACKSPACE, DosKey::kBackspace, false},
    {SDLK_TAB, DosKey::kTab, false},       {SDLK_UP, DosKey::kUp, false},
    {SDLK_DOWN, DosKey::kDown, false},     {SDLK_LEFT, DosKey::kLeft, false},
    {SDLK_RIGHT, DosKey::kRight, false},   {SDLK_HOME, DosKey::kHome, false},
    {SDLK_END, DosKey::kEnd, false},       {SDLK_PAGEUP, DosKey::kPgUp, false},
    {SDLK_PAGEDOWN, DosKey::kPgDn, false}, {SDLK_INSERT, DosKey::kIns, false},
    {SDLK_DELETE, DosKey::kDel, false},    {SDLK_F1, DosKey::kF1, false},
    {SDLK_F2, DosKey::kF2, false},         {SDLK_F3, DosKey::kF3, false},
    {SDLK_F4, DosKey::kF4, false},         {SDLK_F5, DosKey::kF5, false},
    {SDLK_F6, DosKey::kF6, false},         {SDLK_F7, DosKey::kF7, false},
    {SDLK_F8, DosKey::kF8, false},         {SDLK_F9, DosKey::kF9, false},
    {SDLK_F10, DosKey::kF10, false},       {SDLK_KP_8, DosKey::kUp, true},
    {SDLK_KP_2, DosKey::kDown, true},      {SDLK_KP_4, DosKey::kLeft, true},
    {SDLK_KP_6, DosKey::kRight, true},     {SDLK_KP_7, DosKey::kHome, true},
    {SDLK_KP_1, DosKey::kEnd, true},       {SDLK_KP_9, DosKey::kPgUp, true},
    {SDLK_KP_3, DosKey::kPgDn, true},      {SDLK_KP_0, DosKey::kIns, true},
    {SDLK_KP_PERIOD, DosKey::kDel, true},
};

}  // namespace

WindowKey TranslateWindowKey(int32_t keycode, uint16_t mod, bool repeat) {
  WindowKey out;
  if ((mod & KMOD_CTRL) && keycode == SDLK_c) {
    out.action = WindowKey::Action::kQuit;
    return out;
  }
  const bool enter = keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER;
  if (keycode == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
    if (!repeat) out.action = WindowKey::Action::kFullScreen;
    return out;
  }
  const bool num_lock = (mod & KMOD_NUM) != 0;
  for (const SdlKey& k : kSdlKeys) {
    if (k.sdl == keycode && !(k.keypad && num_lock)) {
      out.action = WindowKey::Action::kCodes;
      out.codes = DosKeyCodes(k.key);
      return out;
    }
  }
  return out;
}

}  // namespace platform
