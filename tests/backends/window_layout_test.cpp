// Where the window shows its picture: the default scale, the centred window, whole factors with
// black bars, fractional factors where a whole one leaves too much unused, shrinking below 1x,
// the folded panel, and the drawable pixels a changed canvas rectangle needs.
#include "backends/window_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
      {{1679, 2000}, 0, "20,532 1638x936"},  // one pixel short of 2x: 1.95x, not 1x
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

// The first and last canvas column (or row) a drawable pixel is made from: one, or the two that a
// smooth placement blends.
std::pair<int, int> Reads(bool smooth, int nearest, CanvasPlacement::Tap tap) {
  if (!smooth) return {nearest, nearest};
  return {tap.at, tap.at + (tap.next > 0 ? 1 : 0)};
}

// A changed rectangle redrawn alone must give the same pixels as a redraw of the whole canvas:
// the drawable pixels it names are exactly those that show one of its canvas pixels.
TEST(WindowLayout, AChangedRectangleNamesExactlyThePixelsThatShowIt) {
  const LayoutSize drawables[] = {{840, 480}, {2520, 1440}, {1920, 1080}, {600, 480},
                                  {701, 333}, {420, 240},   {1366, 768},  {1600, 900}};
  const LayoutRect rects[] = {
      {0, 0, 840, 480}, {10, 20, 16, 16}, {639, 0, 2, 480}, {833, 470, 7, 10}, {100, 100, 1, 1}};
  for (const LayoutSize& d : drawables) {
    const CanvasPlacement p = backends::PlaceCanvas(kWithPanel, d);
    for (const LayoutRect& r : rects) {
      const LayoutRect got = p.DrawableRect(r);
      for (int dx = 0; dx < p.dest.w; ++dx) {
        const auto [sx, sx2] = Reads(p.smooth, p.SourceX(dx), p.TapX(dx));
        const bool shows = sx2 >= r.x && sx < r.x + r.w;
        const bool named = p.dest.x + dx >= got.x && p.dest.x + dx < got.x + got.w;
        ASSERT_EQ(shows, named) << "column " << dx << " of " << d.w << "x" << d.h << " for "
                                << Text(r);
      }
      for (int dy = 0; dy < p.dest.h; ++dy) {
        const auto [sy, sy2] = Reads(p.smooth, p.SourceY(dy), p.TapY(dy));
        const bool shows = sy2 >= r.y && sy < r.y + r.h;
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

// Full screen (or a window made as large) on displays of common sizes, with the panel beside the
// program screen and without it: 1366 x 768 leaves more than a quarter of its width unused at 1x,
// so it gets 1.6x (the program screen 1024 x 768).
TEST(WindowLayout, AWholeFactorThatLeavesAQuarterUnusedGivesWayToAFraction) {
  struct Case {
    LayoutSize canvas, drawable;
    int steps;  // the factor in twentieths
    bool smooth;
    std::string dest;
  } cases[] = {
      {kWithPanel, {1366, 768}, 32, true, "11,0 1344x768"},      // height-bound at 1.6
      {kWithPanel, {1920, 1080}, 40, false, "120,60 1680x960"},  // 240 unused: 2x stays
      {kWithPanel, {1280, 800}, 30, true, "10,40 1260x720"},
      {kWithPanel, {1600, 900}, 37, true, "23,6 1554x888"},
      {kWithPanel, {1024, 768}, 20, false, "92,144 840x480"},  // 184 unused, under a quarter
      {kWithPanel, {1260, 480}, 20, false, "210,0 840x480"},  // no taller: a fraction gains nothing
      {kWithPanel, {3840, 2160}, 80, false, "240,120 3360x1920"},
      {kScreenOnly, {1366, 768}, 32, true, "171,0 1024x768"},
      {kScreenOnly, {1920, 1080}, 45, true, "240,0 1440x1080"},
      {kScreenOnly, {1024, 768}, 32, true, "0,0 1024x768"},
      {kScreenOnly, {1280, 1024}, 40, false, "0,32 1280x960"},
      {kScreenOnly, {800, 600}, 20, false, "80,60 640x480"},  // 160 unused: exactly a fifth
      {kScreenOnly, {768, 480}, 20, false, "64,0 640x480"},   // 800 x 480 beside the tab
  };
  for (const Case& c : cases) {
    const CanvasPlacement p = backends::PlaceCanvas(c.canvas, c.drawable);
    const std::string what = std::to_string(c.canvas.w) + " in " + std::to_string(c.drawable.w) +
                             "x" + std::to_string(c.drawable.h);
    EXPECT_EQ(p.steps, c.steps) << what;
    EXPECT_EQ(p.smooth, c.smooth) << what;
    EXPECT_EQ(p.Whole(), !c.smooth) << what;
    EXPECT_EQ(Text(p.dest), c.dest) << what;
  }
}

TEST(WindowLayout, ThePanelFoldsOnADisplayTooSmallToHaveItBeside) {
  struct Case {
    LayoutSize usable;
    int panel_w;
    bool folds;
  } cases[] = {
      {{800, 480}, 200, true},  {{800, 444}, 200, true},  // a 7-inch screen, with a task bar
      {{840, 480}, 200, false}, {{1024, 600}, 200, false}, {{1366, 768}, 200, false},
      {{839, 2000}, 200, true}, {{800, 480}, 0, false},  // no panel: nothing folds
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backends::PanelFolds(kScreenOnly, c.panel_w, c.usable), c.folds)
        << c.usable.w << "x" << c.usable.h;
  }
  // Not folded: the canvas is program screen and panel, as PlaceCanvas has it.
  const backends::WindowLayout beside =
      backends::LayOutWindow(kScreenOnly, 200, false, {1366, 768});
  EXPECT_FALSE(beside.folded);
  EXPECT_EQ(Text(beside.picture.dest), "11,0 1344x768");
  EXPECT_TRUE(beside.tab.Empty());

  // Folded: the program screen in the area left of the tab, the panel at its scale against it.
  struct Folded {
    LayoutSize drawable;
    std::string picture, tab, panel;
  } folded[] = {
      {{800, 480}, "64,0 640x480", "768,180 32x120", "568,0 200x480"},
      {{672, 480}, "0,0 640x480", "640,180 32x120", "440,0 200x480"},        // the window it opens
      {{1366, 768}, "155,0 1024x768", "1334,324 32x120", "1014,0 320x768"},  // at 1.6x
      {{500, 300}, "34,0 400x300", "468,90 32x120", "343,0 125x300"},        // shrunk
  };
  for (const Folded& c : folded) {
    const backends::WindowLayout l = backends::LayOutWindow(kScreenOnly, 200, true, c.drawable);
    EXPECT_TRUE(l.folded);
    EXPECT_EQ(Text(l.picture.dest), c.picture) << c.drawable.w;
    EXPECT_EQ(Text(l.tab), c.tab) << c.drawable.w;
    EXPECT_EQ(Text(l.panel.dest), c.panel) << c.drawable.w;
    EXPECT_EQ(l.panel.smooth, l.picture.smooth) << c.drawable.w;
    // The open panel stays inside the area and off the tab.
    EXPECT_GE(l.panel.dest.x, 0);
    EXPECT_LE(l.panel.dest.x + l.panel.dest.w, l.tab.x);
  }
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
  // At 1.6x (1366 x 768 full screen, at 11,0) a canvas pixel spans 1.6 drawable pixels: the
  // program screen ends at drawable column 1034 and the panel begins at 1035.
  const CanvasPlacement f = backends::PlaceCanvas(kWithPanel, {1366, 768});
  const Case fractional[] = {
      {11, 0, true, 0, 0},
      {12, 1, true, 0, 0},
      {13, 2, true, 1, 1},
      {11 + 1023, 767, true, 639, 479},
      {11 + 1024, 767, true, 640, 479},
      {11 + 523, 442, true, 326, 276},  // the middle of the eighth menu item
      {10, 300, false, 0, 187},
      {1355, 300, false, 839, 187},
  };
  for (const Case& c : fractional) {
    int cx = -1, cy = -1;
    EXPECT_EQ(f.CanvasPoint(c.x, c.y, &cx, &cy), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(cx, c.cx) << c.x << "," << c.y;
    EXPECT_EQ(cy, c.cy) << c.x << "," << c.y;
  }
}

}  // namespace

namespace {

// Where the window opens: the whole window, its frame included, in the work area, or full screen
// on a small display and where 1x would not fit; the panel folded where it would not fit beside.
TEST(WindowLayout, TheWindowOpensInTheWorkAreaWithItsFrameOrFullScreen) {
  using backends::FrameBorders;
  using backends::WindowStart;
  constexpr FrameBorders kOpenbox{20, 1, 5, 1}, kNone{};
  struct Case {
    const char* what;
    LayoutRect display, work;
    FrameBorders frame;
    int scale;
    WindowStart start;
    bool full_screen, folded;
    std::string window;
  } cases[] = {
      {"7-inch, openbox",
       {0, 0, 800, 480},
       {0, 0, 800, 480},
       kOpenbox,
       0,
       WindowStart::kAuto,
       true,
       true,
       "81,20 638x455"},
      {"7-inch, --window",
       {0, 0, 800, 480},
       {0, 0, 800, 480},
       kOpenbox,
       0,
       WindowStart::kWindow,
       false,
       true,
       "81,20 638x455"},  // shrunk to fit under the title bar
      {"7-inch, task bar",
       {0, 0, 800, 480},
       {0, 0, 800, 455},
       {24, 4, 4, 4},
       0,
       WindowStart::kWindow,
       false,
       true,
       "99,24 601x427"},
      {"7-inch, --scale=1",
       {0, 0, 800, 480},
       {0, 0, 800, 480},
       kNone,
       1,
       WindowStart::kAuto,
       true,
       true,
       "64,0 672x480"},  // a small display is full screen all the same
      {"1024x600",
       {0, 0, 1024, 600},
       {0, 0, 1024, 600},
       kOpenbox,
       0,
       WindowStart::kAuto,
       false,
       false,
       "92,67 840x480"},
      {"1024x600, tall task bar",
       {0, 0, 1024, 600},
       {0, 0, 1024, 500},
       kOpenbox,
       0,
       WindowStart::kAuto,
       true,
       false,
       "96,20 831x475"},  // 1x does not fit: full screen
      {"1024x600, tall task bar, --window",
       {0, 0, 1024, 600},
       {0, 0, 1024, 500},
       kOpenbox,
       0,
       WindowStart::kWindow,
       false,
       true,
       "179,20 665x475"},  // no room for the panel beside
      {"1366x768",
       {0, 0, 1366, 768},
       {0, 0, 1366, 768},
       kOpenbox,
       0,
       WindowStart::kAuto,
       false,
       false,
       "263,151 840x480"},
      {"1366x768, --scale=3",
       {0, 0, 1366, 768},
       {0, 0, 1366, 768},
       kOpenbox,
       3,
       WindowStart::kAuto,
       false,
       false,
       "1,20 2520x1440"},  // as asked, from the corner
      {"1920x1080",
       {0, 0, 1920, 1080},
       {0, 0, 1920, 1080},
       kNone,
       0,
       WindowStart::kAuto,
       false,
       false,
       "120,60 1680x960"},
      {"1920x1080, --fullscreen",
       {0, 0, 1920, 1080},
       {0, 0, 1920, 1040},
       kOpenbox,
       0,
       WindowStart::kFullScreen,
       true,
       false,
       "120,47 1680x960"},
      {"second display",
       {1920, 0, 1366, 768},
       {1920, 0, 1366, 768},
       kNone,
       0,
       WindowStart::kAuto,
       false,
       false,
       "2183,144 840x480"},
      {"smaller than the picture",
       {0, 0, 480, 320},
       {0, 0, 480, 320},
       kNone,
       0,
       WindowStart::kAuto,
       true,
       true,
       "11,0 458x320"},
  };
  for (const Case& c : cases) {
    const backends::WindowPlan plan =
        backends::PlanWindow(kScreenOnly, 200, c.display, c.work, c.frame, c.scale, c.start);
    EXPECT_EQ(plan.full_screen, c.full_screen) << c.what;
    EXPECT_EQ(plan.folded, c.folded) << c.what;
    EXPECT_EQ(Text(plan.window), c.window) << c.what;
  }
}

// Below 1x the picture is smoothed as above it: no canvas row or column is left out.
TEST(WindowLayout, AShrunkCanvasIsSmoothedAndLeavesNoRowOut) {
  for (const LayoutSize d : {LayoutSize{738, 422}, LayoutSize{600, 400}, LayoutSize{420, 240}}) {
    const CanvasPlacement p = backends::PlaceCanvas(kWithPanel, d);
    ASSERT_TRUE(p.smooth) << d.w;
    std::vector<int> weight(static_cast<size_t>(p.canvas.h), 0);
    for (int dy = 0; dy < p.dest.h; ++dy) {
      const CanvasPlacement::Tap t = p.TapY(dy);
      weight[static_cast<size_t>(t.at)] += 256 - t.next;
      if (t.next > 0) weight[static_cast<size_t>(t.at + 1)] += t.next;
    }
    for (int y = 0; y < p.canvas.h; ++y) {
      EXPECT_GT(weight[static_cast<size_t>(y)], 0) << "row " << y << " at " << d.w << "x" << d.h;
    }
  }
}

}  // namespace
