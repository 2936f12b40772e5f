#include "backends/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "backends/button_queue.h"
#include "backends/window_layout.h"
#include "platform/graphics.h"

namespace platform {
namespace {

constexpr int kSampleRate = 44100;
constexpr int kFallbackRefreshHz = 60;  // when the display does not say
constexpr uint64_t kQuickPollMs = 2;    // polls this close together: the program is only waiting
constexpr int kQuickPolls = 4;
constexpr size_t kMaxCanvasChanges = 64;
constexpr uint64_t kNever = ~uint64_t{0};
constexpr uint64_t kAudioLingerMs = 3000;  // an audio device left open after the last tone

// How long a poll of a waiting program may sleep (an input event ends the sleep at once): the
// longer nothing has happened, the longer.
int IdleSleepMs(uint64_t idle_ms) {
  if (idle_ms < 500) return 10;
  if (idle_ms < 3000) return 30;
  return 100;
}

// Sends stderr to /dev/null for as long as it lives.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) ::dup2(null_fd, 2);
    if (null_fd >= 0) ::close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

bool Intersect(const LayoutRect& a, const LayoutRect& b, LayoutRect* out) {
  const int x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
  const int x2 = std::min(a.x + a.w, b.x + b.w), y2 = std::min(a.y + a.h, b.y + b.h);
  if (x1 >= x2 || y1 >= y2) return false;
  *out = {x1, y1, x2 - x1, y2 - y1};
  return true;
}

// The window. The canvas is the program screen with the side panel to its right, in logical
// pixels, kept converted to the window's pixel format. What the program draws is recorded as
// changed rectangles (gfx::TakeDirty); only those are converted through the palette, scaled into
// the window's frame buffer and sent to the display, at most once a display frame.
class SdlBackend : public Backend {
 public:
  ~SdlBackend() override;
  bool Open(const SdlConfig& config, std::unique_ptr<SidePanel> panel, std::string* error);

  std::string Name() const override { return "sdl"; }
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void DiscardKeys() override { keys_.clear(); }
  bool MouseDriverInstalled() override { return true; }
  uint16_t MouseReset() override;
  void MouseRead(int16_t& x, int16_t& y, int16_t& buttons) override;
  void MouseSetPosition(int16_t x, int16_t y) override;
  void MouseSetRangeX(int16_t x1, int16_t x2) override;
  void MouseSetRangeY(int16_t y1, int16_t y2) override;
  void MouseSetShape(int16_t, int16_t, const uint16_t*) override {}
  void MouseSetPage(int16_t) override {}
  void MouseShowDriverPointer() override {}
  void MouseHideDriverPointer() override {}
  bool MouseBesideScreen() override { return desktop_pointer_; }
  void Sound(int hz) override { SetTone(hz > 0 ? hz : 0); }
  void NoSound() override { SetTone(0); }
  void Delay(int ms) override;
  uint64_t Milliseconds() override { return SDL_GetTicks64() - start_ms_; }
  DateTime Now() override;
  void Present() override { PresentChanges(true); }

 private:
  // Input.
  void Pump();
  void HandleKey(const SDL_KeyboardEvent& e);
  void HandleMotion(int wx, int wy);
  void HandleButton(const SDL_MouseButtonEvent& e);
  void HandleWheel(const SDL_MouseWheelEvent& e);
  bool ToCanvas(int wx, int wy, int* cx, int* cy);
  void MoveProgramPointer(int cx, int cy);
  void ShowDesktopPointer(bool show);
  void ToggleFullScreen();

  // Output.
  void CollectChanges();
  void MarkCanvas(const LayoutRect& r);
  bool ChangesPending() const { return redraw_all_ || push_all_ || !changes_.empty(); }
  void PresentChanges(bool now);
  void PresentOverdue();
  bool PrepareTarget();
  void Convert(const LayoutRect& r);
  void Scale(const LayoutRect& r, SDL_Surface* target);

  // Waiting.
  void IdleWait();
  int SleepLimit(int ms) const;

  static void AudioCallback(void* self, Uint8* stream, int len);
  void CloseSilentAudio();
  void SetTone(int hz);

  SDL_Window* window_ = nullptr;
  bool have_audio_ = false;
  SDL_AudioDeviceID audio_ = 0;
  uint64_t silent_since_ = 0;
  std::atomic<int> tone_hz_{0};
  double phase_ = 0;
  std::shared_ptr<OutputFile> sound_log_;
  std::string title_;
  bool quit_titled_ = false;  // the title says the program will close
  uint64_t start_ms_ = 0;

  std::deque<uint8_t> keys_;
  ButtonQueue buttons_;
  int16_t mouse_x_ = 320, mouse_y_ = 100;
  int16_t range_x1_ = 0, range_x2_ = 639, range_y1_ = 0, range_y2_ = 199;
  bool desktop_pointer_ = false;
  bool full_screen_ = false;

  std::unique_ptr<SidePanel> panel_;
  int canvas_w_ = gfx::kWidth;
  std::vector<uint32_t> canvas_;   // canvas_w_ x 480, in the target's pixel format
  SDL_Surface* shadow_ = nullptr;  // a 32-bit copy of a window surface of another depth
  int target_w_ = 0, target_h_ = 0;
  uint32_t target_format_ = 0;
  CanvasPlacement placement_;
  std::array<uint32_t, 256> lut_{};
  std::array<gfx::Rgb, 256> lut_palette_{};
  bool lut_valid_ = false;
  bool shown_graphics_ = false;

  std::vector<LayoutRect> changes_;  // canvas rectangles not yet presented
  bool redraw_all_ = true;           // the whole window: the canvas and the bars round it
  bool push_all_ = false;            // the frame buffer is right but the display lost it
  uint64_t frame_ms_ = 17;
  uint64_t last_present_ = 0;
  uint64_t pending_since_ = kNever;  // when the changes not yet presented began

  uint64_t last_poll_ = 0;
  int quick_polls_ = 0;
  uint64_t last_activity_ = 0;
};

// The audio device is open only while tones sound and for kAudioLingerMs after: an open device
// wakes its thread for every buffer, silent or not, which would be most of an idle window's CPU.
void SdlBackend::SetTone(int hz) {
  if (hz > 0 && !audio_ && have_audio_) {
    QuietStderr quiet;  // sound libraries complain on stderr when there is no sound card
    SDL_AudioSpec want{}, have{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SdlBackend::AudioCallback;
    want.userdata = this;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_) SDL_PauseAudioDevice(audio_, 0);
  }
  if (hz <= 0) silent_since_ = SDL_GetTicks64();
  if (tone_hz_.exchange(hz) == hz) return;
  if (sound_log_) {
    sound_log_->Write(std::to_string(Milliseconds()) + " " + std::to_string(hz) + "\n");
    sound_log_->Flush();
  }
}

SdlBackend::~SdlBackend() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (shadow_) SDL_FreeSurface(shadow_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlBackend::Open(const SdlConfig& config, std::unique_ptr<SidePanel> panel,
                      std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM are ours
  // The frame buffer the video driver itself offers (shared memory on X11) takes changed
  // rectangles one by one. SDL's other kind, a texture drawn by a renderer, uploads and draws the
  // whole window at every update: without a graphics processor (remote desktops, virtual
  // machines, old laptops) that costs a whole core at 3x for a moving pointer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int init = 0;
  {
    QuietStderr quiet;  // the video drivers that find no display say so on stderr
    init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
  }
  if (init != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // With no display SDL falls back to a driver that shows nothing; that is no window.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
      !(asked && *asked)) {
    if (error) *error = "no X11 or Wayland display found";
    return false;
  }

  panel_ = std::move(panel);
  canvas_w_ = gfx::kWidth + (panel_ ? panel_->Width() : 0);
  canvas_.assign(static_cast<size_t>(canvas_w_ * gfx::kHeight), 0);
  const LayoutSize canvas{canvas_w_, gfx::kHeight};

  // The whole window, panel included, centred in the part of the display that windows may use.
  SDL_Rect usable{0, 0, canvas.w, canvas.h};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const int scale = config.scale > 0 ? config.scale : DefaultScale(canvas, {usable.w, usable.h});
  const LayoutRect at =
      CentreIn({usable.x, usable.y, usable.w, usable.h}, {canvas.w * scale, canvas.h * scale});
  title_ = config.title;
  window_ = SDL_CreateWindow(config.title.c_str(), at.x, at.y, at.w, at.h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, canvas.w / 2, canvas.h / 2);
  if (config.icon_size > 0 &&
      config.icon.size() == static_cast<size_t>(config.icon_size * config.icon_size)) {
    // SDL copies the pixels into the window's icon property.
    std::vector<uint32_t> pixels = config.icon;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), config.icon_size, config.icon_size, 32,
                                           config.icon_size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
      SDL_SetWindowIcon(window_, icon);
      SDL_FreeSurface(icon);
    }
  }
  SDL_ShowWindow(window_);
  SDL_DisplayMode mode;
  int hz = kFallbackRefreshHz;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
      mode.refresh_rate > 0) {
    hz = mode.refresh_rate;
  }
  frame_ms_ = static_cast<uint64_t>((1000 + hz - 1) / hz);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();

  // The speaker: silent when there is no audio device, never an error.
  if (config.sound) {
    QuietStderr quiet;  // sound libraries complain on stderr when there is no sound card
    have_audio_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  start_ms_ = SDL_GetTicks64();
  last_activity_ = start_ms_;
  sound_log_ = config.sound_log;
  redraw_all_ = true;
  PresentChanges(true);
  return true;
}

void SdlBackend::AudioCallback(void* self, Uint8* stream, int len) {
  auto* b = static_cast<SdlBackend*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const int samples = len / 2;
  const int hz = b->tone_hz_.load();
  for (int i = 0; i < samples; ++i) {
    if (hz <= 0) {
      out[i] = 0;
      continue;
    }
    b->phase_ += static_cast<double>(hz) / kSampleRate;
    if (b->phase_ >= 1.0) b->phase_ -= std::floor(b->phase_);
    out[i] = b->phase_ < 0.5 ? 6000 : -6000;
  }
}

// --- Input ---------------------------------------------------------------------------------------

// The DOS scan code of a key that the BIOS gives as a zero and a scan code; 0 for other keys.
// The keypad's keys are cursor keys while Num Lock is off; with it on they type digits, which
// arrive as text.
uint8_t ScanCode(SDL_Keycode k, bool num_lock) {
  switch (k) {
    case SDLK_UP:
      return 72;
    case SDLK_DOWN:
      return 80;
    case SDLK_LEFT:
      return 75;
    case SDLK_RIGHT:
      return 77;
    case SDLK_HOME:
      return 71;
    case SDLK_END:
      return 79;
    case SDLK_PAGEUP:
      return 73;
    case SDLK_PAGEDOWN:
      return 81;
    case SDLK_INSERT:
      return 82;
    case SDLK_DELETE:
      return 83;
    default:
      break;
  }
  if (k >= SDLK_F1 && k <= SDLK_F10) return static_cast<uint8_t>(59 + (k - SDLK_F1));
  if (num_lock) return 0;
  switch (k) {
    case SDLK_KP_8:
      return 72;
    case SDLK_KP_2:
      return 80;
    case SDLK_KP_4:
      return 75;
    case SDLK_KP_6:
      return 77;
    case SDLK_KP_7:
      return 71;
    case SDLK_KP_1:
      return 79;
    case SDLK_KP_9:
      return 73;
    case SDLK_KP_3:
      return 81;
    case SDLK_KP_0:
      return 82;
    case SDLK_KP_PERIOD:
      return 83;
    default:
      return 0;
  }
}

void SdlBackend::HandleKey(const SDL_KeyboardEvent& e) {
  const SDL_Keycode k = e.keysym.sym;
  const Uint16 mod = e.keysym.mod;
  if ((mod & KMOD_CTRL) && k == SDLK_c) {
    RequestQuit();
    return;
  }
  const bool enter = k == SDLK_RETURN || k == SDLK_KP_ENTER;
  if (k == SDLK_F11 || (enter && (mod & KMOD_ALT))) {
    if (!e.repeat) ToggleFullScreen();
    return;
  }
  if (enter) {
    keys_.push_back(13);
  } else if (k == SDLK_ESCAPE) {
    keys_.push_back(27);
  } else if (k == SDLK_BACKSPACE) {
    keys_.push_back(8);
  } else if (k == SDLK_TAB) {
    keys_.push_back(9);
  } else if (const uint8_t scan = ScanCode(k, (mod & KMOD_NUM) != 0)) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }
}

// The canvas pixel under a window position (window coordinates are points; on a high-density
// display the frame buffer has more pixels than the window has points). False outside the canvas.
bool SdlBackend::ToCanvas(int wx, int wy, int* cx, int* cy) {
  PrepareTarget();  // the window may have changed its size since the last frame
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const int px = ww > 0 && target_w_ > 0 ? static_cast<int>(1LL * wx * target_w_ / ww) : wx;
  const int py = wh > 0 && target_h_ > 0 ? static_cast<int>(1LL * wy * target_h_ / wh) : wy;
  return placement_.CanvasPoint(px, py, cx, cy);
}

// The program's pointer follows the mouse over the program screen and stays at its edge while
// the mouse is beside it.
void SdlBackend::MoveProgramPointer(int cx, int cy) {
  mouse_x_ = static_cast<int16_t>(std::clamp<int>(std::min(cx, gfx::kMaxX), range_x1_, range_x2_));
  mouse_y_ = static_cast<int16_t>(std::clamp<int>(cy, range_y1_, range_y2_));
}

// The program draws its own pointer on its screen; over the panel and the black bars round the
// canvas the desktop's pointer shows.
void SdlBackend::ShowDesktopPointer(bool show) {
  if (show == desktop_pointer_) return;
  desktop_pointer_ = show;
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SdlBackend::HandleMotion(int wx, int wy) {
  int cx = 0, cy = 0;
  const bool inside = ToCanvas(wx, wy, &cx, &cy);
  ShowDesktopPointer(!inside || cx >= gfx::kWidth);
  MoveProgramPointer(cx, cy);
}

void SdlBackend::HandleButton(const SDL_MouseButtonEvent& e) {
  const int16_t bit = e.button == SDL_BUTTON_LEFT     ? 1
                      : e.button == SDL_BUTTON_RIGHT  ? 2
                      : e.button == SDL_BUTTON_MIDDLE ? 4
                                                      : 0;
  if (bit == 0) return;
  const uint64_t now = SDL_GetTicks64();
  int cx = 0, cy = 0;
  const bool inside = ToCanvas(e.x, e.y, &cx, &cy);
  if (e.type == SDL_MOUSEBUTTONUP) {
    // A button pressed on the program screen is released there, wherever the mouse went.
    if (buttons_.Held() & bit) buttons_.Change(bit, false, mouse_x_, mouse_y_, now);
    return;
  }
  if (!inside) return;  // on the black bars
  if (cx >= gfx::kWidth) {
    if (panel_ && buttons_.Held() == 0) panel_->Click(cx - gfx::kWidth, cy, bit);
    return;
  }
  MoveProgramPointer(cx, cy);
  buttons_.Change(bit, true, mouse_x_, mouse_y_, now);
}

void SdlBackend::HandleWheel(const SDL_MouseWheelEvent& e) {
  if (!panel_) return;
  const int steps = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  int cx = 0, cy = 0;
  if (steps != 0 && ToCanvas(e.mouseX, e.mouseY, &cx, &cy) && cx >= gfx::kWidth) {
    panel_->Wheel(steps);
  }
}

// Desktop full screen: the window manager gives the window the whole display, and the canvas is
// drawn at the largest whole factor that fits, with black bars round it.
void SdlBackend::ToggleFullScreen() {
  full_screen_ = !full_screen_;
  SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  redraw_all_ = true;
}

void SdlBackend::Pump() {
  // A quit request that must wait for a safe point says so in the title meanwhile.
  if (QuitRequested() != quit_titled_ && window_ != nullptr) {
    quit_titled_ = QuitRequested();
    SDL_SetWindowTitle(window_, WindowTitle(title_, quit_titled_).c_str());
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    last_activity_ = SDL_GetTicks64();
    switch (e.type) {
      case SDL_QUIT:
        RequestQuit();
        break;
      case SDL_KEYDOWN:
        HandleKey(e.key);
        break;
      case SDL_TEXTINPUT:
        for (const char* p = e.text.text; *p; ++p) {
          const auto c = static_cast<unsigned char>(*p);
          if (c >= 32 && c < 127) keys_.push_back(c);
        }
        break;
      case SDL_MOUSEMOTION:
        HandleMotion(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        HandleButton(e.button);
        break;
      case SDL_MOUSEWHEEL:
        HandleWheel(e.wheel);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_EXPOSED:
            push_all_ = true;
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            redraw_all_ = true;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            buttons_.ReleaseAll(mouse_x_, mouse_y_, SDL_GetTicks64());
            break;
          case SDL_WINDOWEVENT_LEAVE:
            ShowDesktopPointer(true);
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  PresentOverdue();
}

// --- Output --------------------------------------------------------------------------------------

// A changed canvas rectangle; one already covered adds nothing, and past kMaxCanvasChanges the
// whole canvas is redrawn.
void SdlBackend::MarkCanvas(const LayoutRect& r) {
  if (redraw_all_ || r.Empty()) return;
  for (LayoutRect& c : changes_) {
    if (r.x >= c.x && r.y >= c.y && r.x + r.w <= c.x + c.w && r.y + r.h <= c.y + c.h) return;
    if (c.x >= r.x && c.y >= r.y && c.x + c.w <= r.x + r.w && c.y + c.h <= r.y + r.h) {
      c = r;
      return;
    }
  }
  if (changes_.size() == kMaxCanvasChanges) {
    changes_.clear();
    changes_.push_back({0, 0, canvas_w_, gfx::kHeight});
    return;
  }
  changes_.push_back(r);
}

void SdlBackend::CollectChanges() {
  gfx::DirtyRegion dirty = gfx::TakeDirty();
  const bool graphics = gfx::InGraphicsMode();
  if (graphics != shown_graphics_) {
    shown_graphics_ = graphics;
    dirty.whole = true;
  }
  // A palette change shows in every pixel: the lookup table is made again, the screen redrawn.
  const auto& palette = gfx::Palette();
  if (!lut_valid_ || std::memcmp(palette.data(), lut_palette_.data(), sizeof lut_palette_) != 0) {
    lut_palette_ = palette;
    lut_valid_ = false;  // made for the target's format when the frame is drawn
    dirty.whole = true;
  }
  if (dirty.whole) {
    MarkCanvas({0, 0, gfx::kWidth, gfx::kHeight});
  } else {
    for (const gfx::DirtyRect& d : dirty.rects) {
      MarkCanvas({d.x1, d.y1, d.x2 - d.x1 + 1, d.y2 - d.y1 + 1});
    }
  }
  if (panel_ && panel_->Refresh()) {
    MarkCanvas({gfx::kWidth, 0, panel_->Width(), gfx::kHeight});
  }
  if (ChangesPending() && pending_since_ == kNever) pending_since_ = SDL_GetTicks64();
}

// The surface drawn into and where the canvas goes in it, made again when the window's size
// changed. False when the window has no surface.
bool SdlBackend::PrepareTarget() {
  SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
  if (!window_surface) return false;
  if (window_surface->w != target_w_ || window_surface->h != target_h_ ||
      window_surface->format->format != target_format_) {
    target_w_ = window_surface->w;
    target_h_ = window_surface->h;
    target_format_ = window_surface->format->format;
    placement_ = PlaceCanvas({canvas_w_, gfx::kHeight}, {target_w_, target_h_});
    if (shadow_) SDL_FreeSurface(shadow_);
    shadow_ = nullptr;
    if (window_surface->format->BytesPerPixel != 4) {
      shadow_ = SDL_CreateRGBSurfaceWithFormat(0, target_w_, target_h_, 32, SDL_PIXELFORMAT_RGB888);
      if (!shadow_) return false;
    }
    lut_valid_ = false;
    redraw_all_ = true;
  }
  const SDL_Surface* target = shadow_ ? shadow_ : window_surface;
  if (!lut_valid_) {
    for (size_t i = 0; i < lut_.size(); ++i) {
      const gfx::Rgb c = lut_palette_[i];
      lut_[i] = SDL_MapRGB(target->format, static_cast<Uint8>(c.r * 255 / 63),
                           static_cast<Uint8>(c.g * 255 / 63), static_cast<Uint8>(c.b * 255 / 63));
    }
    lut_valid_ = true;
    redraw_all_ = true;  // the panel's pixels too are in the target's format
  }
  return true;
}

// Brings a canvas rectangle up to date: program pixels through the palette's lookup table
// (black in text mode), panel pixels from the panel.
void SdlBackend::Convert(const LayoutRect& r) {
  const SDL_Surface* target = shadow_ ? shadow_ : SDL_GetWindowSurface(window_);
  LayoutRect part;
  if (Intersect(r, {0, 0, gfx::kWidth, gfx::kHeight}, &part)) {
    const auto& fb = gfx::Framebuffer();
    const uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    for (int y = part.y; y < part.y + part.h; ++y) {
      uint32_t* out = &canvas_[static_cast<size_t>(y * canvas_w_ + part.x)];
      const uint8_t* in = &fb[static_cast<size_t>(y * gfx::kWidth + part.x)];
      for (int x = 0; x < part.w; ++x) out[x] = shown_graphics_ ? lut_[in[x]] : black;
    }
  }
  if (panel_ && Intersect(r, {gfx::kWidth, 0, panel_->Width(), gfx::kHeight}, &part)) {
    const uint32_t* pixels = panel_->Pixels();
    for (int y = part.y; y < part.y + part.h; ++y) {
      for (int x = part.x; x < part.x + part.w; ++x) {
        const uint32_t c = pixels[static_cast<size_t>(y * panel_->Width() + x - gfx::kWidth)];
        canvas_[static_cast<size_t>(y * canvas_w_ + x)] =
            SDL_MapRGB(target->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                       static_cast<Uint8>(c));
      }
    }
  }
}

// Copies a canvas rectangle into the target at the placement's scale.
void SdlBackend::Scale(const LayoutRect& r, SDL_Surface* target) {
  const LayoutRect d = placement_.DrawableRect(r);
  if (d.Empty()) return;
  auto* base = static_cast<uint8_t*>(target->pixels);
  const int factor = placement_.factor;
  int last_source_row = -1;
  const uint32_t* last_row = nullptr;
  for (int y = d.y; y < d.y + d.h; ++y) {
    uint32_t* out =
        reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * target->pitch) + d.x;
    const int sy = placement_.SourceY(y - placement_.dest.y);
    if (sy == last_source_row) {  // a whole factor repeats each row
      std::memcpy(out, last_row, static_cast<size_t>(d.w) * 4);
      continue;
    }
    const uint32_t* in = &canvas_[static_cast<size_t>(sy * canvas_w_)];
    const int dx0 = d.x - placement_.dest.x;
    if (factor > 0) {
      for (int i = 0; i < d.w; ++i) out[i] = in[(dx0 + i) / factor];
    } else {
      for (int i = 0; i < d.w; ++i) out[i] = in[placement_.SourceX(dx0 + i)];
    }
    last_source_row = sy;
    last_row = out;
  }
}

// Sends what changed to the display: at once when `now`, else only when a display frame has
// passed since the last time (the end of the wait, or the next poll, sends it then). The program
// draws a screen in many steps and then waits for input: frames are sent when it waits (in its
// polls, delays and key waits), so that a frame shows the finished screen, and from any poll
// once a change has waited a whole display frame.
void SdlBackend::PresentChanges(bool now) {
  CollectChanges();
  if (!ChangesPending()) return;
  const uint64_t t = SDL_GetTicks64();
  if (!now && t - last_present_ < frame_ms_) return;
  if (!PrepareTarget()) {
    last_present_ = t;  // try again a frame later, not at every poll
    return;
  }
  SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
  SDL_Surface* target = shadow_ ? shadow_ : window_surface;
  std::vector<SDL_Rect> sent;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  if (redraw_all_) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    const LayoutRect all{0, 0, canvas_w_, gfx::kHeight};
    Convert(all);
    Scale(all, target);
  } else {
    for (const LayoutRect& r : changes_) {
      Convert(r);
      Scale(r, target);
      const LayoutRect d = placement_.DrawableRect(r);
      if (!d.Empty()) sent.push_back({d.x, d.y, d.w, d.h});
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  const bool whole = redraw_all_ || push_all_;
  if (shadow_) {
    if (whole) {
      SDL_BlitSurface(shadow_, nullptr, window_surface, nullptr);
    } else {
      for (SDL_Rect s : sent) {
        SDL_Rect d = s;
        SDL_BlitSurface(shadow_, &s, window_surface, &d);
      }
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (!sent.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, sent.data(), static_cast<int>(sent.size()));
  }
  changes_.clear();
  redraw_all_ = push_all_ = false;
  pending_since_ = kNever;
  last_present_ = t;
  last_activity_ = t;
}

void SdlBackend::PresentOverdue() {
  CollectChanges();
  if (pending_since_ != kNever && SDL_GetTicks64() - pending_since_ >= frame_ms_) {
    PresentChanges(false);
  }
}

// --- Waiting -------------------------------------------------------------------------------------

// A sleep of up to ms, cut short so that a changed frame waits at most a display frame and a
// queued button change is shown when it is due.
int SdlBackend::SleepLimit(int ms) const {
  const uint64_t now = SDL_GetTicks64();
  if (ChangesPending()) {
    const uint64_t due = last_present_ + frame_ms_;
    ms = std::min<int>(ms, due > now ? static_cast<int>(due - now) : 0);
  }
  if (buttons_.Pending()) ms = std::min<int>(ms, static_cast<int>(ButtonQueue::kMinShownMs / 4));
  return std::max(ms, 1);
}

void SdlBackend::CloseSilentAudio() {
  if (audio_ && tone_hz_.load() == 0 && SDL_GetTicks64() - silent_since_ >= kAudioLingerMs) {
    SDL_CloseAudioDevice(audio_);
    audio_ = 0;
  }
}

// The program polls in tight loops while it waits for input. When polls follow each other with
// nothing in between (no delay of the program's own), the poll sleeps until an event comes or
// the sleep ends, longer the longer nothing has happened.
void SdlBackend::IdleWait() {
  const uint64_t now = SDL_GetTicks64();
  quick_polls_ = now - last_poll_ <= kQuickPollMs ? quick_polls_ + 1 : 0;
  last_poll_ = now;
  if (quick_polls_ < kQuickPolls) return;
  PresentChanges(false);
  CloseSilentAudio();
  SDL_WaitEventTimeout(nullptr, SleepLimit(IdleSleepMs(now - last_activity_)));
  last_poll_ = SDL_GetTicks64();  // the next poll still counts as one of a tight loop
}

bool SdlBackend::KeyPressed() {
  Pump();
  if (keys_.empty()) IdleWait();
  return !keys_.empty();
}

uint8_t SdlBackend::ReadKey() {
  Pump();
  while (keys_.empty()) {
    PresentChanges(false);
    CloseSilentAudio();
    SDL_WaitEventTimeout(nullptr, SleepLimit(IdleSleepMs(SDL_GetTicks64() - last_activity_)));
    Pump();
    if (QuitAtInputWait()) break;
  }
  if (keys_.empty()) return 27;
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

uint16_t SdlBackend::MouseReset() {
  range_x1_ = 0;
  range_x2_ = 639;
  range_y1_ = 0;
  range_y2_ = 199;
  buttons_.Reset();
  return 0xFFFF;
}

void SdlBackend::MouseRead(int16_t& x, int16_t& y, int16_t& buttons) {
  Pump();
  if (keys_.empty()) IdleWait();
  const ButtonQueue::Reading r = buttons_.Read(SDL_GetTicks64());
  x = r.at_change ? static_cast<int16_t>(std::clamp<int>(r.x, range_x1_, range_x2_)) : mouse_x_;
  y = r.at_change ? static_cast<int16_t>(std::clamp<int>(r.y, range_y1_, range_y2_)) : mouse_y_;
  buttons = r.buttons;
}

void SdlBackend::MouseSetPosition(int16_t x, int16_t y) {
  mouse_x_ = static_cast<int16_t>(std::clamp<int>(x, range_x1_, range_x2_));
  mouse_y_ = static_cast<int16_t>(std::clamp<int>(y, range_y1_, range_y2_));
}

void SdlBackend::MouseSetRangeX(int16_t x1, int16_t x2) {
  range_x1_ = std::min(x1, x2);
  range_x2_ = std::max(x1, x2);
  mouse_x_ = static_cast<int16_t>(std::clamp<int>(mouse_x_, range_x1_, range_x2_));
}

void SdlBackend::MouseSetRangeY(int16_t y1, int16_t y2) {
  range_y1_ = std::min(y1, y2);
  range_y2_ = std::max(y1, y2);
  mouse_y_ = static_cast<int16_t>(std::clamp<int>(mouse_y_, range_y1_, range_y2_));
}

// The program paces itself here, so the polls after it are not a tight loop.
void SdlBackend::Delay(int ms) {
  const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(std::max(ms, 0));
  for (;;) {
    Pump();
    const uint64_t now = SDL_GetTicks64();
    if (now >= end) break;
    PresentChanges(false);
    SDL_WaitEventTimeout(nullptr, SleepLimit(static_cast<int>(end - now)));
  }
  quick_polls_ = 0;
}

DateTime SdlBackend::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return DateTimeFromTm(tm, static_cast<int>(ts.tv_nsec / 10000000));
}

}  // namespace

std::string WindowTitle(const std::string& title, bool quitWaiting) {
  return quitWaiting ? title + " - will close once nothing can be lost" : title;
}

std::unique_ptr<Backend> CreateSdlBackend(const SdlConfig& config, std::string* error,
                                          std::unique_ptr<SidePanel> panel) {
  auto b = std::make_unique<SdlBackend>();
  if (!b->Open(config, std::move(panel), error)) return nullptr;
  return b;
}

bool ShowErrorBox(const std::string& title, const std::string& text) {
  QuietStderr quiet;  // without a display the attempt says so on stderr
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace platform
