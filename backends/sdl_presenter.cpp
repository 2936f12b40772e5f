#include "backends/sdl_presenter.h"

#include <SDL.h>

#include <cstring>

namespace platform {
namespace {

constexpr uint64_t kNever = ~uint64_t{0};

}  // namespace

SdlPresenter::SdlPresenter(SDL_Window* window, SidePanel* panel, uint64_t frame_ms)
    : window_(window),
      panel_(panel),
      canvas_w_(gfx::kWidth + (panel ? panel->Width() : 0)),
      canvas_(static_cast<size_t>(canvas_w_ * gfx::kHeight), 0),
      changes_({0, 0, canvas_w_, gfx::kHeight}),
      frame_ms_(frame_ms),
      pending_since_(kNever) {}

SdlPresenter::~SdlPresenter() {
  if (shadow_) SDL_FreeSurface(shadow_);
}

void SdlPresenter::CollectChanges() {
  gfx::RectList dirty = gfx::TakeDirty();
  const bool graphics = gfx::InGraphicsMode();
  if (graphics != shown_graphics_) {
    shown_graphics_ = graphics;
    dirty.AddWhole();
  }
  // A palette change shows in every pixel: the lookup table is made again, the screen redrawn.
  const auto& palette = gfx::Palette();
  if (!lut_valid_ || std::memcmp(palette.data(), lut_palette_.data(), sizeof lut_palette_) != 0) {
    lut_palette_ = palette;
    lut_valid_ = false;  // made for the target's format when the frame is drawn
    dirty.AddWhole();
  }
  if (!redraw_all_) {
    if (dirty.Whole()) {
      changes_.Add({0, 0, gfx::kWidth, gfx::kHeight});
    } else {
      for (const gfx::Rect& r : dirty.Rects()) changes_.Add(r);
    }
    if (panel_ && panel_->Refresh()) changes_.Add({gfx::kWidth, 0, panel_->Width(), gfx::kHeight});
  } else if (panel_) {
    panel_->Refresh();  // drawn with the rest
  }
  if (ChangesPending() && pending_since_ == kNever) pending_since_ = SDL_GetTicks64();
}

bool SdlPresenter::ToCanvas(int wx, int wy, int* cx, int* cy) {
  PrepareTarget();  // the window may have changed its size since the last frame
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const int px = ww > 0 && target_w_ > 0 ? static_cast<int>(1LL * wx * target_w_ / ww) : wx;
  const int py = wh > 0 && target_h_ > 0 ? static_cast<int>(1LL * wy * target_h_ / wh) : wy;
  return placement_.CanvasPoint(px, py, cx, cy);
}

// The surface drawn into and where the canvas goes in it, made again when the window's size
// changed. False when the window has no surface.
bool SdlPresenter::PrepareTarget() {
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
void SdlPresenter::Convert(const LayoutRect& r) {
  const SDL_Surface* target = shadow_ ? shadow_ : SDL_GetWindowSurface(window_);
  LayoutRect part;
  if (gfx::Intersect(r, {0, 0, gfx::kWidth, gfx::kHeight}, &part)) {
    const auto& fb = gfx::Framebuffer();
    const uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    for (int y = part.y; y < part.y + part.h; ++y) {
      uint32_t* out = &canvas_[static_cast<size_t>(y * canvas_w_ + part.x)];
      const uint8_t* in = &fb[static_cast<size_t>(y * gfx::kWidth + part.x)];
      for (int x = 0; x < part.w; ++x) out[x] = shown_graphics_ ? lut_[in[x]] : black;
    }
  }
  if (panel_ && gfx::Intersect(r, {gfx::kWidth, 0, panel_->Width(), gfx::kHeight}, &part)) {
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
void SdlPresenter::Scale(const LayoutRect& r, SDL_Surface* target) {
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

// The program draws a screen in many steps and then waits for input: frames are sent when it
// waits (in its polls, delays and key waits), so that a frame shows the finished screen, and
// from any poll once a change has waited a whole display frame.
bool SdlPresenter::Present(bool now) {
  CollectChanges();
  if (!ChangesPending()) return false;
  const uint64_t t = SDL_GetTicks64();
  if (!now && t - last_present_ < frame_ms_) return false;
  if (!PrepareTarget()) {
    last_present_ = t;  // try again a frame later, not at every poll
    return false;
  }
  SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
  SDL_Surface* target = shadow_ ? shadow_ : window_surface;
  std::vector<SDL_Rect> sent;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  const LayoutRect all{0, 0, canvas_w_, gfx::kHeight};
  if (redraw_all_) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    Convert(all);
    Scale(all, target);
  } else {
    // Past the list's length the whole canvas counts as one changed rectangle.
    const std::vector<LayoutRect> whole{all};
    for (const LayoutRect& r : changes_.Whole() ? whole : changes_.Rects()) {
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
  changes_.Clear();
  redraw_all_ = push_all_ = false;
  pending_since_ = kNever;
  last_present_ = t;
  return true;
}

bool SdlPresenter::PresentOverdue() {
  CollectChanges();
  if (pending_since_ != kNever && SDL_GetTicks64() - pending_since_ >= frame_ms_) {
    return Present(false);
  }
  return false;
}

}  // namespace platform
