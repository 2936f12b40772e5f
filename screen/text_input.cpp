#include "screen/text_input.h"

#include "runtime/system.h"
#include "screen/frame.h"
#include "surface/graphics.h"

namespace screen {

namespace {

// The characters the line takes: the space to z.
constexpr uint8_t kFirstTyped = ' ', kLastTyped = 'z';

void DrawLine(int16_t x, int16_t y, const std::string& text, int right_margin) {
  // A character takes 8 pixels: 3 of them at x 100 with margin 8 paint the bar from 98 to 132.
  surface::Bar(x - 2, y, x + 8 * static_cast<int>(text.size()) + right_margin, y + 12);
  surface::OutTextXY(x, y + 7, text);
}

}  // namespace

void TextLineInput(int16_t x, int16_t y, std::string& text, bool& ok) {
  ok = true;
  surface::SetFillStyleSolid(4);
  surface::SetColor(15);
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  DrawLine(x, y, text, 2);
  platform::KeyOffer offer{{platform::kKeyEnter, platform::kKeyEsc, platform::kKeyBackspace}};
  offer.text_first = kFirstTyped;
  offer.text_last = kLastTyped;
  const KeysTaken keys(offer);
  uint8_t c = 0;
  do {
    c = runtime::ReadKey();
    if (c == platform::kKeyBackspace) {
      if (!text.empty()) text.pop_back();
    } else if (c >= kFirstTyped && c <= kLastTyped) {
      if (text.size() < kTextLineCapacity) text.push_back(static_cast<char>(c));
    }
    // The bar reaches a character past the text, so that a character just removed goes.
    DrawLine(x, y, text, 8);
  } while (c != platform::kKeyEnter && c != platform::kKeyEsc);
  if (c == platform::kKeyEsc) ok = false;
}

}  // namespace screen
