// The window back end in a real X session: runs only when KSTX_WINDOW_TEST is set (the
// sdl_window_test.sh script starts a virtual X server for it).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/sdl_backend.h"
#include "runtime/system.h"
#include "support/mouse_reset_check.h"
#include "surface/graphics.h"

namespace {

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

uint32_t Be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

// A window dump in the X Window Dump format, 24 or 32 bits a pixel, read as 0xRRGGBB.
struct Dump {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

bool ReadXwd(const std::string& s, Dump& d) {
  if (s.size() < 100) return false;
  const uint32_t header = Be32(s, 0);
  const uint32_t bpp = Be32(s, 44);
  const uint32_t bytes_per_line = Be32(s, 48);
  const uint32_t byte_order = Be32(s, 28);
  const uint32_t ncolors = Be32(s, 76);
  d.width = Be32(s, 16);
  d.height = Be32(s, 20);
  if (bpp != 32 && bpp != 24) return false;
  const size_t data = header + ncolors * 12;
  if (s.size() < data + static_cast<size_t>(bytes_per_line) * d.height) return false;
  d.pixels.resize(static_cast<size_t>(d.width) * d.height);
  for (uint32_t y = 0; y < d.height; ++y) {
    for (uint32_t x = 0; x < d.width; ++x) {
      const size_t at = data + static_cast<size_t>(y) * bytes_per_line + x * (bpp / 8);
      const auto b0 = static_cast<uint8_t>(s[at]), b1 = static_cast<uint8_t>(s[at + 1]),
                 b2 = static_cast<uint8_t>(s[at + 2]);
      d.pixels[static_cast<size_t>(y) * d.width + x] =
          byte_order == 0 ? (static_cast<uint32_t>(b2) << 16) | (b1 << 8) | b0
                          : (static_cast<uint32_t>(b0) << 16) | (b1 << 8) | b2;
    }
  }
  return true;
}

class SdlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("KSTX_WINDOW_TEST")) GTEST_SKIP() << "needs a display (sdl_window_test.sh)";
  }
};

TEST_F(SdlWindow, ShowsTheFramebufferAndDeliversDosKeys) {
  backends::SdlConfig config;
  config.scale = 1;
  config.title = "KSTX window test";
  std::string error;
  auto backend = backends::CreateSdlBackend(config, &error);
  ASSERT_TRUE(backend) << error;

  surface::ResetSurface();
  surface::SetGraphMode(surface::kDriverMode);
  surface::SetRGBPalette(7, 55, 55, 55);
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, 639, 479);
  surface::SetFillStyleSolid(4);
  surface::Bar(100, 50, 299, 149);
  surface::SetColor(15);
  surface::Line(0, 479, 639, 0);
  backend->Present();
  backend->Delay(300);

  const std::string id = Shell("xdotool search --name 'KSTX window test' | head -n 1");
  ASSERT_FALSE(id.empty());
  const std::string win = id.substr(0, id.find('\n'));
  // The pixels of the window that differ from the framebuffer through the palette.
  auto mismatches = [&win]() {
    Dump dump;
    if (!ReadXwd(Shell("xwd -silent -id " + win), dump) || dump.width != 640 ||
        dump.height != 480) {
      return -1;
    }
    const auto& fb = surface::Framebuffer();
    const auto& pal = surface::Palette();
    int wrong = 0;
    for (uint32_t y = 0; y < 480; ++y) {
      for (uint32_t x = 0; x < 640; ++x) {
        const surface::Rgb c = pal[fb[y * 640 + x]];
        const uint32_t want = (static_cast<uint32_t>(c.r * 255 / 63) << 16) |
                              (static_cast<uint32_t>(c.g * 255 / 63) << 8) |
                              static_cast<uint32_t>(c.b * 255 / 63);
        wrong += dump.pixels[y * 640 + x] != want;
      }
    }
    return wrong;
  };
  EXPECT_EQ(mismatches(), 0);
  // Small changes are sent alone; a palette change redraws every pixel of its colour.
  surface::SetFillStyleSolid(2);
  surface::Bar(600, 400, 610, 420);
  surface::PutPixel(5, 5, 14);
  backend->Delay(100);
  EXPECT_EQ(mismatches(), 0) << "after two small changes";
  surface::SetRGBPalette(4, 10, 60, 30);
  backend->Delay(100);
  EXPECT_EQ(mismatches(), 0) << "after a palette change";

  Shell("xdotool windowfocus --sync " + win + " 2>/dev/null; xdotool key --window " + win +
        " Return Escape BackSpace Up Down F1 F10 a Z"
        // The keypad with Num Lock off: the cursor keys the BIOS gives, and Enter.
        " KP_Up KP_Down KP_Left KP_Right KP_Home KP_End KP_Prior KP_Next KP_Enter 2>/dev/null");
  const std::vector<int> want = {13, 27, 8, 0,  72, 0,  80, 0,  59, 0,  68, 'a', 'Z', 0,  72,
                                 0,  80, 0, 75, 0,  77, 0,  71, 0,  79, 0,  73,  0,   81, 13};
  std::vector<int> keys;
  for (int tries = 0; tries < 200 && keys.size() < want.size(); ++tries) {
    while (backend->KeyPressed()) keys.push_back(backend->ReadKey());
    backend->Delay(10);
  }
  EXPECT_EQ(keys, want);
}

// The window's mouse driver resets as the headless one does: the whole range back and the
// pointer in its middle, wherever the program had put it.
TEST_F(SdlWindow, MouseResetCentresThePointer) {
  backends::SdlConfig config;
  config.scale = 1;
  config.title = "KSTX mouse test";
  std::string error;
  auto backend = backends::CreateSdlBackend(config, &error);
  ASSERT_TRUE(backend) << error;
  // The desktop's pointer away from the window, so that no motion moves the program's.
  Shell("xdotool mousemove 0 0 2>/dev/null");
  backend->Delay(200);
  kstx_test::ExpectResetCentresThePointer(*backend);
}

// A touch is a click: SDL's mouse press made from a touch is handed on as a press and then a
// release, so a finger held down is no held button (which a form would repeat), while a mouse
// button held down stays down until it is released.
TEST_F(SdlWindow, ATouchIsAClickAndALongTouchIsNoHeldButton) {
  backends::SdlConfig config;
  config.scale = 1;
  config.title = "KSTX touch test";
  std::string error;
  auto backend = backends::CreateSdlBackend(config, &error);
  ASSERT_TRUE(backend) << error;
  Shell("xdotool mousemove 0 0 2>/dev/null");
  backend->Delay(200);
  const auto push = [](Uint32 type, Uint32 which) {
    SDL_Event e{};
    e.type = type;
    e.button.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = 200;
    e.button.y = 150;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  };
  // The buttons the program reads over 400 ms of polling, each change once.
  const auto readings = [&backend]() {
    std::vector<int> seen;
    for (int i = 0; i < 40; ++i) {
      int16_t x = 0, y = 0, buttons = 0;
      backend->MouseRead(x, y, buttons);
      if (seen.empty() || seen.back() != buttons) seen.push_back(buttons);
      backend->Delay(10);
    }
    return seen;
  };
  for (const Uint32 which : {SDL_TOUCH_MOUSEID, Uint32{0}}) {
    const bool touch = which == SDL_TOUCH_MOUSEID;
    push(SDL_MOUSEBUTTONDOWN, which);
    EXPECT_EQ(readings(), touch ? std::vector<int>({1, 0}) : std::vector<int>({1}))
        << (touch ? "a touch held down" : "a mouse button held down");
    push(SDL_MOUSEBUTTONUP, which);
    EXPECT_EQ(readings(), std::vector<int>({0})) << (touch ? "the touch" : "the mouse button");
    int16_t x = 0, y = 0, buttons = 0;
    backend->MouseRead(x, y, buttons);
    EXPECT_EQ(x, 200);  // the press moved the program's pointer where it was made
    EXPECT_EQ(y, 150);
  }
}

}  // namespace
