/*
 * Checks a touch pad that turns an offer of keys into touch targets, set in a strip beside the
 * picture, or over the picture where no strip fits. Offer sets the targets, Touch finds the one
 * under a point, gives its codes and leaves it pressed, and Release ends the press; a page key
 * types nothing and shows other targets. Offers, presses and releases also add to a list of
 * changed rectangles, which TakeChanges hands over and empties, so tests call it beforehand to
 * drop older changes. Offer and Touch can replace the targets, so a box needed afterwards is
 * copied out first.
 */
#include "backends/touch_pad.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "surface/graphics.h"

namespace {

using backends::TouchPad;
using backends::TouchTarget;
using platform::DosKey;
using platform::KeyOffer;
using platform::kKeyEnter;
using platform::kKeyEsc;

// The range includes both ends. The three keys come with every text offer, which is why
// TypedByTheKeyboard takes them out of its result again.
KeyOffer TextOffer(uint8_t first, uint8_t last) {
  KeyOffer o{{kKeyEnter, kKeyEsc, platform::kKeyBackspace}};
  o.text_first = first;
  o.text_last = last;
  return o;
}

TEST(TouchPadPlace, StripWidthForTheDisplay) {
  // Most rows sit at a limit. The picture takes 640, so 800 just holds the 160 strip, and 767 is
  // one short of 640 + 128. With a panel of 200, 1000 is exactly 640 + 160 + 200; at 999 the panel
  // folds and the strip keeps its full width.
  const struct {
    const char* name;
    int usable_w, panel_w, strip;
  } cases[] = {
      {"800 wide: the wide strip fills it", 800, 0, 160},
      {"a little narrower: the narrow strip", 790, 0, 128},
      {"no room for either: over the picture", 767, 0, 0},
      {"640 wide", 640, 0, 0},
      {"room for the panel beside the strip", 1000, 200, 160},
      {"the panel folds: the strip beside its tab", 999, 200, 160},
      {"800 wide with the folded panel's tab", 800, 200, 128},
      {"too narrow with the tab", 799, 200, 0},
      {"a desktop", 1920, 200, 160},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backends::TouchStripWidthFor(c.usable_w, c.panel_w), c.strip) << c.name;
  }
}

TEST(TouchPadPlace, TargetsShowByThemselvesOnTouchScreensAndSmallDisplays) {
  // One touch device is enough at any size. Without one, both limits must hold: 800 x 600 fails on
  // its height alone, although its width is allowed.
  const struct {
    const char* name;
    int devices, w, h;
    bool wanted;
  } cases[] = {
      {"a 7-inch 800 x 480", 0, 800, 480, true}, {"640 x 480", 0, 640, 480, true},
      {"wider than 800", 0, 801, 480, false},    {"taller than 480", 0, 800, 600, false},
      {"a laptop", 0, 1366, 768, false},         {"a touch screen", 1, 1920, 1080, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backends::TouchTargetsWanted(c.devices, c.w, c.h), c.wanted) << c.name;
  }
}

bool Meet(const surface::Rect& a, const surface::Rect& b) {
  surface::Rect r;
  return surface::Intersect(a, b, &r);
}

// Every offer's targets, in every placement: big enough for a finger, on the canvas, apart, and
// beside the picture where there is a strip (the keyboard, over its lower part, excepted).
TEST(TouchPadPlace, TargetsAreBigApartAndWhereTheyBelong) {
  const struct {
    const char* name;
    KeyOffer offer;
  } offers[] = {
      {"Esc", {{kKeyEsc}}},
      {"Enter or Esc", {{kKeyEnter, kKeyEsc}}},
      {"R or Esc", {{'R', kKeyEsc}}},
      {"a form", {{DosKey::kUp, DosKey::kDown, '+', '-', kKeyEnter, kKeyEsc}}},
      {"all the arrows, Y and N",
       {{DosKey::kUp, DosKey::kDown, DosKey::kLeft, DosKey::kRight, 'Y', 'N', kKeyEnter, kKeyEsc}}},
      {"typed text", TextOffer(' ', 'z')},
  };
  for (const int strip : {backends::kTouchStripWidth, backends::kNarrowTouchStripWidth, 0}) {
    for (const auto& o : offers) {
      const std::string name = std::string(o.name) + ", strip " + std::to_string(strip);
      TouchPad pad(strip);
      pad.Offer(o.offer);
      const auto& targets = pad.Targets();
      // At least as many, not exactly as many: a text offer names three keys, but its characters
      // and page keys are targets too.
      ASSERT_GE(targets.size(), o.offer.keys.size()) << name;
      for (size_t i = 0; i < targets.size(); ++i) {
        const surface::Rect& b = targets[i].box;
        EXPECT_GE(b.w, backends::kTouchTargetMin) << name << ": " << targets[i].cap;
        EXPECT_GE(b.h, backends::kTouchTargetMin) << name << ": " << targets[i].cap;
        EXPECT_TRUE(surface::Rect({0, 0, pad.CanvasWidth(), surface::kHeight}).Contains(b))
            << name << ": " << targets[i].cap;
        // Starting at i + 1 compares each pair once and no box with itself.
        for (size_t j = i + 1; j < targets.size(); ++j) {
          EXPECT_FALSE(Meet(b, targets[j].box))
              << name << ": " << targets[i].cap << " and " << targets[j].cap;
        }
        // A keyboard key is known by its single code from '!' to 'z' and its place over the
        // picture. Enter (13), Esc (27) and the space (32) lie below '!', arrows have two codes
        // and page keys none, so with a strip all of these must stay in it.
        const bool keyboard = !targets[i].codes.empty() && targets[i].codes.size() == 1 &&
                              targets[i].codes[0] >= '!' && targets[i].codes[0] <= 'z' &&
                              b.x < surface::kWidth;
        if (strip > 0 && !keyboard) {
          EXPECT_GE(b.x, surface::kWidth) << name << ": " << targets[i].cap << " off the strip";
        }
        // Together with the canvas check above, this also keeps each box at most 60 high. Text
        // offers are left out because their keyboard needs more than the one row.
        if (strip == 0 && !o.offer.TakesText()) {
          // One row along the picture's bottom edge.
          EXPECT_GE(b.y, surface::kHeight - 60) << name << ": " << targets[i].cap;
        }
      }
    }
  }
}

// A touch types what the keyboard's key types, through the one key table.
TEST(TouchPadTouch, TargetsTypeTheKeysCodes) {
  TouchPad pad(backends::kTouchStripWidth);
  pad.Offer({{DosKey::kUp, DosKey::kDown, '+', '-', kKeyEnter, kKeyEsc, 'R', ' '}});
  // The arrows' labels are the arrow glyphs of the PC character set, and they type two bytes as a
  // PC keyboard does: a 0, then the scan code, 72 for up and 80 for down.
  const struct {
    const char* cap;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"\x18", {0, 72}}, {"\x19", {0, 80}}, {"+", {'+'}}, {"-", {'-'}},
      {"Enter", {13}},   {"Esc", {27}},     {"R", {'R'}}, {"Space", {' '}},
  };
  // Equal sizes, with every label found below, mean that the pad adds no target of its own to an
  // offer without text.
  ASSERT_EQ(pad.Targets().size(), std::size(cases));
  for (const auto& c : cases) {
    const TouchTarget* t = nullptr;
    for (const TouchTarget& each : pad.Targets()) {
      if (each.cap == c.cap) t = &each;
    }
    ASSERT_NE(t, nullptr) << c.cap;
    std::vector<uint8_t> typed;
    EXPECT_TRUE(pad.Touch(t->box.x + t->box.w / 2, t->box.y + t->box.h / 2, &typed)) << c.cap;
    EXPECT_EQ(typed, c.codes) << c.cap;
    // Its corners are the target's too.
    EXPECT_TRUE(pad.Touch(t->box.x, t->box.y, &typed)) << c.cap;
    // The last pixel inside is at x + w - 1, y + h - 1; x + w is already outside the box.
    EXPECT_TRUE(pad.Touch(t->box.x + t->box.w - 1, t->box.y + t->box.h - 1, &typed)) << c.cap;
  }
  std::vector<uint8_t> typed{1};
  EXPECT_FALSE(pad.Touch(surface::kWidth + 1, 2, &typed)) << "the gap round the targets";
  EXPECT_FALSE(pad.Touch(320, 240, &typed)) << "the picture";
}

// Walks the keyboard's pages through their page keys: every character the offer takes is typed by
// one of its keys, and no other character is.
std::set<int> TypedByTheKeyboard(TouchPad& pad) {
  std::set<int> typed;
  std::set<std::string> seen_pages;
  // A page goes by the label of its key. The empty name stands for the page shown at the start,
  // which needs no touch; it is visited again under its real label once another page shows its
  // key, which does no harm in a set.
  std::vector<std::string> to_visit = {""};
  while (!to_visit.empty()) {
    const std::string page = to_visit.back();
    to_visit.pop_back();
    if (!page.empty()) {
      for (const TouchTarget& t : pad.Targets()) {
        if (t.page >= 0 && t.cap == page) {
          // The 1 put in beforehand shows that Touch clears the list even when the key types
          // nothing.
          std::vector<uint8_t> codes{1};
          EXPECT_TRUE(pad.Touch(t.box.x + 1, t.box.y + 1, &codes));
          EXPECT_TRUE(codes.empty()) << "a page key types nothing";
          // The touch has changed the targets, so the loop must not go on through the list it
          // began with.
          break;
        }
      }
    }
    seen_pages.insert(page);
    for (const TouchTarget& t : pad.Targets()) {
      if (t.page >= 0 && !seen_pages.count(t.cap)) to_visit.push_back(t.cap);
      if (t.codes.size() == 1) typed.insert(t.codes[0]);
    }
  }
  typed.erase(platform::kKeyEnter);
  typed.erase(platform::kKeyEsc);
  typed.erase(platform::kKeyBackspace);
  return typed;
}

TEST(TouchPadKeyboard, TypesEveryCharacterTheTextTakesAndNoOther) {
  const struct {
    const char* name;
    uint8_t first, last;
  } cases[] = {
      {"a pilot name: the space to z", ' ', 'z'},
      {"capitals alone", 'A', 'Z'},
      {"digits alone", '0', '9'},
  };
  for (const int strip : {backends::kTouchStripWidth, 0}) {
    for (const auto& c : cases) {
      TouchPad pad(strip);
      pad.Offer(TextOffer(c.first, c.last));
      std::set<int> want;
      // Comparing whole sets catches both a character that no key types and a key outside the
      // range.
      for (int ch = c.first; ch <= c.last; ++ch) want.insert(ch);
      EXPECT_EQ(TypedByTheKeyboard(pad), want) << c.name << ", strip " << strip;
    }
  }
}

TEST(TouchPadKeyboard, APageKeyShowsItsPageAndANewOfferStartsOnTheFirst) {
  TouchPad pad(backends::kTouchStripWidth);
  pad.Offer(TextOffer(' ', 'z'));
  // Reads the pad's targets afresh at each call, so the same check serves before and after a page
  // change.
  const auto has = [&](const std::string& cap) {
    for (const TouchTarget& t : pad.Targets()) {
      if (t.cap == cap) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("Q"));
  EXPECT_FALSE(has("q"));
  EXPECT_FALSE(has("ABC")) << "no key for the page shown";
  surface::Rect abc;
  for (const TouchTarget& t : pad.Targets()) {
    if (t.cap == "abc") abc = t.box;
  }
  EXPECT_TRUE(pad.Touch(abc.x, abc.y, nullptr));  // the targets change: none is held meanwhile
  EXPECT_TRUE(has("q"));
  EXPECT_FALSE(has("Q"));
  EXPECT_TRUE(has("ABC"));
  pad.Offer(TextOffer(' ', 'z'));  // the same wait goes on
  EXPECT_TRUE(has("q"));
  // Without this empty offer the next one would count as the same wait and stay on the small
  // letters, as it did just above.
  pad.Offer({});
  EXPECT_TRUE(pad.Targets().empty());
  pad.Offer(TextOffer(' ', 'z'));
  EXPECT_TRUE(has("Q")) << "a new wait for text starts with the capitals";
}

// The pad draws only in its strip and on its targets (and the keyboard's backdrop): a wait for
// keys alone leaves every pixel of the picture to the program.
TEST(TouchPadLook, OverThePictureOnlyWhereTargetsAre) {
  TouchPad beside(backends::kTouchStripWidth);
  beside.Offer({{kKeyEnter, kKeyEsc}});
  // Every third pixel is enough to find the edge of the strip. Covers holds for the whole strip,
  // the gaps between targets included.
  for (int y = 0; y < surface::kHeight; y += 3) {
    for (int x = 0; x < beside.CanvasWidth(); x += 3) {
      ASSERT_EQ(beside.Covers(x, y), x >= surface::kWidth) << x << "," << y;
    }
  }
  TouchPad over(0);
  over.Offer({{kKeyEnter, kKeyEsc}});
  EXPECT_EQ(over.CanvasWidth(), surface::kWidth);
  EXPECT_FALSE(over.Covers(320, 240));
  EXPECT_FALSE(over.Covers(10, 10));
  EXPECT_FALSE(over.Covers(2, surface::kHeight - 10)) << "left of the row, the picture shows";
  const TouchTarget& enter = over.Targets().front();
  EXPECT_TRUE(over.Covers(enter.box.x + 1, enter.box.y + 1));
  // One pixel in from the corner is still the outline; the pressed test below goes 6 pixels in to
  // reach the face.
  EXPECT_EQ(over.Pixel(enter.box.x + 1, enter.box.y + 1), 0xE7CA08u) << "the outline";
}

TEST(TouchPadLook, ChangesCoverWhatTheTargetsLeftAndTook) {
  TouchPad pad(backends::kTouchStripWidth);
  // Drops whatever a new pad reports, so the next list holds only what the offer changed.
  pad.TakeChanges();
  pad.Offer({{kKeyEnter, kKeyEsc}});
  const surface::Rect esc = pad.Targets()[1].box;
  surface::RectList c = pad.TakeChanges();
  // One rectangle of the list must hold all of r; a box covered only by several together does not
  // count.
  const auto covered = [&](const surface::RectList& list, const surface::Rect& r) {
    if (list.Whole()) return true;
    for (const surface::Rect& each : list.Rects()) {
      if (each.Contains(r)) return true;
    }
    return false;
  };
  EXPECT_TRUE(covered(c, esc));
  pad.Offer({{kKeyEnter, kKeyEsc}});
  EXPECT_TRUE(pad.TakeChanges().Empty()) << "the same offer again";
  // Esc moves from second target to first, so both its old box, copied above, and its new one need
  // redrawing.
  pad.Offer({{kKeyEsc}});
  c = pad.TakeChanges();
  EXPECT_TRUE(covered(c, esc)) << "where Esc was";
  EXPECT_TRUE(covered(c, pad.Targets()[0].box));
}

// A touched target looks pressed (its face in the outline's yellow) until it is released or the
// targets change.
TEST(TouchPadLook, ATouchedTargetLooksPressedUntilReleased) {
  TouchPad pad(backends::kTouchStripWidth);
  pad.Offer({{kKeyEnter, kKeyEsc}});
  const surface::Rect enter = pad.Targets()[0].box;
  const int x = enter.x + 6, y = enter.y + 6;
  const uint32_t face = pad.Pixel(x, y);
  EXPECT_FALSE(pad.Pressed());
  // Emptied here so that the list after the touch can only come from the press; reading that one
  // in turn leaves the last to the release.
  pad.TakeChanges();
  ASSERT_TRUE(pad.Touch(x, y, nullptr));
  EXPECT_TRUE(pad.Pressed());
  EXPECT_EQ(pad.Pixel(x, y), 0xE7CA08u);
  EXPECT_FALSE(pad.TakeChanges().Empty());
  pad.Release();
  EXPECT_FALSE(pad.Pressed());
  EXPECT_EQ(pad.Pixel(x, y), face);
  EXPECT_FALSE(pad.TakeChanges().Empty());
  pad.Touch(x, y, nullptr);
  pad.Offer({{kKeyEsc}});
  EXPECT_FALSE(pad.Pressed()) << "new targets are not pressed";
}

TEST(TouchPadLook, TheInventoryListsEachTargetWithItsBoxAndLabel) {
  TouchPad pad(backends::kTouchStripWidth);
  pad.Offer({{kKeyEnter, DosKey::kUp, '"'}});
  // The numbers follow from a strip 640 to 800 with gaps of 4. Enter spans 800 - 640 - 8 = 152;
  // two keys side by side get 74 each, as 74 + 4 + 74 = 152, so the second starts at 644 + 78 =
  // 722. The next row is at 4 + 56 + 4 = 64. In labels, an unprintable byte is written as \x and
  // two hex digits, and a quote gets a backslash.
  EXPECT_EQ(pad.InventoryDump(),
            "touch 644 4 152 56 \"Enter\"\n"
            "touch 644 64 74 56 \"\\x18\"\n"
            "touch 722 64 74 56 \"\\\"\"\n");
}

}  // namespace
