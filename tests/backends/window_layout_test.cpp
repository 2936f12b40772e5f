// Where the window shows its picture: the default scale, the centred window, whole factors with
// black bars, shrinking below 1x, and the drawable pixels a changed canvas rectangle needs.
#include "backends/window_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using backends::CanvasPlacement;
using backends::LayoutRect;
using backends::LayoutSize;

constexpr LayoutSize kWithPanel{840, 480};
constexpr LayoutSize kScreenOnly{640, 480};

std::string Text(const LayoutRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

TEST(WindowLayout, TheDefaultScaleIsTheLargestWholeFactorWhoseWindowFits) {
  struct Case {
    LayoutSize canvas, area;
    int want;
  } cases[] = {
      {kWithPanel, {1920, 1080}, 2},  // 1680 x 960; 2520 is too wide
      {kWithPanel, {1920, 1040}, 2},  // a task bar takes 40 rows
      {kWithPanel, {1024, 768}, 1},   {kWithPanel, {2560, 1440}, 3},  // 2520 x 1440 just fits
      {kWithPanel, {2560, 1400}, 2},  {kWithPanel, {3840, 2160}, 4},
      {kWithPanel, {800, 600}, 1},  // never below 1: the window is then shrunk by resizing
      {kScreenOnly, {1920, 1080}, 2}, {kScreenOnly, {1920, 1440}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backends::DefaultScale(c.canvas, c.area), c.want)
        << c.canvas.w << "x" << c.canvas.h << " in " << c.area.w << "x" << c.area.h;
  }
}

TEST(WindowLayout, TheWindowIsCentredInTheUsableArea) {
  struct Case {
    LayoutRect area;
    LayoutSize window;
    std::string want;
  } cases[] = {
      {{0, 0, 1920, 1080}, {1680, 960}, "120,60 1680x960"},
      {{0, 32, 1920, 1048}, {1680, 960}, "120,76 1680x960"},    // a panel along the top
      {{1920, 0, 1280, 1024}, {840, 480}, "2140,272 840x480"},  // a second display
      {{0, 0, 800, 600}, {840, 480}, "0,60 840x480"},           // wider than the area
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(backends::CentreIn(c.area, c.window)), c.want) << Text(c.area);
  }
}

TEST(WindowLayout, TheCanvasIsShownAtTheLargestWholeFactorOrShrunkToFit) {
  struct Case {
    LayoutSize drawable;
    int factor;
    std::string dest;
  } cases[] = {
      {{840, 480}, 1, "0,0 840x480"},
      {{1680, 960}, 2, "0,0 1680x960"},
      {{1920, 1080}, 2, "120,60 1680x960"},  // full screen: black bars round it
      {{2000, 960}, 2, "160,0 1680x960"},
      {{1679, 2000}, 1, "419,760 840x480"},  // one pixel short of 2x
      {{600, 480}, 0, "0,69 600x342"},       // narrower than the canvas: shrunk, never cropped
      {{840, 200}, 0, "245,0 350x200"},
      {{420, 240}, 0, "0,0 420x240"},  // the minimum size: exactly half
  };
  for (const Case& c : cases) {
    const CanvasPlacement p = backends::PlaceCanvas(kWithPanel, c.drawable);
    EXPECT_EQ(p.factor, c.factor) << c.drawable.w << "x" << c.drawable.h;
    EXPECT_EQ(Text(p.dest), c.dest) << c.drawable.w << "x" << c.drawable.h;
  }
}

// A changed rectangle redrawn alone must give the same pixels as a redraw of the whole canvas:
// the drawable pixels it names are exactly those that show one of its canvas pixels.
TEST(WindowLayout, AChangedRectangleNamesExactlyThePixelsThatShowIt) {
  const LayoutSize drawables[] = {{840, 480}, {2520, 1440}, {1920, 1080},
                                  {600, 480}, {701, 333},   {420, 240}};
  const LayoutRect rects[] = {
      {0, 0, 840, 480}, {10, 20, 16, 16}, {639, 0, 2, 480}, {833, 470, 7, 10}, {100, 100, 1, 1}};
  for (const LayoutSize& d : drawables) {
    const CanvasPlacement p = backends::PlaceCanvas(kWithPanel, d);
    for (const LayoutRect& r : rects) {
      const LayoutRect got = p.DrawableRect(r);
      for (int dx = 0; dx < p.dest.w; ++dx) {
        const int sx = p.SourceX(dx);
        const bool shows = sx >= r.x && sx < r.x + r.w;
        const bool named = p.dest.x + dx >= got.x && p.dest.x + dx < got.x + got.w;
        ASSERT_EQ(shows, named) << "column " << dx << " of " << d.w << "x" << d.h << " for "
                                << Text(r);
      }
      for (int dy = 0; dy < p.dest.h; ++dy) {
        const int sy = p.SourceY(dy);
        const bool shows = sy >= r.y && sy < r.y + r.h;
        const bool named = p.dest.y + dy >= got.y && p.dest.y + dy < got.y + got.h;
        ASSERT_EQ(shows, named) << "row " << dy << " of " << d.w << "x" << d.h << " for "
                                << Text(r);
      }
    }
  }
  // At a whole factor a rectangle is simply multiplied.
  const CanvasPlacement three = backends::PlaceCanvas(kWithPanel, {2520, 1440});
  EXPECT_EQ(Text(three.DrawableRect({10, 20, 16, 16})), "30,60 48x48");
  EXPECT_TRUE(three.DrawableRect({900, 0, 10, 10}).Empty());  // off the canvas
}

TEST(WindowLayout, DrawablePixelsMapBackToCanvasPixels) {
  const CanvasPlacement p = backends::PlaceCanvas(kWithPanel, {1920, 1080});  // 2x at 120,60
  struct Case {
    int x, y;
    bool inside;
    int cx, cy;
  } cases[] = {
      {120, 60, true, 0, 0},
      {123, 65, true, 1, 2},
      {1799, 1019, true, 839, 479},
      {100, 50, false, 0, 0},
      {1900, 1070, false, 839, 479},
      {120 + 1279, 300, true, 639, 120},  // the last column of the program screen
  };
  for (const Case& c : cases) {
    int cx = -1, cy = -1;
    EXPECT_EQ(p.CanvasPoint(c.x, c.y, &cx, &cy), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(cx, c.cx) << c.x << "," << c.y;
    EXPECT_EQ(cy, c.cy) << c.x << "," << c.y;
  }
}

}  // namespace
