#include "surface/rect_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using surface::Rect;
using surface::RectList;

std::string Text(const RectList& list) {
  if (list.Whole()) return "whole";
  std::string s;
  for (const Rect& r : list.Rects()) {
    s += (s.empty() ? "" : " ") + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
         std::to_string(r.w) + "x" + std::to_string(r.h);
  }
  return s;
}

// The rules: a rectangle is clipped to the area and one outside it adds nothing; one already
// covered adds nothing; one that covers a listed one takes its place; one covering the whole area,
// or one more than the list holds, makes the whole area changed.
TEST(RectList, RectanglesAreClippedMergedAndOverflowToTheWholeArea) {
  const struct {
    const char* name;
    std::vector<Rect> adds;
    const char* want;
  } cases[] = {
      {"one", {{10, 20, 5, 6}}, "10,20 5x6"},
      {"clipped at the corner", {{-5, -5, 10, 10}}, "0,0 5x5"},
      {"clipped at the far edges", {{95, 45, 10, 10}}, "95,45 5x5"},
      {"outside", {{100, 0, 5, 5}, {0, -5, 5, 5}}, ""},
      {"empty", {{10, 10, 0, 5}, {10, 10, 5, -1}}, ""},
      {"covered", {{0, 0, 20, 20}, {5, 5, 5, 5}}, "0,0 20x20"},
      {"covering", {{5, 5, 5, 5}, {0, 0, 20, 20}}, "0,0 20x20"},
      {"the same twice", {{1, 1, 2, 2}, {1, 1, 2, 2}}, "1,1 2x2"},
      {"overlapping, kept apart", {{0, 0, 10, 10}, {5, 5, 10, 10}}, "0,0 10x10 5,5 10x10"},
      {"the whole area", {{1, 1, 2, 2}, {0, 0, 100, 50}}, "whole"},
      {"beyond the whole area", {{-1, -1, 200, 200}}, "whole"},
  };
  for (const auto& c : cases) {
    RectList list({0, 0, 100, 50});
    for (const Rect& r : c.adds) list.Add(r);
    EXPECT_EQ(Text(list), c.want) << c.name;
  }
}

TEST(RectList, OneMoreThanTheListHoldsIsTheWholeArea) {
  RectList list({0, 0, 1000, 10});
  for (size_t i = 0; i < RectList::kMaxRects; ++i) list.Add({static_cast<int>(i) * 4, 0, 2, 2});
  EXPECT_EQ(list.Rects().size(), RectList::kMaxRects);
  list.Add({998, 8, 1, 1});
  EXPECT_TRUE(list.Whole());
  EXPECT_TRUE(list.Rects().empty());
  list.Add({0, 0, 1, 1});  // nothing more to add
  EXPECT_TRUE(list.Whole());
  list.Clear();
  EXPECT_TRUE(list.Empty());
}

TEST(RectList, CornersIncludeBothEnds) {
  const Rect r = Rect::Corners(3, 4, 3, 9);
  EXPECT_EQ(r.w, 1);
  EXPECT_EQ(r.h, 6);
  Rect out;
  EXPECT_TRUE(surface::Intersect(r, {3, 9, 5, 5}, &out));
  EXPECT_EQ(out.y, 9);
  EXPECT_EQ(out.h, 1);
  EXPECT_FALSE(surface::Intersect(r, {4, 4, 5, 5}, &out));  // touching is not meeting
}

}  // namespace
