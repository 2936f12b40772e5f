/*
 * Draws the common screen background, boxes and corner marks, sounds the signals, reads keys and
 * runs a scrolling menu list. DrawScreenFrame repaints the whole screen and leaves text centred,
 * so its callers can draw with that straight away. The menu is one loop in MenuSelector:
 * DrawSelectorItems paints MenuItems from a SelectorView, WaitForKeyOrPress waits, and TakePress
 * or TakeKey changes the view for the next painting. Callers fill MenuItems from entry 1 on before
 * the call. KeysTaken objects nest with the waits, each putting back the offer it found.
 */
#include "screen/frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pointer/pointer.h"
#include "runtime/system.h"
#include "surface/graphics.h"

namespace screen {

std::array<std::string, kMenuItemCount + 1> MenuItems;

const std::array<EmblemSegment, 32> kEmblemFigure = {
    {{1, 19, 21},  {2, 18, 22},  {3, 18, 22},  {4, 17, 23},  {5, 17, 23},  {6, 17, 23},
     {7, 16, 24},  {8, 14, 26},  {9, 12, 28},  {10, 10, 30}, {11, 8, 32},  {12, 6, 34},
     {13, 4, 36},  {14, 2, 38},  {15, 0, 40},  {16, 0, 8},   {16, 16, 24}, {16, 32, 40},
     {17, 0, 4},   {17, 16, 24}, {17, 36, 40}, {18, 16, 24}, {19, 17, 23}, {20, 17, 23},
     {21, 17, 23}, {22, 13, 27}, {23, 10, 30}, {24, 8, 15},  {24, 25, 32}, {25, 8, 11},
     {25, 29, 32}, {26, 18, 22}}};

namespace {

using surface::HorizJustify;
using surface::VertJustify;

// The maker's mark: the letter in the circle, three letters (kept as their codes times 16)
// and a number.
constexpr char kMarkCircleLetter = 'Q';
constexpr int16_t kMarkLetters[3] = {'K' * 16, 'S' * 16, 'X' * 16};
constexpr int kMarkNumber = 2025;

// Rounds halves away from zero: at scale 0.5 the emblem's segment 19 to 21 becomes 10 to 11, from
// 9.5 and 10.5.
int Round(float v) {
  return static_cast<int>(std::lround(v));
}

}  // namespace

void DrawScreenFrame(const std::string& title) {
  const int max_x = surface::GetMaxX(), max_y = surface::GetMaxY();
  runtime::Delay(200);
  pointer::HidePointer();
  surface::SetViewPort(0, 0, max_x, max_y, true);
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, max_x, max_y);
  surface::SetRGBPalette(7, 55, 55, 55);
  surface::SetRGBPalette(3, 20, 2, 15);
  surface::SetRGBPalette(11, 20, 0, 20);
  surface::SetRGBPalette(1, 0, 0, 25);
  surface::SetRGBPalette(14, 57, 50, 2);
  surface::SetRGBPalette(6, 55, 55, 55);
  surface::SetViewPort(0, 0, max_x, max_y, false);
  surface::Bar(0, 0, max_x, max_y);
  surface::SetColor(14);
  surface::Rectangle(0, 0, max_x, max_y);

  surface::SetFillStyleSolid(0);
  surface::Bar(0, 0, max_x, 20);
  surface::Rectangle(1, 1, max_x - 1, 21);
  surface::Rectangle(0, 0, max_x, 22);

  surface::SetTextJustify(HorizJustify::Centre, VertJustify::Centre);
  surface::SetColor(15);
  surface::OutTextXY(max_x / 2, 10, title.substr(0, 255));

  surface::SetFillStyleSolid(14);
  surface::SetColor(0);
  surface::FillPoly({{0, 479}, {70, 479}, {0, 409}});
  DrawEmblem(27, 459, 0, 1.0f);
  DrawCornerMark();
}

void DrawEmblem(int16_t centreX, int16_t centreY, int16_t colour, float scale) {
  const surface::ViewPort saved = surface::GetViewSettings();
  // The viewport serves as an offset: the figure's coordinates count from its corner, 25 left of
  // and 14 above the centre. With clipping off, a larger scale may draw past it.
  surface::SetViewPort(centreX - 25, centreY - 14, centreX + 25, centreY + 14, false);
  surface::SetColor(colour);
  for (const EmblemSegment& s : kEmblemFigure) {
    surface::Line(Round(static_cast<float>(s.x1) * scale), s.y,
                  Round(static_cast<float>(s.x2) * scale), s.y);
  }
  // Without this, later drawing would stay shifted to the emblem's corner. The drawing colour is
  // not put back.
  surface::SetViewPort(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}

void DrawCornerMark() {
  const int max_x = surface::GetMaxX(), max_y = surface::GetMaxY();
  surface::SetColor(14);
  surface::SetRGBPalette(5, 5, 5, 5);
  surface::SetFillStyleSolid(5);
  surface::FillPoly({{max_x - 55, max_y}, {max_x, max_y - 55}, {max_x, max_y}});
  for (int i = 1; i <= 2; ++i) surface::Line(max_x, max_y - 55 + i, max_x - 55 + i, max_y);

  surface::Circle(max_x - 9, max_y - 29, 5);
  surface::SetTextJustify(HorizJustify::Centre, VertJustify::Centre);
  surface::OutTextXY(max_x - 8, max_y - 29, std::string(1, kMarkCircleLetter));
  for (int k = 0; k < 3; ++k) {
    // Shifting right by four undoes the times 16: 'K' is 75, kept as 1200, and 1200 >> 4 is 75
    // again.
    const char letter = static_cast<char>(kMarkLetters[k] >> 4);
    surface::OutTextXY(max_x - 25 + 9 * k, max_y - 16, std::string(1, letter));
  }
  char number[8];
  std::snprintf(number, sizeof number, "%5d", kMarkNumber);
  surface::OutTextXY(max_x - 22, max_y - 6, number);
  // Colour 15 is left set for what the screen draws next. The centred justification stays too, and
  // DrawMainMenu writes its port line relying on it.
  surface::SetColor(15);
}

void DrawCentredBox(int16_t centreX, int16_t centreY, int16_t width, int16_t height,
                    int16_t fillColour, int16_t outlineColour) {
  surface::SetFillStyleSolid(fillColour);
  surface::SetColor(outlineColour);
  // Halving drops the odd pixel: a height of 35 gives 17, so a box centred on 42 runs from 25 to
  // 59 and its outline from 24 to 60.
  const int half_w = width / 2, half_h = height / 2;
  surface::Bar(centreX - half_w, centreY - half_h, centreX + half_w, centreY + half_h);
  surface::Rectangle(centreX - half_w - 1, centreY - half_h - 1, centreX + half_w + 1,
                     centreY + half_h + 1);
}

void FailureSignal() {
  runtime::Sound(1000);
  runtime::Delay(500);
  runtime::Sound(500);
  runtime::Delay(500);
  runtime::NoSound();
}

void AcknowledgeSignal() {
  runtime::Sound(2000);
  runtime::Delay(200);
  runtime::NoSound();
}

void ForceShowPointer() {
  // Repeats until the flag says the pointer is drawn, as one call may not be enough; the limit of
  // 200 ends the loop if it never is.
  for (int i = 0; i < 200 && !pointer::MouseState.PointerDrawn; ++i) pointer::ShowPointer();
}

int16_t PointerCellX() {
  return static_cast<int16_t>(pointer::XToColumn(pointer::MouseState.MouseX) / 8);
}
int16_t PointerCellY() {
  return static_cast<int16_t>(pointer::YToRow(pointer::MouseState.MouseY) / 8);
}

void FlushTypeAhead() {
  runtime::DiscardKeys();
}

int ReadUpperKey() {
  const int k = runtime::ReadKey();
  if (k == 0) {
    // The scan code takes a second read. Left waiting, it would come out of the next read as a
    // letter: the up arrow's 72 is also 'H'.
    runtime::ReadKey();
    return 0;
  }
  return UpCase(k);
}

int UpCase(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

KeysTaken::KeysTaken(std::vector<platform::OfferedKey> keys)
    : KeysTaken(platform::KeyOffer{std::move(keys)}) {}

// The member is set before the body runs, so the outer offer is saved before it is replaced.
// Nested objects must end in reverse order, as local ones do.
KeysTaken::KeysTaken(platform::KeyOffer offer) : outer_(runtime::OfferedKeys()) {
  runtime::OfferKeys(offer);
}

KeysTaken::~KeysTaken() {
  runtime::OfferKeys(outer_);
}

// The codes are compared with upper-cased keys, so a letter in the list must be a capital to
// match, and a 0 matches any cursor or function key. Other keys are dropped.
int ReadKeyAmong(const std::vector<int>& codes) {
  const KeysTaken keys(std::vector<platform::OfferedKey>(codes.begin(), codes.end()));
  for (;;) {
    const int key = ReadUpperKey();
    if (std::find(codes.begin(), codes.end(), key) != codes.end()) return key;
  }
}

namespace {

void Click(int hz) {
  runtime::Sound(hz);
  runtime::Delay(10);
  runtime::NoSound();
}

// The part of the item list the selector shows: items top + 1 to last, at most 24 at a time,
// with cur highlighted.
struct SelectorView {
  int count = 0;  // the items, 1 to count
  int cur = 1;
  int top = 0;
  int last = 0;
  bool scrolling = false;  // more items than fit: the arrows above and below scroll
  int pitch = 16;          // pixels from one item's row to the next
  int y0 = 0;              // row 0 of the list, just above the first item shown
};

constexpr int kShownItems = 24;

SelectorView StartSelectorView(int count, int cur) {
  SelectorView v;
  v.count = count;
  v.cur = cur;
  v.scrolling = count > kShownItems;
  v.last = v.scrolling ? kShownItems : count;
  // Up to 18 items get rows of 16 pixels, more get 14. With a bottom row of 479, 12 items give y0
  // = (479 - 192) / 2 = 143, and 24 give 71, which puts row 0 on the upper arrow.
  v.pitch = count < 19 ? 16 : 14;
  v.y0 = (surface::GetMaxY() - v.last * v.pitch) / 2;
  return v;
}

void DrawScrollArrows() {
  const int max_x = surface::GetMaxX(), max_y = surface::GetMaxY();
  surface::SetFillStyleSolid(2);
  surface::SetColor(14);
  surface::FillPoly({{max_x / 2, 71}, {max_x / 2 + 15, 83}, {max_x / 2 - 15, 83}});
  surface::FillPoly(
      {{max_x / 2, max_y - 45}, {max_x / 2 + 15, max_y - 57}, {max_x / 2 - 15, max_y - 57}});
}

void DrawSelectorItems(const SelectorView& v) {
  const int max_x = surface::GetMaxX(), max_y = surface::GetMaxY();
  pointer::HidePointer();
  surface::SetFillStyleSolid(7);
  // Clears the space between the arrows, which are drawn just once, before the menu's loop: it
  // stops one row above the lower arrow's base at max_y - 57.
  surface::Bar(19, v.y0 + v.pitch - 1, max_x - 19, max_y - 58);
  for (int i = v.top + 1; i <= v.last; ++i) {
    const std::string& item = MenuItems[static_cast<size_t>(i)];
    const int w = 8 * static_cast<int>(item.size()) + 6;
    const int y = v.y0 + (i - v.top) * v.pitch;
    const int x1 = (max_x - w) / 2, x2 = (max_x + w) / 2;
    if (i == v.cur) {
      surface::SetFillStyleSolid(1);
      surface::Bar(x1, y, x2, y + 12);
      surface::SetColor(14);
      surface::Rectangle(x1, y, x2, y + 12);
      surface::SetColor(15);
    } else {
      surface::SetFillStyleSolid(7);
      surface::Bar(x1, y, x2, y + 12);
      surface::SetColor(0);
    }
    surface::OutTextXY(max_x / 2, y + 7, item);
  }
}

// Waits, with the pointer shown, until every button is up and then for a key or a press.
void WaitForKeyOrPress() {
  ForceShowPointer();
  // Waiting for the release first makes one press count once: a button still held from the last
  // round would otherwise act again at each pass.
  do {
    pointer::PollMouse();
  } while (pointer::MouseState.MouseButtons != 0);
  do {
    pointer::PollMouse();
  } while (!runtime::KeyPressed() && pointer::MouseState.MouseButtons == 0);
  pointer::HidePointer();
}

// A press: the left button on the highlighted item accepts it and on another highlights it;
// on the arrows' rows it scrolls by five; the right button cancels.
void TakePress(SelectorView& v, bool& accepted, bool& cancelled) {
  // The pressed row, where row 1 is the first item shown: with y0 143 and pitch 16, pixel row 165
  // gives 22 / 16 = 1.
  const int r = (pointer::YToRow(pointer::MouseState.MouseY) - v.y0) / v.pitch;
  if (r >= 1 && r <= v.last - v.top && pointer::MouseState.MouseButtons == 1) {
    if (v.top + r == v.cur) {
      accepted = true;
      runtime::Delay(50);
    } else {
      v.cur = v.top + r;
    }
  } else if (v.scrolling) {
    if (r == 0) {
      Click(1000);
      v.top = std::max(0, v.top - 5);
      v.last = std::min(v.count, v.top + kShownItems);
    } else if (r == kShownItems + 1) {
      Click(2000);
      // Scrolling down stops with 20 items showing: of 40 items, top goes 5, 10, 15, 20 and stays
      // there. A scrolling list has over 24 items, so count - 20 is at least 5.
      v.top = std::min(v.count - 20, v.top + 5);
      v.last = std::min(v.count, v.top + kShownItems);
    }
  }
  if (pointer::MouseState.MouseButtons == 2) cancelled = true;
}

// A key (a cursor key's zero already passed over): up and down move the highlight, keeping two
// items beside it in view; Esc cancels.
void TakeKey(SelectorView& v, int key, bool& cancelled) {
  if (key == platform::kScanUp) {
    v.cur = std::max(1, v.cur - 1);
    if (v.scrolling && v.top + 2 >= v.cur) {
      v.top = std::max(0, v.cur - 2);
      v.last = std::min(v.count, v.top + kShownItems);
    }
  } else if (key == platform::kScanDown) {
    v.cur = std::min(v.count, v.cur + 1);
    if (v.scrolling && v.last - 2 <= v.cur) {
      // Here last leads and top follows: of 30 items, reaching 23 gives last 25 and top 1. In a
      // scrolling list last is at least 24 already, so top cannot fall below zero.
      v.last = std::min(v.count, v.cur + 2);
      v.top = v.last - kShownItems;
    }
  } else if (key == platform::kKeyEsc) {
    cancelled = true;
  }
}

}  // namespace

void MenuSelector(int16_t count, bool& ok, int16_t& index) {
  // The item table has 90 entries; a larger count would read past it.
  const int n = std::min<int>(count, kMenuItemCount);
  surface::SetTextJustify(HorizJustify::Centre, VertJustify::Centre);
  SelectorView view = StartSelectorView(n, index);
  if (view.scrolling) DrawScrollArrows();
  const KeysTaken keys(
      {platform::DosKey::kUp, platform::DosKey::kDown, platform::kKeyEnter, platform::kKeyEsc});
  int key = -1;
  bool accepted = false, cancelled = false;
  do {
    DrawSelectorItems(view);
    WaitForKeyOrPress();
    if (pointer::MouseState.MouseButtons != 0) {
      TakePress(view, accepted, cancelled);
    } else {
      key = UpCase(runtime::ReadKey());
      if (key == 0) key = UpCase(runtime::ReadKey());
      // Keys that piled up are dropped, so each repaint answers one key and a held arrow does not
      // run on after its release.
      FlushTypeAhead();
      TakeKey(view, key, cancelled);
    }
  } while (key != platform::kKeyEnter && !accepted && !cancelled);

  if (key == platform::kKeyEnter || accepted) {
    ok = true;
    index = static_cast<int16_t>(view.cur);
  } else {
    // index keeps the caller's value here, so ok has to be looked at first, as MainMenu does.
    ok = false;
  }
}

}  // namespace screen
