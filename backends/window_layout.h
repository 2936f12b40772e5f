// Where the window's picture goes. The canvas (the program screen and the side panel beside it,
// in logical pixels) is shown in the window's drawable area, centred, with black bars round it:
// at the largest whole factor that fits, or, when that factor leaves more than a quarter of the
// area's width unused, at the largest fractional factor that fits (in steps of a twentieth,
// smoothed); in an area smaller than the canvas it is shrunk to fit, smoothed too, never cropped.
// On a display too small for the panel beside the program screen the panel folds to a tab at the
// right edge and opens over the picture. The window opens in the desktop's work area, its frame
// included, or full screen. Pure arithmetic, so that every rule can be checked without a
// display.
#pragma once

#include "surface/rect_list.h"

namespace backends {

struct LayoutSize {
  int w = 0, h = 0;
};

using LayoutRect = surface::Rect;

// A fractional factor is a whole number of these steps: 20 makes every size of the canvas
// (640, 840, 200 and 480 are multiples of 20) a whole number of pixels at every step.
constexpr int kScaleSteps = 20;

// The largest whole factor (at least 1) at which a window of factor * canvas fits in the area.
int DefaultScale(LayoutSize canvas, LayoutSize area);

// The top-left corner that centres a window of the given size in the area; a window larger than
// the area starts at the area's top-left corner, so its title bar stays reachable.
LayoutRect CentreIn(LayoutRect area, LayoutSize window);

// Where the canvas is drawn in a drawable area of the given size.
struct CanvasPlacement {
  LayoutSize canvas;
  LayoutRect dest;  // in drawable pixels; the rest of the area is black
  int factor = 0;   // the whole factor, or 0 when the canvas is scaled by a fraction
  int steps = 0;    // the factor in kScaleSteps (also when whole); 0 when shrunk below 1
  // A fractional factor, above 1 or below: each drawable pixel blends the two nearest canvas
  // pixels in each direction, so that the canvas's pixels do not show as columns of uneven
  // widths above 1, and no row or column of them is dropped below.
  bool smooth = false;

  bool Whole() const { return factor > 0; }
  // The canvas column and row shown by drawable pixel column dx and row dy of dest (counted from
  // dest's corner): dx * canvas.w / dest.w, rounded down. Both the scaler and the mouse use it.
  int SourceX(int dx) const;
  int SourceY(int dy) const;
  // What a smooth placement blends for drawable column dx (row dy) of dest: canvas column `at`
  // weighted 256 - next, and column at + 1 weighted next (0 when at is the last column).
  struct Tap {
    int at = 0, next = 0;
  };
  Tap TapX(int dx) const;
  Tap TapY(int dy) const;
  // The drawable pixels (absolute) that show some pixel of the canvas rectangle r.
  LayoutRect DrawableRect(LayoutRect r) const;
  // The canvas pixel under the drawable pixel (x, y); false when it lies on the black bars (the
  // position is then clamped to the nearest canvas pixel).
  bool CanvasPoint(int x, int y, int* cx, int* cy) const;
};

CanvasPlacement PlaceCanvas(LayoutSize canvas, LayoutSize drawable);

// The panel folds when the program screen and the panel beside it do not fit the display's
// usable area at 1x.
bool PanelFolds(LayoutSize picture, int panel_w, LayoutSize usable);

// The folded panel's tab, in drawable pixels: wide enough for a finger.
constexpr int kTabWidth = 32, kTabHeight = 120;

// The whole window's layout.
struct WindowLayout {
  // Beside: the whole canvas (program screen and panel); folded: the program screen alone, in
  // the area left of the tab.
  CanvasPlacement picture;
  bool folded = false;
  LayoutRect tab;         // folded: the tab at the right edge, vertically centred
  CanvasPlacement panel;  // folded: the open panel, at the picture's scale, left of the tab
};

WindowLayout LayOutWindow(LayoutSize picture, int panel_w, bool folded, LayoutSize drawable);

// How the window opens.
enum class WindowStart {
  kAuto,        // full screen on a small display, or where the window at 1x would not fit the
                // work area; else a window (at the scale asked for, if one was)
  kFullScreen,  // full screen
  kWindow,      // a window, shrunk to fit the work area where 1x does not fit
};

// A display of 800 x 480 (a 7-inch screen) or smaller.
bool SmallDisplay(LayoutSize display);

// The frame a window manager puts round a window's drawable area (title bar, borders).
struct FrameBorders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

struct WindowPlan {
  bool full_screen = false;
  bool folded = false;  // the panel folds to a tab (see PanelFolds)
  // The window's drawable area on the desktop, centred in the work area with its frame round it
  // (that frame inside the work area when the window fits); full screen, the window it leaves
  // full screen for.
  LayoutRect window;
};

// Where the window opens on a display (its bounds), whose work area is the part windows may
// use (the display less the task bars), for a window manager that frames the window so. The
// window takes the scale asked for (0: the largest whole one that fits; below 1, shrunk to fit).
WindowPlan PlanWindow(LayoutSize picture, int panel_w, LayoutRect display, LayoutRect work_area,
                      FrameBorders frame, int scale, WindowStart start);

}  // namespace backends
