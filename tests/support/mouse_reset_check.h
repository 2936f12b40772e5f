// What every back end's mouse driver does at its reset, checked the same way for each: the whole
// range back and the pointer in its middle, wherever the program had put it.
#pragma once

#include <gtest/gtest.h>

#include "runtime/system.h"

namespace kstx_test {

inline void ExpectResetCentresThePointer(platform::Backend& b) {
  b.MouseSetRangeX(1, 10);
  b.MouseSetRangeY(1, 10);
  b.MouseSetPosition(5, 5);
  EXPECT_EQ(b.MouseReset(), 0xFFFF);
  int16_t x = 0, y = 0, buttons = -1;
  b.MouseRead(x, y, buttons);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(buttons, 0);
  b.MouseSetPosition(700, 300);  // the range is the whole virtual screen again
  b.MouseRead(x, y, buttons);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 199);
}

}  // namespace kstx_test
