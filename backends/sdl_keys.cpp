/*
 * Sorts one key press into an act on the window or codes for the program. The quit and full-screen
 * combinations are tested first, and only then is the key table searched, its DOS key turned into
 * codes by platform::DosKeyCodes. Nothing is kept between calls, and a key that matches nowhere
 * comes back as kNone with no codes.
 */
#include "backends/sdl_keys.h"

#include <SDL.h>

#include <type_traits>

#include "platform/dos_keys.h"

namespace backends {
namespace {

// The header declares the key code as a plain int32_t and so does without SDL's headers; were
// SDL's type another, the build would stop here.
static_assert(std::is_same_v<SDL_Keycode, int32_t>, "SDL's key codes travel as int32_t");

// The keys the window hands on, beyond those that come as text.
struct SdlKey {
  SDL_Keycode sdl;
  platform::DosKey key;
  bool keypad;  // a keypad key: a cursor key only while Num Lock is off
};

// Each SDL code stands here once, so the order of the rows does not matter. Keypad Enter is marked
// false because it is Enter whatever Num Lock says.
constexpr SdlKey kSdlKeys[] = {
    {SDLK_RETURN, platform::DosKey::kEnter, false},
    {SDLK_KP_ENTER, platform::DosKey::kEnter, false},
    {SDLK_ESCAPE, platform::DosKey::kEsc, false},
    {SDLK_BACKSPACE, platform::DosKey::kBackspace, false},
    {SDLK_TAB, platform::DosKey::kTab, false},
    {SDLK_UP, platform::DosKey::kUp, false},
    {SDLK_DOWN, platform::DosKey::kDown, false},
    {SDLK_LEFT, platform::DosKey::kLeft, false},
    {SDLK_RIGHT, platform::DosKey::kRight, false},
    {SDLK_HOME, platform::DosKey::kHome, false},
    {SDLK_END, platform::DosKey::kEnd, false},
    {SDLK_PAGEUP, platform::DosKey::kPgUp, false},
    {SDLK_PAGEDOWN, platform::DosKey::kPgDn, false},
    {SDLK_INSERT, platform::DosKey::kIns, false},
    {SDLK_DELETE, platform::DosKey::kDel, false},
    {SDLK_F1, platform::DosKey::kF1, false},
    {SDLK_F2, platform::DosKey::kF2, false},
    {SDLK_F3, platform::DosKey::kF3, false},
    {SDLK_F4, platform::DosKey::kF4, false},
    {SDLK_F5, platform::DosKey::kF5, false},
    {SDLK_F6, platform::DosKey::kF6, false},
    {SDLK_F7, platform::DosKey::kF7, false},
    {SDLK_F8, platform::DosKey::kF8, false},
    {SDLK_F9, platform::DosKey::kF9, false},
    {SDLK_F10, platform::DosKey::kF10, false},
    {SDLK_KP_8, platform::DosKey::kUp, true},
    {SDLK_KP_2, platform::DosKey::kDown, true},
    {SDLK_KP_4, platform::DosKey::kLeft, true},
    {SDLK_KP_6, platform::DosKey::kRight, true},
    {SDLK_KP_7, platform::DosKey::kHome, true},
    {SDLK_KP_1, platform::DosKey::kEnd, true},
    {SDLK_KP_9, platform::DosKey::kPgUp, true},
    {SDLK_KP_3, platform::DosKey::kPgDn, true},
    {SDLK_KP_0, platform::DosKey::kIns, true},
    {SDLK_KP_PERIOD, platform::DosKey::kDel, true},
};

}  // namespace

WindowKey TranslateWindowKey(int32_t keycode, uint16_t mod, bool repeat) {
  WindowKey out;
  // KMOD_CTRL holds the bits of both Ctrl keys, so either one will do. Repeats are not filtered:
  // held down, Ctrl+C gives kQuit each time.
  if ((mod & KMOD_CTRL) && keycode == SDLK_c) {
    out.action = WindowKey::Action::kQuit;
    return out;
  }
  const bool enter = keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER;
  // Must come before the table search, where Alt+Enter would match as a plain Enter.
  if (keycode == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
    // A held key would otherwise flip the mode back and forth. Its repeats end as kNone, not as
    // Enter's codes.
    if (!repeat) out.action = WindowKey::Action::kFullScreen;
    return out;
  }
  const bool num_lock = (mod & KMOD_NUM) != 0;
  for (const SdlKey& k : kSdlKeys) {
    // SDLK_KP_8 gives kUp's codes with Num Lock off; with it on the row is passed over, no other
    // matches, and the result stays kNone.
    if (k.sdl == keycode && !(k.keypad && num_lock)) {
      out.action = WindowKey::Action::kCodes;
      out.codes = platform::DosKeyCodes(k.key);
      return out;
    }
  }
  return out;
}

}  // namespace backends
