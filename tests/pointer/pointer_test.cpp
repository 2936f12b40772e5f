/*
 * Checks the mouse pointer module: its start-up values, drawing, shapes, coordinate conversions
 * and calls to the mouse driver. Most tests run a script on a HeadlessScreen, where a poll carries
 * the scripted mouse position into the global pointer::MouseState and onto the framebuffer; others
 * install a driver that records its calls. Drawing tests copy the screen before the pointer is
 * shown and expect the same pixels once it is hidden. The backend must be installed before
 * PointerModuleStart, PreparePointer comes after that, and shutdown comes before the backend is
 * released.
 */
#include "pointer/pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "pointer/headless_screen.h"
#include "runtime/system.h"
#include "surface/graphics.h"

namespace {

// A screen with a different colour in nearly every pixel, so that a pixel put back in the
// wrong place shows.
void PaintPattern() {
  for (int y = 0; y < surface::kHeight; ++y) {
    // Neighbouring pixels differ by 7 across and 13 down, modulo 251. The colours end at 250, so
    // 255, the pointer's white, never occurs in the pattern.
    for (int x = 0; x < surface::kWidth; ++x) surface::PutPixel(x, y, (x * 7 + y * 13) % 251);
  }
}

// One pass of a wait loop: the keyboard check lets the script move on, then the mouse is read.
void WaitStep() {
  runtime::KeyPressed();
  pointer::PollMouse();
}

// Keeps the script alive: every poll finds virtual time still passing.
const char kIdle[] = "wait 86400000\n";

TEST(PointerStart, TextModeMetricsAndDriverFound) {
  // The last argument leaves out PreparePointer, so these are the values of PointerModuleStart
  // alone. The limits are 80 columns and 25 rows of 8 units each: 640 and 200.
  HeadlessScreen screen(kIdle, true, false);
  const pointer::MouseStateRecord& m = pointer::MouseState;
  EXPECT_TRUE(m.MousePresent);
  EXPECT_FALSE(m.SelfDrawnPointer);
  EXPECT_EQ(m.ShowLevel, -1);
  EXPECT_FALSE(m.PointerDrawn);
  EXPECT_FALSE(m.PixelCoordinates);
  EXPECT_TRUE(m.CellScaling);
  EXPECT_EQ(m.ScreenColumns, 80);
  EXPECT_EQ(m.ScreenRows, 25);
  EXPECT_EQ(m.LimitMaxX, 640);  // the full products in text modes
  EXPECT_EQ(m.LimitMaxY, 200);
  EXPECT_EQ(m.PointerColour, -1);
  EXPECT_EQ(m.ImageBytes, 0);
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(m.CurrentShape.ScreenMask[i], pointer::StandardShape(0).ScreenMask[i]);
    EXPECT_EQ(m.CurrentShape.CursorMask[i], pointer::StandardShape(0).CursorMask[i]);
  }
}

// The limits keep the hot spot one pixel away from each edge of the 640 by 480 screen.
TEST(PointerStart, PreparePointerGivesTheGraphicsScreenCentreAndLimits) {
  HeadlessScreen screen(kIdle);
  const pointer::MouseStateRecord& m = pointer::MouseState;
  EXPECT_TRUE(m.PixelCoordinates);
  EXPECT_TRUE(m.SelfDrawnPointer);
  EXPECT_EQ(m.ShowLevel, -1);
  EXPECT_FALSE(m.PointerDrawn);
  EXPECT_EQ(m.LimitMinX, 1);
  EXPECT_EQ(m.LimitMinY, 1);
  EXPECT_EQ(m.LimitMaxX, 638);
  EXPECT_EQ(m.LimitMaxY, 478);
  EXPECT_EQ(m.MouseX, 319);
  EXPECT_EQ(m.MouseY, 239);
  EXPECT_EQ(m.ShapeNumber, 0);
}

TEST(PointerStart, WithoutDriverTheKeyboardAloneWorks) {
  HeadlessScreen screen(kIdle, false);
  const pointer::MouseStateRecord& m = pointer::MouseState;
  EXPECT_FALSE(m.MousePresent);
  EXPECT_EQ(m.MouseX, 319);  // half the limits that the reset computed, then clamped
  EXPECT_EQ(m.MouseY, 239);
  PaintPattern();
  const auto before = HeadlessScreen::Pixels();
  pointer::ShowPointer();
  EXPECT_TRUE(m.PointerDrawn);  // callers waiting for it do not hang
  pointer::PollMouse();
  EXPECT_EQ(m.MouseButtons, 0);
  EXPECT_EQ(HeadlessScreen::Pixels(), before);  // nothing is ever drawn
  const int16_t shape = m.ShapeNumber;
  // Without a driver the request for a shape is dropped whole: both the number and the picture
  // stay as they were.
  pointer::SetPointerShape(5);
  EXPECT_EQ(m.ShapeNumber, shape);
  EXPECT_EQ(m.CurrentShape.HotSpotX, pointer::StandardShape(0).HotSpotX);
}

TEST(PointerDrawing, HideAndShowNest) {
  HeadlessScreen screen(kIdle);
  const pointer::MouseStateRecord& m = pointer::MouseState;
  PaintPattern();
  const auto before = HeadlessScreen::Pixels();
  pointer::ShowPointer();
  EXPECT_EQ(m.ShowLevel, 0);
  EXPECT_TRUE(m.PointerDrawn);
  EXPECT_NE(HeadlessScreen::Pixels(), before);
  pointer::ShowPointer();  // an extra show stays at level 0 and redraws in place
  EXPECT_EQ(m.ShowLevel, 0);
  // The level counts nested hides: 0 goes to -1 and -2, so the first show only reaches -1 and
  // draws nothing, and the second reaches 0 and draws. Code that hides the pointer must therefore
  // show it exactly as often.
  pointer::HidePointer();
  pointer::HidePointer();
  EXPECT_EQ(m.ShowLevel, -2);
  EXPECT_FALSE(m.PointerDrawn);
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
  pointer::ShowPointer();
  EXPECT_FALSE(m.PointerDrawn);
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
  pointer::ShowPointer();
  EXPECT_TRUE(m.PointerDrawn);
  pointer::HidePointer();
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
}

TEST(PointerDrawing, ShowLevelNeverBelowTheFloor) {
  HeadlessScreen screen(kIdle);
  // The first hide reaches the floor of -32767 and the second must stay there. Without a floor,
  // further hides would run past the end of the 16-bit range.
  pointer::MouseState.ShowLevel = -32766;
  pointer::HidePointer();
  pointer::HidePointer();
  EXPECT_EQ(pointer::MouseState.ShowLevel, -32767);
}

TEST(PointerDrawing, ArrowLiesOnTheHotSpot) {
  HeadlessScreen screen(kIdle);
  // A flat colour 7 lets the test tell a kept pixel (7) from a blackened one (0) and a white one
  // (255).
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, 639, 479);
  pointer::ShowPointer();
  // Hot spot (1, 0) on (319, 239): the square starts at (318, 239).
  EXPECT_EQ(pointer::MouseState.LastDrawnLeft, 318);
  EXPECT_EQ(pointer::MouseState.LastDrawnTop, 239);
  const pointer::PointerShape& arrow = pointer::StandardShape(0);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      // Bit 15 is the leftmost column. A set screen bit keeps the background, a clear one blackens
      // it, and a set cursor bit gives white. Row 1 has screen mask 0x8FFF and cursor mask 0x2000:
      // columns 1 to 3 are cleared and column 2 turns white.
      const bool keep = (arrow.ScreenMask[static_cast<size_t>(i)] >> (15 - j)) & 1;
      const bool white = (arrow.CursorMask[static_cast<size_t>(i)] >> (15 - j)) & 1;
      const int expected = white ? 255 : keep ? 7 : 0;
      EXPECT_EQ(HeadlessScreen::Pixel(318 + j, 239 + i), expected) << "row " << i << " col " << j;
    }
  }
}

TEST(PointerDrawing, MovesLeaveTheScreenAsItWas) {
  // The targets lie within the limits 1 to 638 and 1 to 478, so each arrives unclamped. At (630,
  // 470) the 16 by 16 square passes the right and bottom edges, which brings clipping into the
  // run. The long wait keeps the script from ending during the 200 passes.
  HeadlessScreen screen(
      "move 100 100\nmove 101 100\nmove 630 470\nmove 1 1\nmove 638 478\nmove 320 240\n"
      "wait 1000000\n");
  PaintPattern();
  const auto before = HeadlessScreen::Pixels();
  pointer::ShowPointer();
  std::vector<std::pair<int, int>> seen;
  for (int i = 0; i < 200; ++i) {
    WaitStep();
    // Only a changed position is recorded, since many passes find the mouse at rest. The start
    // position (319, 239) is not in the expected list: the first keyboard check already lets the
    // first move happen before the poll.
    if (seen.empty() || seen.back() != std::make_pair<int, int>(pointer::MouseState.MouseX,
                                                                pointer::MouseState.MouseY)) {
      seen.emplace_back(pointer::MouseState.MouseX, pointer::MouseState.MouseY);
      EXPECT_EQ(pointer::MouseState.LastMouseX,
                pointer::MouseState.MouseX);  // redrawn where it went
      EXPECT_EQ(pointer::MouseState.LastMouseY, pointer::MouseState.MouseY);
      // The arrow's second row has its white pixel one to the right of the hot spot.
      EXPECT_EQ(
          HeadlessScreen::Pixel(pointer::MouseState.MouseX + 1, pointer::MouseState.MouseY + 1),
          255);
    }
  }
  const std::vector<std::pair<int, int>> expected = {{100, 100}, {101, 100}, {630, 470},
                                                     {1, 1},     {638, 478}, {320, 240}};
  EXPECT_EQ(seen, expected);
  pointer::HidePointer();
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
}

TEST(PointerDrawing, SquareCutByTheScreenEdgeIsClippedAndRebuilt) {
  HeadlessScreen screen("move 0 100\nmove 0 101\nmove 200 200\nmove 639 479\nwait 1000000\n");
  // The usual limits stop one pixel short of the edges; these let the hot spot reach the outermost
  // pixels.
  pointer::SetPointerLimits(0, 0, 639, 479);
  PaintPattern();
  const auto before = HeadlessScreen::Pixels();
  pointer::ShowPointer();
  // Gives up after 100 passes, so a position that never comes fails instead of hanging. A failed
  // ASSERT here returns from the lambda only, and the test goes on after the call.
  const auto poll_until = [](int x, int y) {
    for (int i = 0;
         i < 100 && !(pointer::MouseState.MouseX == x && pointer::MouseState.MouseY == y); ++i) {
      WaitStep();
    }
    ASSERT_EQ(pointer::MouseState.MouseX, x);
    ASSERT_EQ(pointer::MouseState.MouseY, y);
  };
  const auto image_width = [](const std::vector<uint8_t>& img) {
    // An image starts with its width less one, low byte first, followed by its height less one in
    // the same form. A full pointer image holds 15 in the first word, giving 16.
    return (img[0] | img[1] << 8) + 1;
  };

  poll_until(0, 100);  // the square runs from x = -1: its first column is off the screen
  EXPECT_EQ(pointer::MouseState.LastDrawnLeft, 0);
  EXPECT_TRUE(pointer::MouseState.RebuildImages);
  EXPECT_EQ(image_width(pointer::MouseState.SaveUnder), 15);
  EXPECT_EQ(image_width(pointer::MouseState.CursorMaskImage), 15);
  EXPECT_EQ(HeadlessScreen::Pixel(0, 100), 0);    // arrow row 0, column 1: black
  EXPECT_EQ(HeadlessScreen::Pixel(1, 101), 255);  // row 1, column 2: white
  EXPECT_EQ(HeadlessScreen::Pixel(15, 100), before[100 * 640 + 15]);  // column 16 is not there

  poll_until(0, 101);  // still at the edge: built again, not the fast path
  EXPECT_TRUE(pointer::MouseState.RebuildImages);
  // The arrow now starts at row 101, so row 100 is outside it and must show the pattern again: the
  // old square is put back before the new one is drawn.
  EXPECT_EQ(HeadlessScreen::Pixel(0, 100), before[100 * 640 + 0]);  // the old place restored
  EXPECT_EQ(HeadlessScreen::Pixel(0, 101), 0);

  poll_until(200, 200);  // strictly inside: full images, and the fast path from now on
  EXPECT_FALSE(pointer::MouseState.RebuildImages);
  EXPECT_EQ(image_width(pointer::MouseState.SaveUnder), 16);

  poll_until(639, 479);  // bottom right: one column and one row remain
  // The hot spot is in column 1 of the arrow, so with it on x = 639 the square starts at 638.
  // Columns 638 and 639 and the single row 479 are left, giving an image of 2 by 1.
  EXPECT_EQ(pointer::MouseState.LastDrawnLeft, 638);
  EXPECT_EQ(pointer::MouseState.LastDrawnTop, 479);
  EXPECT_EQ(image_width(pointer::MouseState.SaveUnder), 2);
  EXPECT_EQ((pointer::MouseState.SaveUnder[2] | pointer::MouseState.SaveUnder[3] << 8) + 1, 1);
  EXPECT_EQ(HeadlessScreen::Pixel(638, 479), before[479 * 640 + 638]);  // row 0 col 0: clear
  EXPECT_EQ(HeadlessScreen::Pixel(639, 479), 0);                        // row 0 col 1: black

  pointer::HidePointer();
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
}

TEST(PointerDrawing, ResetHidesAndRebuildsAfresh) {
  HeadlessScreen screen(kIdle);
  PaintPattern();
  const auto before = HeadlessScreen::Pixels();
  pointer::ShowPointer();
  ASSERT_NE(pointer::MouseState.ImageBytes, 0);
  // The reset is made with the pointer on the screen, so the saved background has to go back
  // before the images are dropped. The next show must then build them anew at full size.
  pointer::ResetMouse();
  EXPECT_EQ(pointer::MouseState.ShowLevel, -1);
  EXPECT_FALSE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ImageBytes, 0);
  EXPECT_TRUE(pointer::MouseState.SaveUnder.empty());
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
  pointer::ShowPointer();
  EXPECT_TRUE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ImageBytes, surface::ImageSize(0, 0, 15, 15));
  // The HeadlessScreen destructor calls PointerShutdown again, so a second call has to be
  // harmless.
  pointer::PointerShutdown();
  EXPECT_FALSE(pointer::MouseState.PointerDrawn);
  EXPECT_EQ(pointer::MouseState.ImageBytes, 0);
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
}

TEST(PointerShapes, NumbersAreClamped) {
  HeadlessScreen screen(kIdle);
  struct Case {
    int16_t asked, shape;
  };
  // Numbers outside 0 to 18 take the nearest end: 25 gives shape 18 and -3 gives shape 0.
  for (const Case c : {Case{25, 18}, Case{-3, 0}, Case{7, 7}, Case{18, 18}, Case{0, 0}}) {
    pointer::SetPointerShape(c.asked);
    EXPECT_EQ(pointer::MouseState.ShapeNumber, c.shape) << c.asked;
    EXPECT_FALSE(pointer::MouseState.BusyAnimation);
    EXPECT_EQ(pointer::MouseState.CurrentShape.HotSpotX, pointer::StandardShape(c.shape).HotSpotX);
    EXPECT_EQ(pointer::MouseState.CurrentShape.CursorMask,
              pointer::StandardShape(c.shape).CursorMask);
  }
  // The busy pointer keeps its own number instead of being clamped to a standard shape, and starts
  // with frame 0.
  pointer::SetPointerShape(pointer::kBusyPointer);
  EXPECT_EQ(pointer::MouseState.ShapeNumber, pointer::kBusyPointer);
  EXPECT_TRUE(pointer::MouseState.BusyAnimation);
  EXPECT_EQ(pointer::MouseState.CurrentShape.CursorMask, pointer::BusyFrameShape(0).CursorMask);
  pointer::PointerShape own = pointer::StandardShape(3);
  own.HotSpotX = 9;
  // A shape defined by the caller has no number in the table, so ShapeNumber becomes -1. It also
  // ends the busy animation; otherwise the next frame would replace the caller's picture.
  pointer::DefinePointerShape(own);
  EXPECT_EQ(pointer::MouseState.ShapeNumber, -1);
  EXPECT_FALSE(pointer::MouseState.BusyAnimation);
  EXPECT_EQ(pointer::MouseState.CurrentShape.HotSpotX, 9);
}

TEST(PointerShapes, ShapeChangeRedrawsWithoutLeavingTraces) {
  HeadlessScreen screen(kIdle);
  PaintPattern();
  const auto before = HeadlessScreen::Pixels();
  pointer::ShowPointer();
  // The hot spot stays at (319, 239) while the square moves around it. Shape 4 has its hot spot at
  // (15, 3), so its square starts at (304, 236). The background saved for one shape must be back
  // before the next is drawn at another place, or the final comparison fails.
  for (int16_t n = 0; n <= 18; ++n) {
    pointer::SetPointerShape(n);
    EXPECT_TRUE(pointer::MouseState.PointerDrawn);
    EXPECT_EQ(pointer::MouseState.LastDrawnLeft, 319 - pointer::StandardShape(n).HotSpotX) << n;
    EXPECT_EQ(pointer::MouseState.LastDrawnTop, 239 - pointer::StandardShape(n).HotSpotY) << n;
  }
  pointer::HidePointer();
  EXPECT_EQ(HeadlessScreen::Pixels(), before);
}

// The pictures: the hot spots as listed, and every shape shows something white.
TEST(PointerShapes, TablesHoldTheListedHotSpots) {
  // Each pair is x and then y inside the 16 by 16 square, in the order of the shape numbers.
  const int hot[19][2] = {{1, 0},  {5, 0}, {5, 15}, {0, 3}, {15, 3}, {5, 11}, {5, 0},
                          {5, 15}, {0, 7}, {15, 7}, {7, 7}, {7, 7},  {7, 4},  {7, 4},
                          {7, 8},  {7, 8}, {7, 8},  {7, 8}, {7, 7}};
  for (int n = 0; n < 19; ++n) {
    EXPECT_EQ(pointer::StandardShape(n).HotSpotX, hot[n][0]) << n;
    EXPECT_EQ(pointer::StandardShape(n).HotSpotY, hot[n][1]) << n;
    int white = 0;
    for (uint16_t w : pointer::StandardShape(n).CursorMask) white += __builtin_popcount(w);
    EXPECT_GT(white, 4) << n;
  }
  for (int f = 0; f < 8; ++f) {
    EXPECT_EQ(pointer::BusyFrameShape(f).HotSpotX, 7);
    EXPECT_EQ(pointer::BusyFrameShape(f).HotSpotY, 7);
    if (f > 0) {
      EXPECT_NE(pointer::BusyFrameShape(f).CursorMask, pointer::BusyFrameShape(f - 1).CursorMask)
          << f;
    }
  }
  // The arrow, as the program has always used it.
  const uint16_t screen0[16] = {0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF, 0x807F, 0x803F,
                                0x801F, 0x800F, 0x80FF, 0x887F, 0x987F, 0xFC3F, 0xFC3F, 0xFE3F};
  const uint16_t cursor0[16] = {0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00, 0x3F00, 0x3F80,
                                0x3FC0, 0x3E00, 0x3600, 0x2300, 0x0300, 0x0180, 0x0180, 0x0000};
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(pointer::StandardShape(0).ScreenMask[i], screen0[i]);
    EXPECT_EQ(pointer::StandardShape(0).CursorMask[i], cursor0[i]);
  }
}

TEST(PointerShapes, BusyClockTurnsAtMostEveryFourTicks) {
  // The idle script lets virtual time pass, and the animation only moves on inside a poll. The
  // pass limit of 5000 makes an animation that stands still fail the count below instead of
  // looping for ever.
  HeadlessScreen screen(kIdle);
  pointer::ShowPointer();
  pointer::SetPointerShape(pointer::kBusyPointer);
  int frame = 0;
  int changes = 0;
  uint16_t last_change_tick = 0;
  for (int i = 0; i < 5000 && changes < 10; ++i) {
    WaitStep();
    if (pointer::MouseState.BusyFrame != frame) {
      EXPECT_EQ(pointer::MouseState.BusyFrame, (frame + 1) % 8);
      frame = pointer::MouseState.BusyFrame;
      EXPECT_EQ(pointer::MouseState.ShapeNumber, pointer::kBusyPointer);
      EXPECT_TRUE(pointer::MouseState.BusyAnimation);
      EXPECT_EQ(pointer::MouseState.CurrentShape.CursorMask,
                pointer::BusyFrameShape(frame).CursorMask);
      const uint16_t tick = pointer::MouseState.LastBusyTick;
      EXPECT_EQ(tick % 4, 0);
      if (changes > 0) {
        // The tick is a 16-bit counter, so the difference is cast back to 16 bits: from 65532 to 0
        // it is 4, not a negative number.
        EXPECT_GE(static_cast<uint16_t>(tick - last_change_tick), 4);
      }
      last_change_tick = tick;
      ++changes;
    }
  }
  // Ten changes from frame 0 go through 7 and back to 0, and end on frame 2.
  EXPECT_EQ(changes, 10);  // wrapped round from frame 7 to 0
  pointer::SetPointerShape(0);
  const int16_t stopped = pointer::MouseState.BusyFrame;
  // With a standard shape chosen, polling goes on but the frame must stand still.
  for (int i = 0; i < 1000; ++i) WaitStep();
  EXPECT_EQ(pointer::MouseState.BusyFrame, stopped);
}

TEST(PointerPosition, StoredPositionIsClampedToTheLimits) {
  HeadlessScreen screen(kIdle);
  pointer::MouseState.SelfDrawnPointer = false;  // no poll afterwards: the stored values stay
  pointer::SetPointerPosition(700, 300);
  EXPECT_EQ(pointer::MouseState.MouseX, 638);
  EXPECT_EQ(pointer::MouseState.MouseY, 300);
  pointer::SetPointerPosition(-5, 600);
  EXPECT_EQ(pointer::MouseState.MouseX, 1);
  EXPECT_EQ(pointer::MouseState.MouseY, 478);
  pointer::MouseState.SelfDrawnPointer = true;  // the poll that follows takes the driver's position
  pointer::SetPointerPosition(700, 10);
  EXPECT_EQ(pointer::MouseState.MouseX, 638);
  EXPECT_EQ(pointer::MouseState.MouseY, 10);
}

// One row of the table: a video mode and column count, and an input with its expected result for
// each of the four conversions. The column and row inputs are separate from the results of the
// first two, so that they can lie outside the screen.
struct ConversionCase {
  uint8_t mode;
  int16_t columns;
  int16_t x, column;  // XToColumn(x) = column
  int16_t y, row;     // YToRow(y) = row
  int16_t c, cx;      // ColumnToX(c) = cx
  int16_t r, ry;      // RowToY(r) = ry
};

// Text modes count cells from 1. In mode 3 with 80 columns x = 639 is 639 / 8 + 1 = 80, and column
// 80 goes back to 79 * 8 = 632. With 40 columns a cell is 16 wide, so 639 gives 40, and 40 gives
// 624. Modes 4, 13 and 19 halve x and count from 0: 639 gives 319, and 319 gives 638. In mode 93
// coordinates pass unchanged, except that ColumnToX and RowToY raise -3 to 0.
TEST(PointerConversions, FollowTheVideoModeTable) {
  HeadlessScreen screen(kIdle, true, false);
  const ConversionCase cases[] = {
      {3, 80, 0, 1, 0, 1, 1, 0, 1, 0},
      {3, 80, 639, 80, 199, 25, 80, 632, 25, 192},
      {3, 80, 8, 2, 15, 2, 0, 0, -4, 0},  // raised to 0 after lowering
      {2, 80, 100, 13, 100, 13, 13, 96, 13, 96},
      {7, 80, 639, 80, 199, 25, 80, 632, 25, 192},
      {1, 40, 639, 40, 199, 25, 40, 624, 25, 192},
      {0, 40, 16, 2, 8, 2, 2, 16, 2, 8},
      {0, 80, 639, 80, 8, 2, 80, 632, 2, 8},
      {13, 40, 639, 319, 199, 199, 319, 638, 199, 199},
      {4, 40, 101, 50, 50, 50, 50, 100, 50, 50},
      {19, 40, 2, 1, 0, 0, 1, 2, 0, 0},
      {6, 80, 639, 639, 199, 199, 639, 639, 199, 199},
      {93, 80, 639, 639, 479, 479, 638, 638, 478, 478},
      {93, 80, 0, 0, 0, 0, -3, 0, -3, 0},
      {16, 80, 320, 320, 349, 349, 320, 320, 349, 349},
      {98, 80, 639, 639, 767, 767, 1, 1, 1, 1},
  };
  for (const ConversionCase& c : cases) {
    // The conversions read the mode and column count from MouseState, so setting these two is
    // enough and no mode has to be switched.
    pointer::MouseState.VideoMode = c.mode;
    pointer::MouseState.ScreenColumns = c.columns;
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode} << " columns " << c.columns);
    EXPECT_EQ(pointer::XToColumn(c.x), c.column);
    EXPECT_EQ(pointer::YToRow(c.y), c.row);
    EXPECT_EQ(pointer::ColumnToX(c.c), c.cx);
    EXPECT_EQ(pointer::RowToY(c.r), c.ry);
  }
}

// A driver that records what it is told.
class RecordingDriver : public platform::Backend {
 public:
  // Being installed and giving the right answer to a reset are set apart, so that a driver which
  // is there but answers wrongly can be tried as well.
  explicit RecordingDriver(bool installed, uint16_t reset_answer)
      : installed_(installed), reset_answer_(reset_answer) {}
  std::string Name() const override { return "recording"; }
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return 27; }
  void DiscardKeys() override {}
  bool MouseDriverInstalled() override { return installed_; }
  uint16_t MouseReset() override {
    ++resets;
    return reset_answer_;
  }
  // The fixed (10, 20) differs from the centre (319, 239), so a test can tell whether MouseState
  // came from a poll or from the module's own values.
  void MouseRead(int16_t& x, int16_t& y, int16_t& b) override {
    x = 10;
    y = 20;
    b = 0;
    ++reads;
  }
  void MouseSetPosition(int16_t x, int16_t y) override {
    set_x = x;
    set_y = y;
  }
  void MouseSetRangeX(int16_t x1, int16_t x2) override { range_x = {x1, x2}; }
  void MouseSetRangeY(int16_t y1, int16_t y2) override { range_y = {y1, y2}; }
  void MouseSetShape(int16_t hx, int16_t hy, const uint16_t masks[32]) override {
    hot = {hx, hy};
    // The masks are copied because the tests look at them after the call: 16 screen rows first,
    // then 16 cursor rows.
    shape_masks.assign(masks, masks + 32);
  }
  void MouseSetPage(int16_t p) override { page = p; }
  void MouseShowDriverPointer() override { ++shows; }
  void MouseHideDriverPointer() override { ++hides; }
  bool MouseBesideScreen() override { return beside; }
  void Sound(int) override {}
  void NoSound() override {}
  void Delay(int) override {}
  uint64_t Milliseconds() override { return 0; }
  platform::DateTime Now() override { return {}; }
  void Present() override {}

  int resets = 0, reads = 0, shows = 0, hides = 0;
  bool beside = false;
  // The -1 values mean that the driver was not told anything yet; the tests without a usable
  // driver expect them to be still there.
  int16_t set_x = -1, set_y = -1, page = -1;
  std::pair<int16_t, int16_t> range_x{-1, -1}, range_y{-1, -1}, hot{-1, -1};
  std::vector<uint16_t> shape_masks;

 private:
  bool installed_;
  uint16_t reset_answer_;
};

class PointerDriverCalls : public testing::Test {
 protected:
  // The runtime takes over the driver, and the returned reference serves the test for setting
  // answers and reading the records. It must not be used after ReleaseBackend.
  RecordingDriver& Install(bool installed, uint16_t answer) {
    surface::ResetSurface();
    auto d = std::make_unique<RecordingDriver>(installed, answer);
    RecordingDriver& ref = *d;
    runtime::InstallBackend(std::move(d));
    return ref;
  }
  void TearDown() override {
    // The pointer is shut down while its backend is still installed, and the surface is reset
    // last, because the shutdown may still restore pixels.
    pointer::PointerShutdown();
    runtime::ReleaseBackend();
    surface::ResetSurface();
  }
};

TEST_F(PointerDriverCalls, PreparePointerTellsTheDriverEverything) {
  RecordingDriver& d = Install(true, 0xFFFF);
  pointer::PointerModuleStart();
  pointer::PreparePointer();
  // PointerModuleStart and PreparePointer reset the driver once each.
  EXPECT_EQ(d.resets, 2);
  EXPECT_EQ(d.range_x, (std::pair<int16_t, int16_t>(1, 638)));
  EXPECT_EQ(d.range_y, (std::pair<int16_t, int16_t>(1, 478)));
  EXPECT_EQ(d.hot, (std::pair<int16_t, int16_t>(1, 0)));
  ASSERT_EQ(d.shape_masks.size(), 32u);
  EXPECT_EQ(d.shape_masks[0], 0x9FFF);
  // Index 17 is row 1 of the cursor mask, behind the 16 rows of the screen mask.
  EXPECT_EQ(d.shape_masks[16 + 1], 0x2000);
  EXPECT_EQ(d.set_x, 319);
  EXPECT_EQ(d.set_y, 239);
  EXPECT_EQ(d.page, 0);
  EXPECT_EQ(pointer::MouseState.MouseX, 10);  // the poll after the move reads the driver
  // The driver is given the unclamped position; only the stored one is clamped.
  pointer::SetPointerPosition(700, 300);
  EXPECT_EQ(d.set_x, 700);
  EXPECT_EQ(d.set_y, 300);
  // The self-drawn pointer never shows the driver's own.
  pointer::ShowPointer();
  pointer::HidePointer();
  EXPECT_EQ(d.shows, 0);
  EXPECT_EQ(d.hides, 1);  // only the reset in PreparePointer, before the pointer was self-drawn
}

// While the mouse is beside the program screen (the desktop shows its own pointer there), the
// program's pointer is off the screen; what is drawn meanwhile is neither lost nor overwritten
// by the old save-under when the pointer comes back and goes again.
TEST_F(PointerDriverCalls, PointerIsOffTheScreenWhileTheMouseIsBesideIt) {
  RecordingDriver& d = Install(true, 0xFFFF);
  pointer::PointerModuleStart();
  pointer::PreparePointer();
  PaintPattern();
  const auto clean = surface::Framebuffer();
  pointer::ShowPointer();
  ASSERT_NE(surface::Framebuffer(), clean);  // drawn at the driver's 10, 20
  d.beside = true;
  pointer::PollMouse();
  // Going beside the screen puts the saved background back, though no hide was called.
  EXPECT_EQ(surface::Framebuffer(), clean);
  EXPECT_TRUE(pointer::MouseState.PointerDrawn);  // still shown as far as the program knows
  surface::SetFillStyleSolid(3);
  surface::Bar(0, 0, 40, 40);  // a new screen under where the pointer was
  const auto redrawn = surface::Framebuffer();
  // A second poll while away must not restore that background again: it would wipe out part of the
  // bar just drawn.
  pointer::PollMouse();
  EXPECT_EQ(surface::Framebuffer(), redrawn);
  d.beside = false;
  pointer::PollMouse();
  // With the hot spot (1, 0) at (10, 20) the square starts at (9, 20). The arrow's white pixel in
  // row 1, column 2 therefore falls on (11, 21).
  EXPECT_EQ(surface::GetPixel(11, 21), 255);  // back, on the new screen
  pointer::HidePointer();
  EXPECT_EQ(surface::Framebuffer(), redrawn);
  // Hidden while away, and shown again once the mouse is back.
  pointer::ShowPointer();
  d.beside = true;
  pointer::PollMouse();
  pointer::HidePointer();
  EXPECT_EQ(surface::Framebuffer(), redrawn);
  d.beside = false;
  pointer::ShowPointer();
  EXPECT_EQ(surface::GetPixel(11, 21), 255);
  pointer::HidePointer();
  EXPECT_EQ(surface::Framebuffer(), redrawn);
}

TEST_F(PointerDriverCalls, DriverPointerIsShownAndHiddenWhenNotSelfDrawn) {
  // PreparePointer is left out, so SelfDrawnPointer stays false, and show and hide are passed on
  // to the driver, once each.
  RecordingDriver& d = Install(true, 0xFFFF);
  pointer::PointerModuleStart();
  pointer::ShowPointer();
  EXPECT_TRUE(pointer::MouseState.PointerDrawn);
  pointer::HidePointer();
  EXPECT_EQ(d.shows, 1);
  EXPECT_EQ(d.hides, 1);
}

TEST_F(PointerDriverCalls, ResetWithoutTheRightAnswerMeansNoDriver) {
  // Both cases must end as no mouse. A driver that is not installed is not even reset, while an
  // installed one is reset twice and answers 0 instead of the 0xFFFF used in the other tests.
  // After that nothing more is asked of it or told to it, so the position is the computed centre
  // and not (10, 20).
  for (const bool installed : {false, true}) {
    RecordingDriver& d = Install(installed, 0x0000);
    pointer::PointerModuleStart();
    pointer::PreparePointer();
    EXPECT_FALSE(pointer::MouseState.MousePresent);
    EXPECT_EQ(d.resets, installed ? 2 : 0);
    EXPECT_EQ(d.reads, 0);
    EXPECT_EQ(d.set_x, -1);
    EXPECT_EQ(d.range_x.first, -1);
    EXPECT_EQ(d.page, -1);
    pointer::SetPointerShape(3);
    EXPECT_TRUE(d.shape_masks.empty());
    EXPECT_EQ(pointer::MouseState.MouseX, 319);
    EXPECT_EQ(pointer::MouseState.MouseY, 239);
    // Each pass installs its own driver, so the pointer and backend of this one are taken down
    // first. TearDown does the same again after the last pass.
    pointer::PointerShutdown();
    runtime::ReleaseBackend();
  }
}

}  // namespace

namespace {

// Every shape as the pointer draws it on the grey screen, checked against its masks and laid
// out four times enlarged on a sheet for looking at (pointer_shapes.png).
TEST(PointerShapes, SheetOfEveryShapeAsDrawn) {
  HeadlessScreen screen("wait 86400000\n");
  // 19 standard shapes and 8 busy frames make 27 pictures, three rows of nine on the sheet.
  std::vector<pointer::PointerShape> shapes;
  for (int n = 0; n <= 18; ++n) shapes.push_back(pointer::StandardShape(n));
  for (int f = 0; f < 8; ++f) shapes.push_back(pointer::BusyFrameShape(f));
  std::vector<std::vector<int>> drawn;
  for (const pointer::PointerShape& s : shapes) {
    surface::SetFillStyleSolid(7);
    surface::Bar(0, 0, 639, 479);
    DefinePointerShape(s);
    // Adding the hot spot to the position puts the top-left corner of the square at (100, 100) for
    // each shape, so the same 256 pixels are read every time.
    pointer::SetPointerPosition(static_cast<int16_t>(100 + s.HotSpotX),
                                static_cast<int16_t>(100 + s.HotSpotY));
    pointer::ShowPointer();
    std::vector<int> px;
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 16; ++j) {
        const int p = HeadlessScreen::Pixel(100 + j, 100 + i);
        const bool keep = (s.ScreenMask[static_cast<size_t>(i)] >> (15 - j)) & 1;
        const bool white = (s.CursorMask[static_cast<size_t>(i)] >> (15 - j)) & 1;
        EXPECT_EQ(p, white ? 255 : keep ? 7 : 0);
        // Pixels are kept row by row, which is why the sheet finds row i, column j at i * 16 + j.
        px.push_back(p);
      }
    }
    pointer::HidePointer();
    drawn.push_back(px);
  }
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, 639, 479);
  for (size_t k = 0; k < drawn.size(); ++k) {
    // The last picture, k = 26, lies in column 8 of row 2, at (568, 168). At four times its size
    // it is 64 wide and ends at x = 631, still on the screen.
    const int ox = 8 + static_cast<int>(k % 9) * 70, oy = 8 + static_cast<int>(k / 9) * 80;
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 16; ++j) {
        // Colour 255 (the cursor mask) goes on the sheet as white, colour 15.
        const int p = drawn[k][static_cast<size_t>(i * 16 + j)];
        surface::SetFillStyleSolid(p == 255 ? 15 : p);
        surface::Bar(ox + j * 4, oy + i * 4, ox + j * 4 + 3, oy + i * 4 + 3);
      }
    }
    const pointer::PointerShape& s = shapes[k];
    surface::SetColor(12);  // the hot spot
    // The outline covers just the enlarged 4 by 4 block of the hot spot pixel, and is drawn after
    // the blocks so that they do not paint over it.
    surface::Rectangle(ox + s.HotSpotX * 4, oy + s.HotSpotY * 4, ox + s.HotSpotX * 4 + 3,
                       oy + s.HotSpotY * 4 + 3);
  }
  HeadlessScreen::Shot("pointer_shapes.png");
}

}  // namespace
