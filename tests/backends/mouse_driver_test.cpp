#include "backends/mouse_driver.h"

#include <gtest/gtest.h>

#include "backends/headless.h"
#include "support/mouse_reset_check.h"

namespace {

using backends::MouseDriver;

TEST(MouseDriver, PositionsStayInsideTheRangeGivenInEitherOrder) {
  const struct {
    int16_t x1, x2, y1, y2;
    int x, y;
    int16_t want_x, want_y;
  } cases[] = {
      {1, 638, 1, 478, 700, 300, 638, 300},  // beyond the right edge
      {1, 638, 1, 478, -5, -5, 1, 1},
      {638, 1, 478, 1, 320, 479, 320, 478},  // the range given backwards
      {10, 10, 20, 20, 0, 0, 10, 20},        // a range of one point
      {0, 639, 0, 199, 100000, -100000, 639, 0},
  };
  for (const auto& c : cases) {
    MouseDriver m;
    m.SetRangeX(c.x1, c.x2);
    m.SetRangeY(c.y1, c.y2);
    m.MoveTo(c.x, c.y);
    EXPECT_EQ(m.X(), c.want_x) << c.x << "," << c.y << " in " << c.x1 << ".." << c.x2;
    EXPECT_EQ(m.Y(), c.want_y) << c.x << "," << c.y << " in " << c.y1 << ".." << c.y2;
  }
}

TEST(MouseDriver, ANewRangeMovesThePointerIntoIt) {
  MouseDriver m;
  m.MoveTo(600, 150);
  m.SetRangeX(0, 100);
  m.SetRangeY(200, 300);
  EXPECT_EQ(m.X(), 100);
  EXPECT_EQ(m.Y(), 200);
}

// The reset gives back the whole virtual screen and puts the pointer in its middle, wherever it
// was and whatever range was set.
TEST(MouseDriver, ResetCentresThePointerInTheWholeRange) {
  MouseDriver m;
  m.SetRangeX(1, 10);
  m.SetRangeY(1, 10);
  m.MoveTo(5, 5);
  m.Reset();
  EXPECT_EQ(m.X(), 320);
  EXPECT_EQ(m.Y(), 100);
  m.MoveTo(700, 300);
  EXPECT_EQ(m.X(), 639);
  EXPECT_EQ(m.Y(), 199);
}

TEST(MouseDriver, TheHeadlessBackEndResetsAsTheDriverDoes) {
  backends::HeadlessConfig config;
  config.clock = "2026-03-07T14:05";
  auto b = backends::HeadlessBackend::Create(config, nullptr);
  ASSERT_TRUE(b);
  kstx_test::ExpectResetCentresThePointer(*b);

  config.mouse_driver = false;  // no driver: the reset does not answer
  b = backends::HeadlessBackend::Create(config, nullptr);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->MouseDriverInstalled());
  EXPECT_EQ(b->MouseReset(), 0);
}

}  // namespace
