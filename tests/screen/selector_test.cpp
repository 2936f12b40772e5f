#include <gtest/gtest.h>

#include <string>

#include "pointer/headless_screen.h"
#include "pointer/pointer.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "surface/graphics.h"

namespace {

struct Outcome {
  bool ok = false;
  int16_t index = 0;
};

// A caller of the selector: a frame, count items named "Item 1", "Item 2", ..., then the
// selector from the given index.
Outcome RunSelector(int16_t count, int16_t index) {
  screen::DrawScreenFrame("SELECTOR TEST");
  for (int i = 1; i <= count; ++i)
    screen::MenuItems[static_cast<size_t>(i)] = "Item " + std::to_string(i);
  Outcome out;
  out.ok = true;
  out.index = index;
  screen::MenuSelector(count, out.ok, out.index);
  return out;
}

// Top of the box of the item whose text is shown, or -1 when it is not shown.
int BoxTop(int item) {
  const surface::DrawnText* t = HeadlessScreen::FindText("Item " + std::to_string(item));
  return t ? t->y - 3 : -1;  // the text's middle is 7 below the box top
}

int ItemColour(int item) {
  const surface::DrawnText* t = HeadlessScreen::FindText("Item " + std::to_string(item));
  return t ? t->colour : -1;
}

TEST(SelectorLayout, TwelveItemsUseTheMainMenuGeometry) {
  HeadlessScreen screen("key ENTER\n");
  const Outcome r = RunSelector(12, 5);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.index, 5);
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(BoxTop(i), 143 + 16 * i) << i;
    EXPECT_EQ(ItemColour(i), i == 5 ? 15 : 0) << i;
  }
  // The highlighted box: "Item 5" is 6 characters, so the box is 54 wide, x 292 to 346.
  const auto px = HeadlessScreen::Pixel;
  EXPECT_EQ(px(292, 223), 14);
  EXPECT_EQ(px(346, 235), 14);
  EXPECT_EQ(px(293, 224), 1);
  EXPECT_EQ(px(291, 224), 7);
  // No markers without scrolling.
  EXPECT_EQ(px(319, 78), 7);
  EXPECT_EQ(px(319, 428), 7);
  EXPECT_FALSE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ShowLevel, -1);
}

TEST(SelectorLayout, ClearedListAreaRunsFromUnderTheFirstRowToTheBottom) {
  HeadlessScreen screen("key ENTER\n");
  surface::SetFillStyleSolid(9);
  surface::Bar(0, 0, 639, 479);
  for (int i = 1; i <= 12; ++i)
    screen::MenuItems[static_cast<size_t>(i)] = "Item " + std::to_string(i);
  bool ok = false;
  int16_t index = 1;
  screen::MenuSelector(12, ok, index);
  const auto px = HeadlessScreen::Pixel;
  EXPECT_EQ(px(19, 158), 7);
  EXPECT_EQ(px(620, 421), 7);
  EXPECT_EQ(px(18, 158), 9);
  EXPECT_EQ(px(19, 157), 9);
  EXPECT_EQ(px(621, 421), 9);
  EXPECT_EQ(px(620, 422), 9);
}

TEST(SelectorLayout, PitchAndOriginFollowTheCount) {
  struct Case {
    int16_t count;
    int y0, pitch;
  };
  for (const Case c : {Case{3, 215, 16}, Case{18, 95, 16}, Case{19, 106, 14}, Case{24, 71, 14}}) {
    HeadlessScreen screen("key ENTER\n");
    RunSelector(c.count, 1);
    for (int i = 1; i <= c.count; ++i) {
      EXPECT_EQ(BoxTop(i), c.y0 + c.pitch * i) << "count " << c.count << " item " << i;
    }
    EXPECT_EQ(HeadlessScreen::Pixel(319, 78), 7) << c.count;  // no markers
  }
}

TEST(SelectorKeys, CursorKeysAndLettersMoveWithoutWrapping) {
  struct Case {
    const char* script;
    int16_t start;
    bool ok;
    int16_t index;
  };
  const Case cases[] = {
      {"key DOWN\nkey DOWN\nkey ENTER\n", 5, true, 7},
      {"key UP\nkey ENTER\n", 1, true, 1},      // no wrap at the top
      {"key DOWN\nkey ENTER\n", 12, true, 12},  // nor at the bottom
      {"key p\nkey P\nkey h\nkey ENTER\n", 5, true, 6},
      {"key H\nkey H\nkey ENTER\n", 5, true, 3},
      {"key x\nkey F1\nkey LEFT\nkey ENTER\n", 5, true, 5},  // other keys change nothing
      {"key DOWN\nkey DOWN\nkey ESC\n", 5, false, 5},        // Esc keeps the old index
      {"burst PPPP\nkey ENTER\n", 5, true, 6},               // keys typed ahead are dropped
  };
  for (const Case& c : cases) {
    HeadlessScreen screen(c.script);
    const Outcome r = RunSelector(12, c.start);
    EXPECT_EQ(r.ok, c.ok) << c.script;
    EXPECT_EQ(r.index, c.index) << c.script;
  }
}

TEST(SelectorKeys, EscRedrawsNothingAndLeavesThePointerHidden) {
  HeadlessScreen screen("key DOWN\nkey ESC\n");
  const Outcome r = RunSelector(12, 2);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.index, 2);
  EXPECT_EQ(ItemColour(3), 15);  // the last drawing showed the moved highlight
  EXPECT_FALSE(pointer::MouseState.PointerDrawn);
}

// Item 3 of 12 has its box at y 191 to 203.
TEST(SelectorMouse, FirstClickMovesSecondClickAccepts) {
  HeadlessScreen screen("click 320 195\nclick 320 195\n");
  screen::DrawScreenFrame("SELECTOR TEST");
  for (int i = 1; i <= 12; ++i)
    screen::MenuItems[static_cast<size_t>(i)] = "Item " + std::to_string(i);
  bool ok = false;
  int16_t index = 7;
  screen::MenuSelector(12, ok, index);
  EXPECT_TRUE(ok);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(ItemColour(3), 15);
}

TEST(SelectorMouse, AcceptancePausesFiftyMilliseconds) {
  HeadlessScreen screen("click 320 195\n");
  screen::DrawScreenFrame("SELECTOR TEST");
  for (int i = 1; i <= 12; ++i)
    screen::MenuItems[static_cast<size_t>(i)] = "Item " + std::to_string(i);
  bool ok = false;
  int16_t index = 3;
  const uint64_t before = runtime::Milliseconds();
  screen::MenuSelector(12, ok, index);
  EXPECT_TRUE(ok);
  EXPECT_EQ(index, 3);
  EXPECT_GE(runtime::Milliseconds() - before, 50u);
}

TEST(SelectorMouse, ClicksThatDoNotAccept) {
  struct Case {
    const char* script;
    bool ok;
    int16_t index;
  };
  const Case cases[] = {
      {"click 320 195\nkey ESC\n", false, 7},  // one click only moves the highlight
      {"click 320 195 right\n", false, 7},     // the right button cancels anywhere
      {"click 320 150 right\n", false, 7},
      {"click 320 150\nkey ENTER\n", true, 7},  // row 0: not an item
      {"click 320 128\nkey ENTER\n", true, 7},  // rows just above y0 also give 0
      {"click 320 400\nkey ENTER\n", true, 7},  // below the last item
      {"click 320 195\nkey ENTER\n", true, 3},  // moved, then Enter takes it
      // A held button is waited out: pressing on item 3 and holding it only moves there.
      {"move 320 195\ndown\nwait 300\nup\nkey ENTER\n", true, 3},
  };
  for (const Case& c : cases) {
    HeadlessScreen screen(c.script);
    const Outcome r = RunSelector(12, 7);
    EXPECT_EQ(r.ok, c.ok) << c.script;
    EXPECT_EQ(r.index, c.index) << c.script;
  }
}

TEST(SelectorScrolling, MarkersAndTheFirstTwentyFourItems) {
  HeadlessScreen screen("key ENTER\n");
  const Outcome r = RunSelector(30, 1);
  EXPECT_TRUE(r.ok);
  const auto px = HeadlessScreen::Pixel;
  EXPECT_EQ(px(319, 78), 2);   // up marker
  EXPECT_EQ(px(319, 71), 14);  // its tip
  EXPECT_EQ(px(319, 428), 2);  // down marker
  EXPECT_EQ(px(319, 434), 14);
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(BoxTop(i), 71 + 14 * i) << i;
  EXPECT_EQ(BoxTop(25), -1);
}

TEST(SelectorScrolling, CursorDownKeepsTwoRowsBelowAndUpOneAbove) {
  {
    HeadlessScreen screen("key DOWN\nkey ENTER\n");
    const Outcome r = RunSelector(30, 22);
    EXPECT_EQ(r.index, 23);
    EXPECT_EQ(BoxTop(2), 85);  // item 2 in the first row
    EXPECT_EQ(BoxTop(1), -1);
    EXPECT_EQ(BoxTop(25), 71 + 14 * 24);
  }
  {
    // Down to 30 (the list ends at the last item), then up until the list moves.
    std::string script;
    for (int i = 0; i < 10; ++i) script += "key DOWN\n";
    for (int i = 0; i < 23; ++i) script += "key UP\n";
    script += "key ENTER\n";
    HeadlessScreen screen(script);
    const Outcome r = RunSelector(30, 22);
    EXPECT_EQ(r.index, 7);
    EXPECT_EQ(BoxTop(7), 71 + 14 * 2);  // the highlight in the second row
    EXPECT_EQ(BoxTop(6), 71 + 14);
    EXPECT_EQ(BoxTop(5), -1);
    EXPECT_EQ(ItemColour(7), 15);
  }
}

TEST(SelectorScrolling, MarkersScrollByFiveAndClick) {
  // The down marker's band is row 25 (y 421 to 434), the up marker's row 0.
  HeadlessScreen screen(
      "click 320 428\nshot selector_scroll_1.png\nclick 320 428\nclick 320 428\nclick 320 428\n"
      "click 320 428\nshot selector_scroll_2.png\nclick 320 78\nkey ENTER\n");
  const Outcome r = RunSelector(40, 1);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.index, 1);  // the highlight stays on item 1, now scrolled away
  // 5, 10, 15, 20, then no further than count - 20 = 20, and back by 5: items 16 to 39.
  EXPECT_EQ(BoxTop(16), 85);
  EXPECT_EQ(BoxTop(39), 71 + 14 * 24);
  EXPECT_EQ(BoxTop(15), -1);
  const auto& s = screen.Backend().Sounds();
  std::vector<int> tones;
  for (const auto& e : s) {
    if (e.hz != 0) tones.push_back(e.hz);
  }
  EXPECT_EQ(tones, (std::vector<int>{2000, 2000, 2000, 2000, 2000, 1000}));
}

TEST(SelectorScrolling, LastViewShowsTheFinalTwentyItems) {
  HeadlessScreen screen("click 320 428\nclick 320 428\nclick 320 428\nkey ENTER\n");
  RunSelector(30, 1);
  for (int i = 11; i <= 30; ++i) EXPECT_EQ(BoxTop(i), 71 + 14 * (i - 10)) << i;
  EXPECT_EQ(BoxTop(10), -1);
}

TEST(SelectorScrolling, UpMarkerAtTheTopOnlyClicks) {
  HeadlessScreen screen("click 320 78\nkey ENTER\n");
  const Outcome r = RunSelector(30, 4);
  EXPECT_EQ(r.index, 4);
  EXPECT_EQ(BoxTop(1), 85);
  ASSERT_FALSE(screen.Backend().Sounds().empty());
  EXPECT_EQ(screen.Backend().Sounds().front().hz, 1000);
}

TEST(SelectorScreenshot, MainMenuLayout) {
  HeadlessScreen screen("move 400 260\nshot selector_menu.png\nkey ENTER\n");
  screen::DrawScreenFrame("KESTRIX MAIN MENU");
  screen::DrawCentredBox(320, 42, 300, 35, 1, 0);
  surface::SetColor(15);
  surface::OutTextXY(320, 35, "Cursor to highlight required option");
  surface::OutTextXY(320, 50, "Enter to select");
  const char* items[12] = {"New pilot list",           "Add to pilot list",
                           "Collect results",          "View results of last contest",
                           "Change contest rules",     "Pilot name",
                           "Set up Kestrix unit",      "View hits data",
                           "Clear hits data",          "Change PC-Kestrix Interface port",
                           "Restore Default settings", "Quit"};
  for (int i = 0; i < 12; ++i) screen::MenuItems[static_cast<size_t>(i + 1)] = items[i];
  bool ok = false;
  int16_t index = 4;
  screen::MenuSelector(12, ok, index);
  EXPECT_TRUE(ok);
  EXPECT_EQ(index, 4);
}

}  // namespace
