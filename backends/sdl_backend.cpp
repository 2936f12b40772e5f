#include "backends/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "platform/graphics.h"

namespace platform {
namespace {

constexpr int kSampleRate = 44100;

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

class SdlBackend : public Backend {
 public:
  ~SdlBackend() override;
  bool Open(const SdlConfig& config, std::string* error);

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
  void Sound(int hz) override { SetTone(hz > 0 ? hz : 0); }
  void NoSound() override { SetTone(0); }
  void Delay(int ms) override;
  uint64_t Milliseconds() override { return SDL_GetTicks64() - start_ms_; }
  DateTime Now() override;
  void Present() override {
    force_next_ = true;
    PresentIfChanged(true);
  }

  void SetPanel(std::unique_ptr<SidePanel> panel);

 private:
  void Pump();
  void IdleWait();
  void PresentIfChanged(bool force);
  void HandleKey(const SDL_KeyboardEvent& e);
  void UpdateMouse(int wx, int wy);
  static void AudioCallback(void* self, Uint8* stream, int len);
  void SetTone(int hz);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_AudioDeviceID audio_ = 0;
  std::atomic<int> tone_hz_{0};
  double phase_ = 0;
  std::deque<uint8_t> keys_;
  int16_t mouse_x_ = 320, mouse_y_ = 100, buttons_ = 0;
  int16_t range_x1_ = 0, range_x2_ = 639, range_y1_ = 0, range_y2_ = 199;
  uint32_t shown_generation_ = 0;
  bool shown_graphics_ = false;
  uint64_t last_present_ = 0;
  uint64_t last_poll_ = 0;
  uint64_t last_activity_ = 0;
  int quick_polls_ = 0;
  uint64_t start_ms_ = 0;
  std::unique_ptr<SidePanel> panel_;
  bool panel_pending_ = false;
  std::vector<uint32_t> frame_;
  int width_ = gfx::kWidth;
  bool force_next_ = true;  // present even if nothing changed (the window was exposed)
  std::shared_ptr<OutputFile> sound_log_;
  std::string title_;
  bool quit_titled_ = false;  // the title says the program will close
};

void SdlBackend::SetTone(int hz) {
  if (tone_hz_.exchange(hz) != hz && sound_log_) {
    sound_log_->Write(std::to_string(Milliseconds()) + " " + std::to_string(hz) + "\n");
    sound_log_->Flush();
  }
}

SdlBackend::~SdlBackend() {
  if (audio_) SDL_CloseAudioDevice(audio_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlBackend::Open(const SdlConfig& config, std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM are ours
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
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
  int scale = config.scale;
  if (scale <= 0) {
    SDL_DisplayMode mode;
    scale = 1;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      while (scale < 3 && (scale + 1) * (gfx::kWidth + 200) <= mode.w &&
             (scale + 1) * gfx::kHeight + 80 <= mode.h) {
        ++scale;
      }
    }
  }
  title_ = config.title;
  window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width_ * scale, gfx::kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_RenderSetLogicalSize(renderer_, width_, gfx::kHeight);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width_, gfx::kHeight);
  if (!texture_) {
    if (error) *error = SDL_GetError();
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();

  // The speaker: silent when there is no audio device, never an error.
  QuietStderr quiet;  // sound libraries complain on stderr when there is no sound card
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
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
  start_ms_ = SDL_GetTicks64();
  sound_log_ = config.sound_log;
  frame_.assign(static_cast<size_t>(width_ * gfx::kHeight), 0);
  PresentIfChanged(true);
  return true;
}

void SdlBackend::SetPanel(std::unique_ptr<SidePanel> panel) {
  panel_ = std::move(panel);
  if (!panel_) return;
  const int w = gfx::kWidth + panel_->Width();
  int ww, wh;
  SDL_GetWindowSize(window_, &ww, &wh);
  const int scale = std::max(1, wh / gfx::kHeight);
  width_ = w;
  SDL_SetWindowSize(window_, w * scale, gfx::kHeight * scale);
  SDL_RenderSetLogicalSize(renderer_, width_, gfx::kHeight);
  SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width_, gfx::kHeight);
  frame_.assign(static_cast<size_t>(width_ * gfx::kHeight), 0);
  force_next_ = true;
  PresentIfChanged(true);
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

void SdlBackend::HandleKey(const SDL_KeyboardEvent& e) {
  const SDL_Keycode k = e.keysym.sym;
  const bool ctrl = (e.keysym.mod & KMOD_CTRL) != 0;
  if (ctrl && k == SDLK_c) {
    RequestQuit();
    return;
  }
  auto scan = [&](uint8_t s) {
    keys_.push_back(0);
    keys_.push_back(s);
  };
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      keys_.push_back(13);
      break;
    case SDLK_ESCAPE:
      keys_.push_back(27);
      break;
    case SDLK_BACKSPACE:
      keys_.push_back(8);
      break;
    case SDLK_TAB:
      keys_.push_back(9);
      break;
    case SDLK_UP:
      scan(72);
      break;
    case SDLK_DOWN:
      scan(80);
      break;
    case SDLK_LEFT:
      scan(75);
      break;
    case SDLK_RIGHT:
      scan(77);
      break;
    case SDLK_HOME:
      scan(71);
      break;
    case SDLK_END:
      scan(79);
      break;
    case SDLK_PAGEUP:
      scan(73);
      break;
    case SDLK_PAGEDOWN:
      scan(81);
      break;
    case SDLK_INSERT:
      scan(82);
      break;
    case SDLK_DELETE:
      scan(83);
      break;
    default:
      if (k >= SDLK_F1 && k <= SDLK_F10) scan(static_cast<uint8_t>(59 + (k - SDLK_F1)));
      break;
  }
}

void SdlBackend::UpdateMouse(int wx, int wy) {
  // Event coordinates are logical pixels already (the renderer's logical size).
  mouse_x_ = static_cast<int16_t>(std::clamp<int>(wx, range_x1_, range_x2_));
  mouse_y_ = static_cast<int16_t>(std::clamp<int>(wy, range_y1_, range_y2_));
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
        if (e.motion.x < gfx::kWidth) UpdateMouse(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int16_t bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                            : e.button.button == SDL_BUTTON_RIGHT  ? 2
                            : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                   : 0;
        if (e.button.x >= gfx::kWidth) {  // the side panel's own clicks
          if (panel_ && e.type == SDL_MOUSEBUTTONDOWN) {
            panel_->Click(e.button.x - gfx::kWidth, e.button.y, bit);
          }
          break;
        }
        UpdateMouse(e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          buttons_ = static_cast<int16_t>(buttons_ | bit);
        } else {
          buttons_ = static_cast<int16_t>(buttons_ & ~bit);
        }
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          force_next_ = true;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) buttons_ = 0;
        break;
      default:
        break;
    }
  }
  PresentIfChanged(false);
}

void SdlBackend::PresentIfChanged(bool force) {
  const uint64_t now = SDL_GetTicks64();
  // Refresh reports a panel change once: it stays pending until a frame shows it.
  if (panel_ && panel_->Refresh()) panel_pending_ = true;
  const bool changed = gfx::Generation() != shown_generation_ ||
                       gfx::InGraphicsMode() != shown_graphics_ || panel_pending_;
  if (!changed && !force_next_) return;
  if (!force && !force_next_ && now - last_present_ < 15) return;
  force_next_ = false;
  panel_pending_ = false;
  shown_generation_ = gfx::Generation();
  shown_graphics_ = gfx::InGraphicsMode();
  last_present_ = now;
  const auto& fb = gfx::Framebuffer();
  const auto& pal = gfx::Palette();
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const gfx::Rgb c = pal[static_cast<size_t>(i)];
    lut[i] = 0xFF000000u | (static_cast<uint32_t>(c.r * 255 / 63) << 16) |
             (static_cast<uint32_t>(c.g * 255 / 63) << 8) | static_cast<uint32_t>(c.b * 255 / 63);
  }
  for (int y = 0; y < gfx::kHeight; ++y) {
    uint32_t* row = &frame_[static_cast<size_t>(y * width_)];
    for (int x = 0; x < gfx::kWidth; ++x) {
      row[x] = shown_graphics_ ? lut[fb[static_cast<size_t>(y * gfx::kWidth + x)]] : 0xFF000000u;
    }
    if (panel_) {
      const uint32_t* p = panel_->Pixels() + static_cast<size_t>(y * panel_->Width());
      for (int x = 0; x < panel_->Width(); ++x) row[gfx::kWidth + x] = 0xFF000000u | p[x];
    }
  }
  SDL_UpdateTexture(texture_, nullptr, frame_.data(), width_ * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

// The program polls in tight loops while it waits for input; when polls follow each other
// quickly, sleep until an event comes (briefly after recent activity, longer when idle).
void SdlBackend::IdleWait() {
  const uint64_t now = SDL_GetTicks64();
  if (now - last_poll_ <= 2) {
    ++quick_polls_;
  } else {
    quick_polls_ = 0;
  }
  last_poll_ = now;
  if (quick_polls_ < 4) return;
  PresentIfChanged(true);
  const int timeout = now - last_activity_ < 300 ? 1 : 15;
  SDL_WaitEventTimeout(nullptr, timeout);
}

bool SdlBackend::KeyPressed() {
  Pump();
  if (keys_.empty()) IdleWait();
  return !keys_.empty();
}

uint8_t SdlBackend::ReadKey() {
  Pump();
  while (keys_.empty()) {
    PresentIfChanged(true);
    SDL_WaitEventTimeout(nullptr, 20);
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
  buttons_ = 0;
  return 0xFFFF;
}

void SdlBackend::MouseRead(int16_t& x, int16_t& y, int16_t& buttons) {
  Pump();
  if (keys_.empty()) IdleWait();
  x = mouse_x_;
  y = mouse_y_;
  buttons = buttons_;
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

void SdlBackend::Delay(int ms) {
  const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(ms);
  for (;;) {
    Pump();
    const uint64_t now = SDL_GetTicks64();
    if (now >= end) break;
    SDL_Delay(static_cast<Uint32>(std::min<uint64_t>(end - now, 5)));
  }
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

std::unique_ptr<Backend> CreateSdlBackend(const SdlConfig& config, std::string* error) {
  auto b = std::make_unique<SdlBackend>();
  if (!b->Open(config, error)) return nullptr;
  return b;
}

void AttachSidePanel(Backend& backend, std::unique_ptr<SidePanel> panel) {
  if (auto* sdl = dynamic_cast<SdlBackend*>(&backend)) sdl->SetPanel(std::move(panel));
}

}  // namespace platform
