#include "backends/touch_pad.h"

#include <algorithm>

#include "backends/window_layout.h"

namespace backends {
namespace {

using surface::Rect;

// The targets' look is the screens' own: the highlighted menu item's dark blue, outlined in the
// frame's golden yellow, labelled in white (the palette entries the frame sets, 0 to 63 scaled to
// 0 to 255); the strip round them is black, as the bars round the canvas.
constexpr uint32_t kFace = 0x000065;
constexpr uint32_t kOutline = 0xE7CA08;
constexpr uint32_t kInk = 0xFFFFFF;
constexpr uint32_t kStrip = 0x000000;

constexpr int kGap = 4;         // between targets, and round them
constexpr int kRowHeight = 56;  // a target's height
constexpr int kPitch = kRowHeight + kGap;
constexpr int kKeyboardColumns = 10;  // keys a keyboard row holds
constexpr int kKeyboardRows = 3;
constexpr int kWideCap = 4;  // caps this long or longer take two columns

bool Wide(const std::string& cap) {
  return static_cast<int>(cap.size()) >= kWideCap;
}

// The keys of the strip (or of the row over the picture): the wait's own, then, for typed text,
// the space and the keys of the keyboard's other pages.
std::vector<TouchTarget> StripKeys(const platform::KeyOffer& offer, int page) {
  std::vector<TouchTarget> keys;
  for (const platform::OfferedKey& k : offer.keys) keys.push_back({{}, k.Cap(), k.Codes(), -1});
  if (!offer.TakesText()) return keys;
  if (offer.TakesCharacter(' ')) {
    const platform::OfferedKey space(' ');
    keys.push_back({{}, space.Cap(), space.Codes(), -1});
  }
  const auto& pages = TouchPad::KeyboardPages();
  for (size_t p = 0; p < pages.size(); ++p) {
    if (static_cast<int>(p) == page) continue;
    bool any = false;
    for (const std::string& row : pages[p].rows) {
      for (char c : row) any = any || offer.TakesCharacter(static_cast<uint8_t>(c));
    }
    if (any) keys.push_back({{}, pages[p].cap, {}, static_cast<int>(p)});
  }
  return keys;
}

// Two columns from x for width w: a narrow key takes one, a wide key (or a narrow one with no
// narrow neighbour on its row) the whole row. Rows from y down.
void PlaceInColumns(std::vector<TouchTarget>& keys, int x, int w, int y) {
  const int half = (w - 3 * kGap) / 2, full = w - 2 * kGap;
  for (size_t i = 0; i < keys.size();) {
    const bool pair = !Wide(keys[i].cap) && i + 1 < keys.size() && !Wide(keys[i + 1].cap);
    if (pair) {
      keys[i].box = {x + kGap, y, half, kRowHeight};
      keys[i + 1].box = {x + 2 * kGap + half, y, half, kRowHeight};
      i += 2;
    } else {
      keys[i].box = {x + kGap, y, full, kRowHeight};
      ++i;
    }
    y += kPitch;
  }
}

// One row along the bottom of the picture, against its right edge: a wide key takes two shares
// of the width, a narrow key one.
void PlaceInRow(std::vector<TouchTarget>& keys, int y) {
  int shares = 0;
  for (const TouchTarget& k : keys) shares += Wide(k.cap) ? 2 : 1;
  if (shares == 0) return;
  const int room = surface::kWidth - kGap * (static_cast<int>(keys.size()) + 1);
  const int share = std::min(80, room / shares);
  int x = surface::kWidth;
  for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
    const int w = share * (Wide(k->cap) ? 2 : 1);
    x -= kGap + w;
    k->box = {x, y, w, kRowHeight};
  }
}

// The page's characters that the offer takes, as a grid of keys whose last row ends at bottom.
std::vector<TouchTarget> KeyboardKeys(const platform::KeyOffer& offer, int page, int bottom) {
  std::vector<TouchTarget> keys;
  const auto& rows = TouchPad::KeyboardPages()[static_cast<size_t>(page)].rows;
  const int cell = surface::kWidth / kKeyboardColumns;
  const int top = bottom - kKeyboardRows * kPitch;
  for (size_t r = 0; r < rows.size(); ++r) {
    int column = 0;
    for (char c : rows[r]) {
      const auto code = static_cast<uint8_t>(c);
      if (!offer.TakesCharacter(code)) continue;
      const platform::OfferedKey key(code);
      keys.push_back({{column * cell + kGap / 2, top + static_cast<int>(r) * kPitch + kGap / 2,
                       cell - kGap, kRowHeight},
                      key.Cap(),
                      key.Codes(),
                      -1});
      ++column;
    }
  }
  return keys;
}

}  // namespace

bool TouchTargetsWanted(int touch_devices, int display_w, int display_h) {
  return touch_devices > 0 || (display_w <= 800 && display_h <= 480);
}

int TouchStripWidthFor(int usable_w, int panel_w) {
  const auto fits = [&](int strip, int beside) {
    return surface::kWidth + strip + beside <= usable_w;
  };
  const int beside = panel_w <= 0 ? 0 : fits(kTouchStripWidth, panel_w) ? panel_w : kTabWidth;
  for (const int strip : {kTouchStripWidth, kNarrowTouchStripWidth}) {
    if (fits(strip, beside)) return strip;
  }
  return 0;
}

const std::vector<TouchPad::Page>& TouchPad::KeyboardPages() {
  static const std::vector<Page> pages = {
      {"ABC", {"QWERTYUIOP", "ASDFGHJKL'", "ZXCVBNM,.-"}},
      {"abc", {"qwertyuiop", "asdfghjkl'", "zxcvbnm,.-"}},
      {"123", {"1234567890", "-/:;()$&@\"", ".,?!'_"}},
      {"#+=", {"#+=%*<>[]\\", "^`{|}~"}},
  };
  return pages;
}

TouchPad::TouchPad(int strip_w)
    : strip_w_(std::max(strip_w, 0)),
      pixels_(static_cast<size_t>(CanvasWidth() * surface::kHeight), kStrip),
      covered_(static_cast<size_t>(CanvasWidth() * surface::kHeight), 0),
      changes_({0, 0, CanvasWidth(), surface::kHeight}, true) {
  Paint();
}

void TouchPad::Offer(const platform::KeyOffer& offer) {
  if (offer == offer_) return;
  if (offer.TakesText() && !offer_.TakesText()) page_ = 0;
  offer_ = offer;
  LayOut();
}

void TouchPad::LayOut() {
  pressed_ = -1;
  changes_.Add(backdrop_);
  for (const TouchTarget& t : targets_) changes_.Add(t.box);
  std::vector<TouchTarget> keys = StripKeys(offer_, page_);
  if (strip_w_ > 0) {
    PlaceInColumns(keys, surface::kWidth, strip_w_, kGap);
  } else {
    PlaceInRow(keys, surface::kHeight - kPitch);
  }
  targets_ = std::move(keys);
  // The keyboard lies over the picture's lower part (above the row of keys when there is no
  // strip), on a black backdrop of the picture's width with that row.
  backdrop_ = {0, surface::kHeight, surface::kWidth, 0};
  if (offer_.TakesText()) {
    const int bottom = strip_w_ > 0 ? surface::kHeight : surface::kHeight - kPitch;
    std::vector<TouchTarget> board = KeyboardKeys(offer_, page_, bottom);
    targets_.insert(targets_.end(), board.begin(), board.end());
    const int top = bottom - kKeyboardRows * kPitch;
    backdrop_ = {0, top, surface::kWidth, surface::kHeight - top};
  }
  changes_.Add(backdrop_);
  for (const TouchTarget& t : targets_) changes_.Add(t.box);
  Paint();
}

bool TouchPad::Touch(int x, int y, std::vector<uint8_t>* codes) {
  for (size_t i = 0; i < targets_.size(); ++i) {
    const TouchTarget& t = targets_[i];
    if (x < t.box.x || x >= t.box.x + t.box.w || y < t.box.y || y >= t.box.y + t.box.h) continue;
    if (t.page >= 0) {
      page_ = t.page;
      LayOut();
      if (codes) codes->clear();
      return true;
    }
    if (codes) *codes = t.codes;
    pressed_ = static_cast<int>(i);
    changes_.Add(t.box);
    Paint();
    return true;
  }
  return false;
}

void TouchPad::Release() {
  if (pressed_ < 0) return;
  changes_.Add(targets_[static_cast<size_t>(pressed_)].box);
  pressed_ = -1;
  Paint();
}

surface::RectList TouchPad::TakeChanges() {
  surface::RectList taken = changes_;
  changes_.Clear();
  return taken;
}

bool TouchPad::Covers(int x, int y) const {
  if (x < 0 || y < 0 || x >= CanvasWidth() || y >= surface::kHeight) return false;
  return covered_[static_cast<size_t>(y * CanvasWidth() + x)] != 0;
}

uint32_t TouchPad::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= CanvasWidth() || y >= surface::kHeight) return kStrip;
  return pixels_[static_cast<size_t>(y * CanvasWidth() + x)];
}

// The strip and the backdrop black; each target a face with an outline and its label in the
// middle, at up to three times the font's size.
void TouchPad::Paint() {
  const int cw = CanvasWidth();
  for (int y = 0; y < surface::kHeight; ++y) {
    for (int x = 0; x < cw; ++x) {
      const size_t i = static_cast<size_t>(y * cw + x);
      const bool strip = x >= surface::kWidth || y >= backdrop_.y;
      pixels_[i] = kStrip;
      covered_[i] = strip ? 1 : 0;
    }
  }
  const auto put = [&](int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= cw || y >= surface::kHeight) return;
    const size_t i = static_cast<size_t>(y * cw + x);
    pixels_[i] = rgb;
    covered_[i] = 1;
  };
  for (size_t i = 0; i < targets_.size(); ++i) {
    const TouchTarget& t = targets_[i];
    const Rect& b = t.box;
    // Pressed, the face takes the outline's colour and the label the face's.
    const bool pressed = static_cast<int>(i) == pressed_;
    const uint32_t face = pressed ? kOutline : kFace, ink = pressed ? kFace : kInk;
    for (int y = b.y; y < b.y + b.h; ++y) {
      for (int x = b.x; x < b.x + b.w; ++x) {
        const bool edge = x < b.x + 2 || x >= b.x + b.w - 2 || y < b.y + 2 || y >= b.y + b.h - 2;
        put(x, y, edge ? kOutline : face);
      }
    }
    const int len = static_cast<int>(t.cap.size());
    int size = 3;
    while (size > 1 && (8 * size * len + 16 > b.w || 8 * size + 16 > b.h)) --size;
    const int x0 = b.x + (b.w - 8 * size * len) / 2, y0 = b.y + (b.h - 8 * size) / 2;
    for (size_t c = 0; c < t.cap.size(); ++c) {
      const uint8_t* glyph = surface::Glyph(static_cast<uint8_t>(t.cap[c]));
      if (!glyph) continue;
      for (int gy = 0; gy < 8 * size; ++gy) {
        for (int gx = 0; gx < 8 * size; ++gx) {
          if (glyph[gy / size] & (0x80 >> (gx / size))) {
            put(x0 + 8 * size * static_cast<int>(c) + gx, y0 + gy, ink);
          }
        }
      }
    }
  }
}

std::string TouchPad::InventoryDump() const {
  std::string out;
  for (const TouchTarget& t : targets_) {
    out += "touch " + std::to_string(t.box.x) + ' ' + std::to_string(t.box.y) + ' ' +
           std::to_string(t.box.w) + ' ' + std::to_string(t.box.h) + ' ' +
           surface::InventoryQuoted(t.cap) + '\n';
  }
  return out;
}

}  // namespace backends
