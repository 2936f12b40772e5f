// Where the window's picture goes. The canvas (the program screen and the side panel beside it,
// in logical pixels) is shown in the window's drawable area at the largest whole factor that
// fits, centred, with black bars round it; in an area smaller than the canvas it is shrunk to fit,
// never cropped. Pure arithmetic, so that every rule can be checked without a display.
#pragma once

#include "platform/rect_list.h"

namespace platform {

struct LayoutSize {
  int w = 0, h = 0;
};

using LayoutRect = gfx::Rect;

// The largest whole factor (at least 1) at which a window of factor * canvas fits in the area.
int DefaultScale(LayoutSize canvas, LayoutSize area);

// The top-left corner that centres a window of the given size in the area; a window larger than
// the area starts at the area's top-left corner, so its title bar stays reachable.
LayoutRect CentreIn(LayoutRect area, LayoutSize window);

// Where the canvas is drawn in a drawable area of the given size.
struct CanvasPlacement {
  LayoutSize canvas;
  LayoutRect dest;  // in drawable pixels; the rest of the area is black
  int factor = 0;   // the whole factor, or 0 when the canvas is shrunk to fit

  bool Whole() const { return factor > 0; }
  // The canvas column and row shown by drawable pixel column dx and row dy of dest (counted from
  // dest's corner): dx * canvas.w / dest.w, rounded down. Both the scaler and the mouse use it.
  int SourceX(int dx) const;
  int SourceY(int dy) const;
  // The drawable pixels (absolute) that show some pixel of the canvas rectangle r.
  LayoutRect DrawableRect(LayoutRect r) const;
  // The canvas pixel under the drawable pixel (x, y); false when it lies on the black bars (the
  // position is then clamped to the nearest canvas pixel).
  bool CanvasPoint(int x, int y, int* cx, int* cy) const;
};

CanvasPlacement PlaceCanvas(LayoutSize canvas, LayoutSize drawable);

}  // namespace platform
