#include "backends/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <vector>

#include "backends/button_queue.h"
#include "backends/mouse_driver.h"
#include "backends/sdl_keys.h"
#include "backends/sdl_presenter.h"
#include "backends/sdl_speaker.h"
#include "backends/sdl_video.h"
#include "backends/stderr_capture.h"
#include "backends/touch_pad.h"
#include "backends/window_layout.h"
#include "surface/graphics.h"

namespace backends {
namespace {

constexpr int kFallbackRefreshHz = 60;  // when the display does not say
constexpr uint64_t kQuickPollMs = 2;    // polls this close together: the program is only waiting
constexpr int kQuickPolls = 4;
constexpr int kTouchPressedMs = 120;  // a touched target looks pressed this long

// How long a poll of a waiting program may sleep (an input event ends the sleep at once): the
// longer nothing has happened, the longer.
int IdleSleepMs(uint64_t idle_ms) {
  if (idle_ms < 500) return 10;
  if (idle_ms < 3000) return 30;
  return 100;
}

// The glue: SDL's events to the program's keyboard queue and mouse driver, the presenter and
// the speaker, and the pacing of a program that polls while it waits.
class SdlBackend : public MouseDriverBackend {
 public:
  ~SdlBackend() override;
  bool Open(const SdlConfig& config, std::unique_ptr<platform::SidePanel> panel,
            std::string* error);

  std::string Name() const override { return "sdl"; }
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void DiscardKeys() override { keys_.clear(); }
  void OfferKeys(const platform::KeyOffer& offer) override {
    if (touch_) touch_->Offer(offer);
  }
  uint16_t MouseReset() override;
  void MouseRead(int16_t& x, int16_t& y, int16_t& buttons) override;
  bool MouseBesideScreen() override { return desktop_pointer_; }
  void Sound(int hz) override { speaker_->SetTone(hz > 0 ? hz : 0, Milliseconds()); }
  void NoSound() override { speaker_->SetTone(0, Milliseconds()); }
  void Delay(int ms) override;
  uint64_t Milliseconds() override { return SDL_GetTicks64() - start_ms_; }
  platform::DateTime Now() override;
  void Present() override { PresentChanges(true); }

 private:
  // Input.
  void Pump();
  void HandleKey(const SDL_KeyboardEvent& e);
  void HandleMotion(int wx, int wy);
  void HandleButton(const SDL_MouseButtonEvent& e);
  void HandleWheel(const SDL_MouseWheelEvent& e);
  void MoveProgramPointer(int cx, int cy);
  void ShowDesktopPointer(bool show);
  void ToggleFullScreen();

  // Output.
  void PresentChanges(bool now);

  // Waiting.
  void IdleWait();
  int SleepLimit(int ms) const;

  SDL_Window* window_ = nullptr;
  std::unique_ptr<SdlPresenter> presenter_;
  std::unique_ptr<SdlSpeaker> speaker_;
  std::string title_;
  bool quit_titled_ = false;  // the title says the program will close
  uint64_t start_ms_ = 0;

  std::deque<uint8_t> keys_;
  ButtonQueue buttons_;
  bool desktop_pointer_ = false;
  bool full_screen_ = false;
  std::unique_ptr<platform::SidePanel> panel_;
  std::unique_ptr<TouchPad> touch_;  // null without touch targets
  uint64_t touch_pressed_at_ = 0;    // when the target that looks pressed was touched

  uint64_t last_poll_ = 0;
  int quick_polls_ = 0;
  uint64_t last_activity_ = 0;
};

SdlBackend::~SdlBackend() {
  speaker_.reset();
  presenter_.reset();
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool SdlBackend::Open(const SdlConfig& config, std::unique_ptr<platform::SidePanel> panel,
                      std::string* error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM are ours
  // The frame buffer the video driver itself offers (shared memory on X11) takes changed
  // rectangles one by one. SDL's other kind, a texture drawn by a renderer, uploads and draws the
  // whole window at every update: without a graphics processor (remote desktops, virtual
  // machines, old laptops) that costs a whole core at 3x for a moving pointer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!StartSdlVideo(error)) return false;

  panel_ = std::move(panel);
  const int panel_w = panel_ ? panel_->Width() : 0;

  // The whole window, panel included, centred in the part of the display that windows may use.
  // On a display too small for the panel beside the program screen, the panel folds to a tab
  // beside it, and the window opens no larger than the display.
  SDL_Rect usable{0, 0, surface::kWidth + panel_w, surface::kHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  SDL_Rect display = usable;
  SDL_GetDisplayBounds(0, &display);
  if (config.touch.value_or(TouchTargetsWanted(SDL_GetNumTouchDevices(), display.w, display.h))) {
    touch_ = std::make_unique<TouchPad>(TouchStripWidthFor(usable.w, panel_w));
  }
  // The program screen and the touch targets' strip beside it.
  const int picture_w = touch_ ? touch_->CanvasWidth() : surface::kWidth;
  const bool folded = PanelFolds({picture_w, surface::kHeight}, panel_w, {usable.w, usable.h});
  const LayoutSize canvas{picture_w + (folded ? 0 : panel_w), surface::kHeight};
  const int scale = config.scale > 0 ? config.scale : DefaultScale(canvas, {usable.w, usable.h});
  LayoutSize size{canvas.w * scale + (folded ? kTabWidth : 0), canvas.h * scale};
  if (folded && config.scale <= 0) size = {std::min(size.w, usable.w), std::min(size.h, usable.h)};
  const LayoutRect at = CentreIn({usable.x, usable.y, usable.w, usable.h}, size);
  title_ = config.title;
  window_ = SDL_CreateWindow(config.title.c_str(), at.x, at.y, at.w, at.h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window_) {
    if (error) *error = SdlVideoFailure(SDL_GetCurrentVideoDriver(), SDL_GetError(), "");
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
  presenter_ = std::make_unique<SdlPresenter>(
      window_, panel_.get(), folded, static_cast<uint64_t>((1000 + hz - 1) / hz), touch_.get());
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();

  speaker_ = std::make_unique<SdlSpeaker>(config.sound, config.sound_log);
  start_ms_ = SDL_GetTicks64();
  last_activity_ = start_ms_;
  presenter_->RedrawAll();
  PresentChanges(true);
  return true;
}

// --- Input ---------------------------------------------------------------------------------------

void SdlBackend::HandleKey(const SDL_KeyboardEvent& e) {
  const WindowKey key = TranslateWindowKey(e.keysym.sym, e.keysym.mod, e.repeat != 0);
  switch (key.action) {
    case WindowKey::Action::kQuit:
      runtime::RequestQuit();
      break;
    case WindowKey::Action::kFullScreen:
      ToggleFullScreen();
      break;
    case WindowKey::Action::kCodes:
      keys_.insert(keys_.end(), key.codes.begin(), key.codes.end());
      break;
    case WindowKey::Action::kNone:
      break;
  }
}

// The program's pointer follows the mouse over the program screen and stays at its edge while
// the mouse is beside it.
void SdlBackend::MoveProgramPointer(int cx, int cy) {
  mouse_.MoveTo(std::min(cx, surface::kMaxX), cy);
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
  const bool inside = presenter_->ToCanvas(wx, wy, &cx, &cy) && !presenter_->OnTab(wx, wy);
  ShowDesktopPointer(!inside || cx >= surface::kWidth || (touch_ && touch_->Covers(cx, cy)));
  // Over the open panel the program's pointer stays where it was.
  if (cx < surface::kWidth || !presenter_->PanelOpen()) MoveProgramPointer(cx, cy);
}

void SdlBackend::HandleButton(const SDL_MouseButtonEvent& e) {
  const int16_t bit = e.button == SDL_BUTTON_LEFT     ? 1
                      : e.button == SDL_BUTTON_RIGHT  ? 2
                      : e.button == SDL_BUTTON_MIDDLE ? 4
                                                      : 0;
  if (bit == 0) return;
  const uint64_t now = SDL_GetTicks64();
  // A touch is a click: its press is handed on as a press and a release, so that a long press
  // is not a held button (which the program's forms repeat); its own release then does nothing.
  const bool touch = e.which == SDL_TOUCH_MOUSEID;
  if (e.type == SDL_MOUSEBUTTONUP) {
    // A button pressed on the program screen is released there, wherever the mouse went.
    if (!touch && (buttons_.Held() & bit)) {
      buttons_.Change(bit, false, mouse_.X(), mouse_.Y(), now);
    }
    return;
  }
  if (presenter_->OnTab(e.x, e.y)) {
    if (buttons_.Held() == 0) presenter_->TogglePanel();
    return;
  }
  int cx = 0, cy = 0;
  if (!presenter_->ToCanvas(e.x, e.y, &cx, &cy)) return;  // on the black bars
  if (cx >= presenter_->PanelX()) {
    if (panel_ && buttons_.Held() == 0) panel_->Click(cx - presenter_->PanelX(), cy, bit);
    return;
  }
  // A touch target types its keys; the program sees no click.
  std::vector<uint8_t> typed;
  if (touch_ && bit == 1 && touch_->Touch(cx, cy, &typed)) {
    keys_.insert(keys_.end(), typed.begin(), typed.end());
    touch_pressed_at_ = now;
    return;
  }
  if (cx >= surface::kWidth) return;  // the strip between the targets
  MoveProgramPointer(cx, cy);
  buttons_.Change(bit, true, mouse_.X(), mouse_.Y(), now);
  if (touch) buttons_.Change(bit, false, mouse_.X(), mouse_.Y(), now);
}

void SdlBackend::HandleWheel(const SDL_MouseWheelEvent& e) {
  if (!panel_) return;
  const int steps = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.y : e.y;
  int cx = 0, cy = 0;
  if (steps != 0 && presenter_->ToCanvas(e.mouseX, e.mouseY, &cx, &cy) &&
      cx >= presenter_->PanelX()) {
    panel_->Wheel(steps);
  }
}

// Desktop full screen: the window manager gives the window the whole display, and the canvas is
// drawn at the largest size that fits (see window_layout.h), with black bars round it.
void SdlBackend::ToggleFullScreen() {
  full_screen_ = !full_screen_;
  SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  presenter_->RedrawAll();
}

void SdlBackend::Pump() {
  // A quit request that must wait for a safe point says so in the title meanwhile.
  if (runtime::QuitRequested() != quit_titled_ && window_ != nullptr) {
    quit_titled_ = runtime::QuitRequested();
    SDL_SetWindowTitle(window_, TitleWhileQuitWaits(title_, quit_titled_).c_str());
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    last_activity_ = SDL_GetTicks64();
    switch (e.type) {
      case SDL_QUIT:
        runtime::RequestQuit();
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
            presenter_->PushAll();
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            presenter_->RedrawAll();
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            buttons_.ReleaseAll(mouse_.X(), mouse_.Y(), SDL_GetTicks64());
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
  // A touched target looks pressed for a moment.
  if (touch_ && touch_->Pressed() && SDL_GetTicks64() - touch_pressed_at_ >= kTouchPressedMs) {
    touch_->Release();
  }
  if (presenter_->PresentOverdue()) last_activity_ = SDL_GetTicks64();
}

// --- Output --------------------------------------------------------------------------------------

void SdlBackend::PresentChanges(bool now) {
  if (presenter_->Present(now)) last_activity_ = SDL_GetTicks64();
}

// --- Waiting -------------------------------------------------------------------------------------

// A sleep of up to ms, cut short so that a changed frame waits at most a display frame and a
// queued button change is shown when it is due.
int SdlBackend::SleepLimit(int ms) const {
  const uint64_t now = SDL_GetTicks64();
  if (presenter_->ChangesPending()) {
    const uint64_t due = presenter_->FrameDue();
    ms = std::min<int>(ms, due > now ? static_cast<int>(due - now) : 0);
  }
  if (buttons_.Pending()) ms = std::min<int>(ms, static_cast<int>(ButtonQueue::kMinShownMs / 4));
  if (touch_ && touch_->Pressed()) ms = std::min<int>(ms, kTouchPressedMs / 4);
  return std::max(ms, 1);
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
  speaker_->CloseWhenSilent();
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
    speaker_->CloseWhenSilent();
    SDL_WaitEventTimeout(nullptr, SleepLimit(IdleSleepMs(SDL_GetTicks64() - last_activity_)));
    Pump();
    if (runtime::QuitAtInputWait()) break;
  }
  if (keys_.empty()) return 27;
  const uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

// The driver's reset also forgets the button changes not yet shown.
uint16_t SdlBackend::MouseReset() {
  buttons_.Reset();
  return MouseDriverBackend::MouseReset();
}

void SdlBackend::MouseRead(int16_t& x, int16_t& y, int16_t& buttons) {
  Pump();
  if (keys_.empty()) IdleWait();
  const ButtonQueue::Reading r = buttons_.Read(SDL_GetTicks64());
  x = r.at_change ? mouse_.ClampX(r.x) : mouse_.X();
  y = r.at_change ? mouse_.ClampY(r.y) : mouse_.Y();
  buttons = r.buttons;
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

platform::DateTime SdlBackend::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return runtime::DateTimeFromTm(tm, static_cast<int>(ts.tv_nsec / 10000000));
}

}  // namespace

std::string TitleWhileQuitWaits(const std::string& title, bool quitWaiting) {
  return quitWaiting ? title + " - will close once nothing can be lost" : title;
}

std::unique_ptr<platform::Backend> CreateSdlBackend(const SdlConfig& config, std::string* error,
                                                    std::unique_ptr<platform::SidePanel> panel) {
  auto b = std::make_unique<SdlBackend>();
  if (!b->Open(config, std::move(panel), error)) return nullptr;
  return b;
}

bool ShowErrorBox(const std::string& title, const std::string& text) {
  StderrCapture quiet;  // without a display the attempt says so on stderr
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace backends
