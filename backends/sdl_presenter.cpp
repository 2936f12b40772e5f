#include "backends/sdl_presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace backends {
namespace {

constexpr uint64_t kNever = ~uint64_t{0};

// a weighted 256 - w and b weighted w, each byte of the pixels on its own (two bytes at a time:
// 255 * 256 stays within 16 bits).
inline uint32_t Blend(uint32_t a, uint32_t b, int w) {
  const uint32_t v = static_cast<uint32_t>(256 - w), u = static_cast<uint32_t>(w);
  const uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * u) >> 8) & 0x00FF00FFu;
  const uint32_t ga = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * u) & 0xFF00FF00u;
  return rb | ga;
}

}  // namespace

SdlPresenter::SdlPresenter(SDL_Window* window, platform::SidePanel* panel, bool folded,
                           uint64_t frame_ms, TouchPad* touch)
    : window_(window),
      panel_(panel),
      touch_(touch),
      panel_x_(touch ? touch->CanvasWidth() : surface::kWidth),
      canvas_w_(panel_x_ + (panel ? panel->Width() : 0)),
      canvas_(static_cast<size_t>(canvas_w_ * surface::kHeight), 0),
      folded_(folded && panel != nullptr),
      changes_({0, 0, canvas_w_, surface::kHeight}),
      frame_ms_(frame_ms),
      pending_since_(kNever) {}

SdlPresenter::~SdlPresenter() {
  if (shadow_) SDL_FreeSurface(shadow_);
}

void SdlPresenter::CollectChanges() {
  surface::RectList dirty = surface::TakeDirty();
  const bool graphics = surface::InGraphicsMode();
  if (graphics != shown_graphics_) {
    shown_graphics_ = graphics;
    dirty.AddWhole();
  }
  // A palette change shows in every pixel: the lookup table is made again, the screen redrawn.
  const auto& palette = surface::Palette();
  if (!lut_valid_ || std::memcmp(palette.data(), lut_palette_.data(), sizeof lut_palette_) != 0) {
    lut_palette_ = palette;
    lut_valid_ = false;  // made for the target's format when the frame is drawn
    dirty.AddWhole();
  }
  if (!redraw_all_) {
    if (dirty.Whole()) {
      changes_.Add({0, 0, surface::kWidth, surface::kHeight});
    } else {
      for (const surface::Rect& r : dirty.Rects()) changes_.Add(r);
    }
    if (panel_ && panel_->Refresh()) changes_.Add({panel_x_, 0, panel_->Width(), surface::kHeight});
    if (touch_) {
      const surface::RectList touched = touch_->TakeChanges();
      if (touched.Whole()) {
        changes_.Add(touched.Area());
      } else {
        for (const surface::Rect& r : touched.Rects()) changes_.Add(r);
      }
    }
  } else {
    if (panel_) panel_->Refresh();  // drawn with the rest
    if (touch_) touch_->TakeChanges();
  }
  if (ChangesPending() && pending_since_ == kNever) pending_since_ = SDL_GetTicks64();
}

// Window coordinates are points; on a high-density display the frame buffer has more pixels.
void SdlPresenter::ToDrawable(int wx, int wy, int* px, int* py) {
  PrepareTarget();  // the window may have changed its size since the last frame
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  *px = ww > 0 && target_w_ > 0 ? static_cast<int>(1LL * wx * target_w_ / ww) : wx;
  *py = wh > 0 && target_h_ > 0 ? static_cast<int>(1LL * wy * target_h_ / wh) : wy;
}

bool SdlPresenter::ToCanvas(int wx, int wy, int* cx, int* cy) {
  int px = 0, py = 0;
  ToDrawable(wx, wy, &px, &py);
  if (panel_open_ && panel_view_.place.CanvasPoint(px, py, cx, cy)) {
    *cx += panel_view_.src_x;
    return true;
  }
  return picture_.place.CanvasPoint(px, py, cx, cy);
}

bool SdlPresenter::OnTab(int wx, int wy) {
  if (!folded_) return false;
  int px = 0, py = 0;
  ToDrawable(wx, wy, &px, &py);
  const LayoutRect& t = layout_.tab;
  return px >= t.x && px < t.x + t.w && py >= t.y && py < t.y + t.h;
}

void SdlPresenter::TogglePanel() {
  if (!folded_) return;
  panel_open_ = !panel_open_;
  redraw_all_ = true;
  if (pending_since_ == kNever) pending_since_ = SDL_GetTicks64();
}

SdlPresenter::View SdlPresenter::MakeView(const CanvasPlacement& place, int src_x) {
  View v;
  v.place = place;
  v.src_x = src_x;
  if (place.smooth) {
    for (int dx = 0; dx < place.dest.w; ++dx) v.taps_x.push_back(place.TapX(dx));
    for (int dy = 0; dy < place.dest.h; ++dy) v.taps_y.push_back(place.TapY(dy));
  }
  return v;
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
    layout_ = LayOutWindow({panel_x_, surface::kHeight}, canvas_w_ - panel_x_, folded_,
                           {target_w_, target_h_});
    picture_ = MakeView(layout_.picture, 0);
    panel_view_ = MakeView(layout_.panel, panel_x_);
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
      const surface::Rgb c = lut_palette_[i];
      lut_[i] = SDL_MapRGB(target->format, static_cast<Uint8>(c.r * 255 / 63),
                           static_cast<Uint8>(c.g * 255 / 63), static_cast<Uint8>(c.b * 255 / 63));
    }
    lut_valid_ = true;
    redraw_all_ = true;  // the panel's pixels too are in the target's format
  }
  return true;
}

// Brings a canvas rectangle up to date: program pixels through the palette's lookup table
// (black in text mode), the touch pad's over them and in its strip, panel pixels from the panel.
void SdlPresenter::Convert(const LayoutRect& r) {
  const SDL_Surface* target = shadow_ ? shadow_ : SDL_GetWindowSurface(window_);
  LayoutRect part;
  if (surface::Intersect(r, {0, 0, surface::kWidth, surface::kHeight}, &part)) {
    const auto& fb = surface::Framebuffer();
    const uint32_t black = SDL_MapRGB(target->format, 0, 0, 0);
    for (int y = part.y; y < part.y + part.h; ++y) {
      uint32_t* out = &canvas_[static_cast<size_t>(y * canvas_w_ + part.x)];
      const uint8_t* in = &fb[static_cast<size_t>(y * surface::kWidth + part.x)];
      for (int x = 0; x < part.w; ++x) out[x] = shown_graphics_ ? lut_[in[x]] : black;
    }
  }
  const auto map = [&](uint32_t c) {
    return SDL_MapRGB(target->format, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                      static_cast<Uint8>(c));
  };
  if (touch_ && surface::Intersect(r, {0, 0, panel_x_, surface::kHeight}, &part)) {
    for (int y = part.y; y < part.y + part.h; ++y) {
      for (int x = part.x; x < part.x + part.w; ++x) {
        if (touch_->Covers(x, y))
          canvas_[static_cast<size_t>(y * canvas_w_ + x)] = map(touch_->Pixel(x, y));
      }
    }
  }
  if (panel_ && surface::Intersect(r, {panel_x_, 0, panel_->Width(), surface::kHeight}, &part)) {
    const uint32_t* pixels = panel_->Pixels();
    for (int y = part.y; y < part.y + part.h; ++y) {
      for (int x = part.x; x < part.x + part.w; ++x) {
        canvas_[static_cast<size_t>(y * canvas_w_ + x)] =
            map(pixels[static_cast<size_t>(y * panel_->Width() + x - panel_x_)]);
      }
    }
  }
}

// Copies the canvas rectangle r (in the view's canvas) into the target at the view's scale, left
// of the drawable column clip_x2. Returns the drawable pixels written.
LayoutRect SdlPresenter::Scale(const View& v, const LayoutRect& r, SDL_Surface* target,
                               int clip_x2) {
  const CanvasPlacement& place = v.place;
  LayoutRect d = place.DrawableRect(r);
  d.w = std::min(d.w, clip_x2 - d.x);
  if (d.Empty()) return {};
  if (place.smooth) {
    ScaleSmooth(v, d, target);
    return d;
  }
  auto* base = static_cast<uint8_t*>(target->pixels);
  const int factor = place.factor;
  int last_source_row = -1;
  const uint32_t* last_row = nullptr;
  for (int y = d.y; y < d.y + d.h; ++y) {
    uint32_t* out =
        reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * target->pitch) + d.x;
    const int sy = place.SourceY(y - place.dest.y);
    if (sy == last_source_row) {  // a whole factor repeats each row
      std::memcpy(out, last_row, static_cast<size_t>(d.w) * 4);
      continue;
    }
    const uint32_t* in = &canvas_[static_cast<size_t>(sy * canvas_w_ + v.src_x)];
    const int dx0 = d.x - place.dest.x;
    if (factor > 0) {
      for (int i = 0; i < d.w; ++i) out[i] = in[(dx0 + i) / factor];
    } else {
      for (int i = 0; i < d.w; ++i) out[i] = in[place.SourceX(dx0 + i)];
    }
    last_source_row = sy;
    last_row = out;
  }
  return d;
}

// The drawable rectangle d of a smooth view: each pixel blends the two canvas columns of its tap
// in each of the two canvas rows of its row's tap. A canvas row blended across is kept while the
// rows below use it too.
void SdlPresenter::ScaleSmooth(const View& v, const LayoutRect& d, SDL_Surface* target) {
  const CanvasPlacement& place = v.place;
  const int dx0 = d.x - place.dest.x;
  blend_a_.resize(static_cast<size_t>(d.w));
  blend_b_.resize(static_cast<size_t>(d.w));
  int row_a = -1, row_b = -1;  // the canvas rows now in blend_a_ and blend_b_
  const auto across = [&](int sy, std::vector<uint32_t>& out) {
    const uint32_t* in = &canvas_[static_cast<size_t>(sy * canvas_w_ + v.src_x)];
    for (int i = 0; i < d.w; ++i) {
      const CanvasPlacement::Tap t = v.taps_x[static_cast<size_t>(dx0 + i)];
      out[static_cast<size_t>(i)] = t.next > 0 ? Blend(in[t.at], in[t.at + 1], t.next) : in[t.at];
    }
  };
  auto* base = static_cast<uint8_t*>(target->pixels);
  for (int y = d.y; y < d.y + d.h; ++y) {
    const CanvasPlacement::Tap t = v.taps_y[static_cast<size_t>(y - place.dest.y)];
    const int sa = t.at, sb = t.next > 0 ? t.at + 1 : t.at;
    if (sa != row_a) {
      if (sa == row_b) {
        std::swap(blend_a_, blend_b_);
        row_b = -1;
      } else {
        across(sa, blend_a_);
      }
      row_a = sa;
    }
    if (sb != row_a && sb != row_b) {
      across(sb, blend_b_);
      row_b = sb;
    }
    uint32_t* out =
        reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * target->pitch) + d.x;
    if (sb == row_a) {
      std::memcpy(out, blend_a_.data(), static_cast<size_t>(d.w) * 4);
    } else {
      for (int i = 0; i < d.w; ++i) {
        out[i] = Blend(blend_a_[static_cast<size_t>(i)], blend_b_[static_cast<size_t>(i)], t.next);
      }
    }
  }
}

// The picture's part of a canvas rectangle, and the open panel's part over it.
void SdlPresenter::Draw(const LayoutRect& r, SDL_Surface* target, std::vector<LayoutRect>* sent) {
  const auto send = [&](const LayoutRect& d) {
    if (sent && !d.Empty()) sent->push_back(d);
  };
  const bool over = folded_ && panel_open_;
  LayoutRect part;
  if (surface::Intersect(r, {0, 0, picture_.place.canvas.w, surface::kHeight}, &part)) {
    send(Scale(picture_, part, target, over ? panel_view_.place.dest.x : target_w_));
  }
  if (over && surface::Intersect(r, {panel_x_, 0, canvas_w_ - panel_x_, surface::kHeight}, &part)) {
    part.x -= panel_x_;
    send(Scale(panel_view_, part, target, target_w_));
  }
}

// The folded panel's tab: grey, with an arrow pointing the way the panel will move.
void SdlPresenter::DrawTab(SDL_Surface* target) {
  const LayoutRect& t = layout_.tab;
  if (t.Empty()) return;
  SDL_Rect box{t.x, t.y, t.w, t.h};
  SDL_FillRect(target, &box, SDL_MapRGB(target->format, 96, 96, 96));
  SDL_Rect inner{t.x + 2, t.y + 2, t.w - 4, t.h - 4};
  SDL_FillRect(target, &inner, SDL_MapRGB(target->format, 200, 200, 200));
  const uint32_t ink = SDL_MapRGB(target->format, 0, 0, 0);
  const int half = std::max(1, t.w / 4), cx = t.x + t.w / 2, cy = t.y + t.h / 2;
  for (int i = 0; i < half; ++i) {  // a triangle, its point half a tab's width wide
    const int w = i + 1;
    const int x = panel_open_ ? cx + half / 2 - i : cx - half / 2 + i;
    SDL_Rect col{x, cy - w, 1, 2 * w};
    SDL_FillRect(target, &col, ink);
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
  std::vector<LayoutRect> drawn;
  if (SDL_MUSTLOCK(target)) SDL_LockSurface(target);
  const LayoutRect all{0, 0, canvas_w_, surface::kHeight};
  if (redraw_all_) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    Convert(all);
    Draw(all, target, nullptr);
    if (folded_) DrawTab(target);
  } else {
    // Past the list's length the whole canvas counts as one changed rectangle.
    const std::vector<LayoutRect> whole{all};
    for (const LayoutRect& r : changes_.Whole() ? whole : changes_.Rects()) {
      Convert(r);
      Draw(r, target, &drawn);
    }
  }
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  std::vector<SDL_Rect> sent;
  for (const LayoutRect& d : drawn) sent.push_back({d.x, d.y, d.w, d.h});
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

}  // namespace backends
