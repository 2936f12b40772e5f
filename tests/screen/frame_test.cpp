/*
 * Draws the screen parts on a headless screen and reads back what they leave: pixels as palette
 * indices, recorded texts and tones, and the state of graphics and pointer. A HeadlessScreen has
 * to exist before any of the calls, so a test either makes its own or gets one from the fixture.
 * The functions take no screen argument; they work on state that the checks then read through the
 * surface, pointer and runtime calls. Apart from the type-ahead test, which scripts its own keys,
 * the tests run on a script that only waits.
 */
#include "screen/frame.h"

#include <gtest/gtest.h>

#include "pointer/headless_screen.h"
#include "pointer/pointer.h"
#include "runtime/system.h"
#include "surface/graphics.h"

namespace {

// One wait of 24 hours in milliseconds, so the script brings no key or mouse event while a test
// draws.
const char kIdle[] = "wait 86400000\n";

TEST(CentredBox, FillsAndOutlinesTheGivenExtents) {
  HeadlessScreen screen(kIdle);
  // Colour 9 is neither the box's fill nor its outline, so a pixel that still reads 9 was not
  // touched.
  surface::SetFillStyleSolid(9);
  surface::Bar(0, 0, 639, 479);
  // The halves are 150 and 17, the latter from 35 / 2 with the fraction dropped; the outline lies
  // one pixel outside the fill.
  screen::DrawCentredBox(320, 42, 300, 35, 1, 0);
  const auto px = HeadlessScreen::Pixel;
  // Fill x 170 to 470, y 25 to 59; outline x 169 to 471, y 24 to 60.
  EXPECT_EQ(px(170, 25), 1);
  EXPECT_EQ(px(470, 59), 1);
  EXPECT_EQ(px(320, 42), 1);
  for (const auto& p : {std::pair{169, 24},
                        {471, 24},
                        {169, 60},
                        {471, 60},
                        {320, 24},
                        {320, 60},
                        {169, 42},
                        {471, 42}}) {
    EXPECT_EQ(px(p.first, p.second), 0) << p.first << "," << p.second;
  }
  for (const auto& p : {std::pair{168, 42}, {472, 42}, {320, 23}, {320, 61}}) {
    EXPECT_EQ(px(p.first, p.second), 9) << p.first << "," << p.second;
  }
  EXPECT_EQ(surface::GetColor(), 0);  // left as set: callers choose white before writing
  EXPECT_EQ(surface::GetFillColour(), 1);
}

TEST(CentredBox, OddAndEvenSizesDropTheFraction) {
  HeadlessScreen screen(kIdle);
  surface::SetFillStyleSolid(9);
  surface::Bar(0, 0, 639, 479);
  // An even size comes out one pixel larger: height 4 fills the five rows 98 to 102, while width
  // 11 fills exactly 95 to 105.
  screen::DrawCentredBox(100, 100, 11, 4, 2, 14);  // halves 5 and 2
  EXPECT_EQ(HeadlessScreen::Pixel(95, 98), 2);
  EXPECT_EQ(HeadlessScreen::Pixel(105, 102), 2);
  EXPECT_EQ(HeadlessScreen::Pixel(94, 97), 14);
  EXPECT_EQ(HeadlessScreen::Pixel(106, 103), 14);
  EXPECT_EQ(HeadlessScreen::Pixel(107, 103), 9);
}

// The test framework builds a new fixture for each test, so each one starts with its own
// HeadlessScreen.
class ScreenFrame : public testing::Test {
 protected:
  ScreenFrame() : screen_(kIdle) {}
  HeadlessScreen screen_;
};

TEST_F(ScreenFrame, SetsThePaletteAndDrawsBorderBandAndCorners) {
  // The pointer is asked for first, so the closing checks (not drawn, level -1) show that drawing
  // the frame leaves it hidden.
  pointer::ShowPointer();
  const uint64_t start = runtime::Milliseconds();
  screen::DrawScreenFrame("KESTRIX MAIN MENU");
  EXPECT_EQ(runtime::Milliseconds() - start, 200u);

  struct Entry {
    int index, r, g, b;
  };
  // Components run from 0 to 63. Entries 7 and 6 hold the same grey, but the probes below compare
  // indices and would still tell them apart.
  for (const Entry e : {Entry{7, 55, 55, 55}, Entry{3, 20, 2, 15}, Entry{11, 20, 0, 20},
                        Entry{1, 0, 0, 25}, Entry{14, 57, 50, 2}, Entry{6, 55, 55, 55},
                        Entry{5, 5, 5, 5}, Entry{0, 0, 0, 0}, Entry{15, 63, 63, 63}}) {
    const surface::Rgb c = surface::GetRGBPalette(e.index);
    EXPECT_EQ(c.r, e.r) << e.index;
    EXPECT_EQ(c.g, e.g) << e.index;
    EXPECT_EQ(c.b, e.b) << e.index;
  }

  const auto px = HeadlessScreen::Pixel;
  struct Probe {
    int x, y, colour;
    const char* what;
  };
  // Several probes sit in pairs on either side of an edge, such as rows 22 and 23 under the band
  // or columns 42 and 43 at the wing, so a shift of one pixel shows up.
  const Probe probes[] = {
      {320, 240, 7, "background"},
      {0, 240, 14, "left border"},
      {639, 240, 14, "right border"},
      {320, 479, 14, "bottom border"},
      {1, 30, 7, "inside the border"},
      {10, 10, 0, "title band"},
      {1, 10, 14, "inner band frame, left"},
      {638, 10, 14, "inner band frame, right"},
      {320, 21, 14, "inner band frame, bottom"},
      {320, 22, 14, "outer band frame, bottom"},
      {320, 23, 7, "below the band"},
      {5, 470, 14, "corner triangle"},
      {45, 440, 7, "beside the triangle"},
      {22, 446, 0, "emblem nose"},
      {2, 460, 0, "emblem wing, left end"},
      {42, 460, 0, "emblem wing, right end"},
      {43, 460, 14, "past the wing"},
      {637, 430, 5, "dark corner piece"},
      {620, 430, 7, "beside the corner piece"},
      {639, 425, 14, "first parallel line"},
      {639, 426, 14, "second parallel line"},
      {635, 450, 14, "maker's circle, right"},
  };
  for (const Probe& p : probes) EXPECT_EQ(px(p.x, p.y), p.colour) << p.what;

  // The title centred in the band, the maker's mark in yellow.
  const surface::DrawnText* title = HeadlessScreen::FindText("KESTRIX MAIN MENU");
  ASSERT_NE(title, nullptr);
  // The recorded x is the text's left edge: 17 characters of 8 pixels are 136 wide, so half of
  // that, 68, is taken from the centre at 319.
  EXPECT_EQ(title->x, 319 - 17 * 4);
  EXPECT_EQ(title->y, 6);
  EXPECT_EQ(title->colour, 15);
  const surface::DrawnText* number = HeadlessScreen::FindText(" 2025");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->x, 617 - 20);
  EXPECT_EQ(number->y, 469);
  EXPECT_EQ(number->colour, 14);
  // The letters are separate texts 9 pixels apart, at 610, 619 and 628.
  int x = 610;
  for (const char* letter : {"K", "S", "X"}) {
    const surface::DrawnText* t = HeadlessScreen::FindText(letter);
    ASSERT_NE(t, nullptr) << letter;
    EXPECT_EQ(t->x, x);
    EXPECT_EQ(t->y, 459);
    x += 9;
  }
  ASSERT_NE(HeadlessScreen::FindText("Q"), nullptr);

  // What callers rely on afterwards.
  EXPECT_EQ(surface::GetColor(), 15);
  EXPECT_EQ(surface::GetHorizJustify(), surface::HorizJustify::Centre);
  EXPECT_EQ(surface::GetVertJustify(), surface::VertJustify::Centre);
  const surface::ViewPort v = surface::GetViewSettings();
  EXPECT_EQ(v.x1, 0);
  EXPECT_EQ(v.y1, 0);
  EXPECT_EQ(v.x2, 639);
  EXPECT_EQ(v.y2, 479);
  EXPECT_FALSE(v.clip);
  EXPECT_FALSE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ShowLevel, -1);
  HeadlessScreen::Shot("frame_main_menu_title.png");
}

TEST_F(ScreenFrame, EmblemKeepsTheViewportAndFitsTheTriangle) {
  // An offset, clipping viewport shows that the emblem's centre is in screen coordinates: taken
  // relative to this viewport, the drawing would start at x 85 instead of 75.
  surface::SetViewPort(10, 20, 300, 200, true);
  screen::DrawEmblem(100, 100, 14, 1.0f);
  const surface::ViewPort v = surface::GetViewSettings();
  EXPECT_EQ(v.x1, 10);
  EXPECT_EQ(v.y1, 20);
  EXPECT_EQ(v.x2, 300);
  EXPECT_TRUE(v.clip);
  surface::SetViewPort(0, 0, 639, 479, false);
  // Drawn in a box of 41 x 26 units from (centreX - 25, centreY - 13), nothing outside it.
  int drawn = 0;
  for (int y = 60; y < 140; ++y) {
    for (int x = 40; x < 160; ++x) {
      if (HeadlessScreen::Pixel(x, y) != 14) continue;
      ++drawn;
      EXPECT_TRUE(x >= 75 && x <= 115 && y >= 87 && y <= 112) << x << "," << y;
    }
  }
  // Without a minimum count the bounds check above would also pass if nothing had been drawn.
  EXPECT_GT(drawn, 300);
  // Half the scale halves the widths, not the rows.
  screen::DrawEmblem(400, 100, 12, 0.5f);
  // The left edge stays 25 pixels left of the given centre at either scale; only the distance from
  // that edge shrinks, from 40 to 20, which gives 375 to 395.
  for (int y = 60; y < 140; ++y) {
    for (int x = 340; x < 460; ++x) {
      if (HeadlessScreen::Pixel(x, y) == 12) {
        EXPECT_TRUE(x >= 375 && x <= 395 && y >= 87 && y <= 112) << x << "," << y;
      }
    }
  }
  // On the frame, the emblem lies on the yellow triangle: beyond its slanted side (x + 479 - y
  // = 70) nothing is black.
  screen::DrawScreenFrame("");
  // Column 0 and row 479 are left out because the yellow border runs there. On row 440 the check
  // starts at x 32, since 32 + 39 = 71.
  for (int y = 400; y < 479; ++y) {
    for (int x = 1; x < 100; ++x) {
      if (x + (479 - y) > 70) {
        EXPECT_EQ(HeadlessScreen::Pixel(x, y), 7) << x << "," << y;
      }
    }
  }
}

// Each entry records when a tone starts, and 0 Hz marks silence. The failure signal is two tones
// of 500 ms, the acknowledgement one of 200 ms; both return only when silent, so the second begins
// at the very millisecond the first ends.
TEST_F(ScreenFrame, SignalsSoundAndFallSilent) {
  const uint64_t t0 = runtime::Milliseconds();
  screen::FailureSignal();
  screen::AcknowledgeSignal();
  const auto& s = screen_.Backend().Sounds();
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0].hz, 1000);
  EXPECT_EQ(s[0].ms, t0);
  EXPECT_EQ(s[1].hz, 500);
  EXPECT_EQ(s[1].ms, t0 + 500);
  EXPECT_EQ(s[2].hz, 0);
  EXPECT_EQ(s[2].ms, t0 + 1000);
  EXPECT_EQ(s[3].hz, 2000);
  EXPECT_EQ(s[3].ms, t0 + 1000);
  EXPECT_EQ(s[4].hz, 0);
  EXPECT_EQ(s[4].ms, t0 + 1200);
}

TEST_F(ScreenFrame, ForceShowPointerUndoesUpTo200Hides) {
  for (int i = 0; i < 5; ++i) pointer::HidePointer();
  screen::ForceShowPointer();
  EXPECT_TRUE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ShowLevel, 0);
  screen::ForceShowPointer();  // already shown: stays so
  EXPECT_EQ(pointer::MouseState.ShowLevel, 0);
  // From level 0, 300 hides lead to -300 and the 200 shows bring it back only to -100, so the
  // pointer stays hidden.
  for (int i = 0; i < 300; ++i) pointer::HidePointer();
  screen::ForceShowPointer();
  EXPECT_FALSE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ShowLevel, -100);
}

// Cells are 8 pixels square and counted from 0, with the fraction dropped: 100 / 8 gives 12 and
// 239 / 8 gives 29.
TEST_F(ScreenFrame, PointerCellIsTheTextCellUnderThePointer) {
  pointer::SetPointerPosition(100, 239);
  EXPECT_EQ(screen::PointerCellX(), 12);
  EXPECT_EQ(screen::PointerCellY(), 29);
  pointer::SetPointerPosition(7, 8);
  EXPECT_EQ(screen::PointerCellX(), 0);
  EXPECT_EQ(screen::PointerCellY(), 1);
}

TEST(TypeAhead, FlushDiscardsEveryWaitingKey) {
  // The burst makes all three keys wait at once; reading the first leaves b and c for the flush,
  // and the long wait keeps any later key from arriving.
  HeadlessScreen screen("burst abc\nwait 86400000\n");
  ASSERT_TRUE(runtime::KeyPressed());
  EXPECT_EQ(runtime::ReadKey(), 'a');
  screen::FlushTypeAhead();
  EXPECT_FALSE(runtime::KeyPressed());
}

}  // namespace
