/*
 * Reads the mouse through the platform backend and, when SelfDrawnPointer is set, paints a 16 x 16
 * pointer over the graphics screen after saving the pixels it will cover. Control runs from
 * PollMouse through ShowPointer to DrawPointer, and HidePointer puts the saved pixels back. The
 * functions share MouseState: a new shape raises RebuildImages, and the next draw makes the
 * images. PreparePointer enters graphics mode before it resets, because limits and coordinate
 * scaling are derived from the current video mode. Hides add up in ShowLevel, so each needs its
 * own ShowPointer.
 */
#include "pointer/pointer.h"

#include <algorithm>

#include "runtime/system.h"
#include "surface/graphics.h"

namespace pointer {

MouseStateRecord MouseState;

namespace {

platform::Backend& Driver() {
  return runtime::CurrentBackend();
}

bool TextMode(uint8_t mode) {
  return mode < 4 || mode == 7;
}

int16_t Clamp(int v, int lo, int hi) {
  return static_cast<int16_t>(std::max(lo, std::min(hi, v)));
}

// ImageBytes goes to zero with the buffers: DrawPointer takes zero as the signal to allocate and
// build them again.
void ReleaseImages() {
  MouseState.SaveUnder.clear();
  MouseState.SaveUnder.shrink_to_fit();
  MouseState.ScreenMaskImage.clear();
  MouseState.ScreenMaskImage.shrink_to_fit();
  MouseState.CursorMaskImage.clear();
  MouseState.CursorMaskImage.shrink_to_fit();
  MouseState.ImageBytes = 0;
}

bool HaveSaveUnder() {
  return MouseState.ImageBytes != 0 && !MouseState.SaveUnder.empty();
}

void GiveDriverShape(const PointerShape& s) {
  uint16_t masks[32];
  for (size_t i = 0; i < 16; ++i) {
    masks[i] = s.ScreenMask[i];
    masks[16 + i] = s.CursorMask[i];
  }
  Driver().MouseSetShape(s.HotSpotX, s.HotSpotY, masks);
}

// Derives limits and cell counts from the BIOS values and drops the images of the previous mode.
// It marks the pointer as not drawn without restoring the background, so ResetMouse hides the
// pointer first.
void ComputeScreenMetrics() {
  MouseStateRecord& m = MouseState;
  m.ShapeNumber = 0;
  m.PointerDrawn = false;
  m.NeedsRedraw = true;
  m.RebuildImages = false;
  m.MouseX = m.MouseY = m.MouseButtons = 0;
  m.LimitMinX = 0;
  m.LimitMinY = 0;
  m.LimitMaxX = 639;
  m.LimitMaxY = 199;
  m.CellWidth = 8;
  m.CellHeight = 8;
  const uint16_t columns = runtime::BiosTextColumns();
  const uint8_t rows = runtime::BiosTextRowsMinusOne();
  m.ScreenColumns = static_cast<int16_t>(columns == 0 ? 80 : columns);
  // The BIOS value is the row count less one: 24 gives 25 rows, and zero falls back to 25 as well.
  m.ScreenRows = static_cast<int16_t>(rows == 0 ? 25 : rows + 1);
  m.VideoMode = runtime::BiosVideoMode();
  if (TextMode(m.VideoMode)) {
    m.CellScaling = true;
    m.PixelCoordinates = false;
    m.LimitMaxX = static_cast<int16_t>(m.ScreenColumns * 8);
    m.LimitMaxY = static_cast<int16_t>(m.ScreenRows * 8);
  } else {
    m.CellScaling = false;
    m.PixelCoordinates = true;
    switch (m.VideoMode) {
      case 15:
      case 16:
        m.LimitMaxY = 349;
        break;
      case 17:
      case 18:
      case 93:
        m.LimitMaxY = 479;
        break;
      case 92:
        m.LimitMaxY = 399;
        break;
      case 94:
        m.LimitMaxY = 599;
        break;
      case 98:
        m.LimitMaxY = 767;
        break;
      default:
        m.LimitMaxY = 199;
        break;
    }
  }
  ReleaseImages();
}

void ReadMousePosition() {
  MouseStateRecord& m = MouseState;
  if (m.MousePresent) {
    int16_t buttons = 0;
    Driver().MouseRead(m.MouseX, m.MouseY, buttons);
  } else {
    // Without a mouse the position is the middle of the limits, for instance 319 and 99 for 639
    // and 199, so the limits must be set before this runs.
    m.MouseX = static_cast<int16_t>(m.LimitMaxX / 2);
    m.MouseY = static_cast<int16_t>(m.LimitMaxY / 2);
  }
  m.LastMouseX = 0;
  m.LastMouseY = 0;
}

void PutSaveUnderBack() {
  surface::PutImage(MouseState.LastDrawnLeft, MouseState.LastDrawnTop, MouseState.SaveUnder.data(),
                    surface::PutMode::Copy);
}

// Draws the masks with single pixels and captures them, so that the images are in the
// library's own format; clipped to the screen where the square is cut by an edge.
void BuildPointerImages() {
  MouseStateRecord& m = MouseState;
  const int max_x = surface::GetMaxX(), max_y = surface::GetMaxY();
  // Images made while the square crosses an edge are cut, so the flag stays raised and each draw
  // rebuilds them until the square lies wholly inside.
  if (m.PointerLeft > 0 && m.PointerTop > 0 && m.PointerRight < max_x && m.PointerBottom < max_y) {
    m.RebuildImages = false;
  }
  if (m.ImageBytes == 0) {
    m.ImageBytes = static_cast<uint16_t>(surface::ImageSize(0, 0, 15, 15));
    m.SaveUnder.assign(m.ImageBytes, 0);
    m.ScreenMaskImage.assign(m.ImageBytes, 0);
    m.CursorMaskImage.assign(m.ImageBytes, 0);
  }
  const int x1 = Clamp(m.PointerLeft, 0, max_x), x2 = Clamp(m.PointerRight, 0, max_x);
  const int y1 = Clamp(m.PointerTop, 0, max_y), y2 = Clamp(m.PointerBottom, 0, max_y);
  surface::GetImage(x1, y1, x2, y2, m.SaveUnder.data());
  // Skips mask rows and columns that fall off the screen: with PointerLeft at -3, x1 is 0 and
  // first_col is 3, so the first pixel lands on column 0.
  const int first_row = y1 - m.PointerTop, last_row = 15 - (m.PointerBottom - y2);
  const int first_col = x1 - m.PointerLeft, last_col = 15 - (m.PointerRight - x2);
  const auto render = [&](const std::array<uint16_t, 16>& mask, int on_colour,
                          std::vector<uint8_t>& image) {
    for (int i = first_row; i <= last_row; ++i) {
      for (int j = first_col; j <= last_col; ++j) {
        const bool on = (mask[static_cast<size_t>(i)] >> (15 - j)) & 1u;
        surface::PutPixel(m.PointerLeft + j, m.PointerTop + i, on ? on_colour : 0);
      }
    }
    surface::GetImage(x1, y1, x2, y2, image.data());
  };
  // Set screen-mask bits are painted in the highest colour so that the later AND keeps the
  // background there; clear bits are 0 and blacken it.
  render(m.CurrentShape.ScreenMask, surface::GetMaxColor(), m.ScreenMaskImage);
  render(m.CurrentShape.CursorMask, m.PointerColour, m.CursorMaskImage);
  // DrawPointer copies this corner to LastDrawnLeft and LastDrawnTop; it must be the clipped one,
  // because SaveUnder was captured from there.
  m.PointerLeft = static_cast<int16_t>(x1);
  m.PointerTop = static_cast<int16_t>(y1);
  // Rendering painted over the screen itself, so the background is restored before the masks are
  // combined with it.
  surface::PutImage(x1, y1, m.SaveUnder.data(), surface::PutMode::Copy);
  surface::PutImage(x1, y1, m.ScreenMaskImage.data(), surface::PutMode::And);
  surface::PutImage(x1, y1, m.CursorMaskImage.data(), surface::PutMode::Or);
}

void DrawPointer() {
  MouseStateRecord& m = MouseState;
  // The old pointer comes off before the new background is saved; otherwise an overlapping move
  // would store pointer pixels in SaveUnder.
  if (m.PointerDrawn && !m.PointerAway && HaveSaveUnder()) PutSaveUnderBack();
  m.PointerAway = m.MousePresent && Driver().MouseBesideScreen();
  if (m.PointerAway) {  // the desktop's pointer shows where the mouse is
    m.LastMouseX = m.MouseX;
    m.LastMouseY = m.MouseY;
    // Counts as drawn although nothing is painted, so that PollMouse keeps watching for the
    // mouse's return.
    m.PointerDrawn = true;
    return;
  }
  m.PointerLeft = static_cast<int16_t>(XToColumn(m.MouseX) - m.CurrentShape.HotSpotX);
  m.PointerTop = static_cast<int16_t>(YToRow(m.MouseY) - m.CurrentShape.HotSpotY);
  m.PointerRight = static_cast<int16_t>(m.PointerLeft + 15);
  m.PointerBottom = static_cast<int16_t>(m.PointerTop + 15);
  if (m.PointerLeft < 0 || m.PointerRight > surface::GetMaxX() || m.PointerTop < 0 ||
      m.PointerBottom > surface::GetMaxY()) {
    m.RebuildImages = true;
  }
  if (m.ImageBytes == 0 || m.RebuildImages) {
    BuildPointerImages();
  } else {
    surface::GetImage(m.PointerLeft, m.PointerTop, m.PointerRight, m.PointerBottom,
                      m.SaveUnder.data());
    surface::PutImage(m.PointerLeft, m.PointerTop, m.ScreenMaskImage.data(), surface::PutMode::And);
    surface::PutImage(m.PointerLeft, m.PointerTop, m.CursorMaskImage.data(), surface::PutMode::Or);
  }
  m.LastDrawnLeft = m.PointerLeft;
  m.LastDrawnTop = m.PointerTop;
  m.LastMouseX = m.MouseX;
  m.LastMouseY = m.MouseY;
  m.PointerDrawn = true;
}

// Steps the busy clock on, at most once every four timer ticks.
void AdvanceBusyPointer() {
  MouseStateRecord& m = MouseState;
  // Clearing the two low bits keeps the value constant for four ticks: 8 to 11 all give 8.
  const auto t = static_cast<uint16_t>(runtime::TimerTicks() & ~3u);
  if (t == m.LastBusyTick) return;
  m.LastBusyTick = t;
  if (m.PixelCoordinates && m.ShapeNumber == kBusyPointer) {
    m.BusyFrame = static_cast<int16_t>(m.BusyFrame >= 7 ? 0 : m.BusyFrame + 1);
    DefinePointerShape(BusyFrameShape(m.BusyFrame));
    // DefinePointerShape has just cleared BusyAnimation and set ShapeNumber to -1; without
    // restoring both, the clock would stop after one step.
    m.BusyAnimation = true;
    m.ShapeNumber = kBusyPointer;
  }
}

}  // namespace

void PointerModuleStart() {
  // This flag outlives the reset of the record, so a second start does not register
  // PointerShutdown twice.
  const bool registered = MouseState.ShutdownRegistered;
  MouseState = MouseStateRecord{};
  MouseState.CurrentShape = StandardShape(0);
  MouseState.ShutdownRegistered = true;
  if (!registered) runtime::AtProgramEnd(PointerShutdown);
  ResetMouse();
}

void ResetMouse() {
  MouseStateRecord& m = MouseState;
  // Hiding relies on the old MousePresent, ShowLevel and save-under, so it comes before they are
  // reset.
  HidePointer();
  m.MousePresent = false;
  m.ShowLevel = -1;
  ComputeScreenMetrics();
  if (Driver().MouseDriverInstalled()) m.MousePresent = Driver().MouseReset() == 0xFFFF;
  ReadMousePosition();
}

void PreparePointer() {
  surface::SetGraphMode(surface::kDriverMode);
  // Leaves ShowLevel at -1, so the pointer stays hidden through the calls below until ShowPointer
  // is called.
  ResetMouse();
  MouseState.SelfDrawnPointer = true;
  SetPointerLimits(ColumnToX(1), RowToY(1), ColumnToX(static_cast<int16_t>(surface::GetMaxX() - 1)),
                   RowToY(static_cast<int16_t>(surface::GetMaxY() - 1)));
  SetPointerShape(0);
  SetPointerPosition(ColumnToX(static_cast<int16_t>(surface::GetMaxX() / 2)),
                     RowToY(static_cast<int16_t>(surface::GetMaxY() / 2)));
  SetPointerPage(0);
}

// Text columns start at 1: x = 16 gives column 3 with 8-unit cells. Modes 0 and 1 with fewer than
// 64 columns use 16 units per column, so x = 32 gives 3 there. Modes 4, 5, 13 and 19 have two
// mouse units per pixel.
int16_t XToColumn(int16_t x) {
  switch (MouseState.VideoMode) {
    case 0:
    case 1:
      if (MouseState.ScreenColumns < 64) return static_cast<int16_t>((x >> 1) / 8 + 1);
      return static_cast<int16_t>(x / 8 + 1);
    case 2:
    case 3:
    case 7:
      return static_cast<int16_t>(x / 8 + 1);
    case 4:
    case 5:
    case 13:
    case 19:
      return static_cast<int16_t>(x >> 1);
    default:
      return x;
  }
}

int16_t YToRow(int16_t y) {
  if (TextMode(MouseState.VideoMode)) return static_cast<int16_t>(y / 8 + 1);
  return y;
}

// Returns the left edge of the column, the reverse of XToColumn: text column 3 gives 16 on an
// 80-column screen and 32 on a 40-column one. Negative results become 0.
int16_t ColumnToX(int16_t c) {
  const uint8_t mode = MouseState.VideoMode;
  int v = c;
  if (TextMode(mode)) v -= 1;
  if (v < 0) v = 0;
  switch (mode) {
    case 0:
    case 1:
      return static_cast<int16_t>(MouseState.ScreenColumns < 64 ? v * 16 : v * 8);
    case 2:
    case 3:
    case 7:
      return static_cast<int16_t>(v * 8);
    case 4:
    case 5:
    case 13:
    case 19:
      return static_cast<int16_t>(v * 2);
    default:
      return static_cast<int16_t>(v);
  }
}

int16_t RowToY(int16_t r) {
  int v = r;
  if (TextMode(MouseState.VideoMode)) {
    v -= 1;
    if (v < 0) v = 0;
    return static_cast<int16_t>(v * 8);
  }
  if (v < 0) v = 0;
  return static_cast<int16_t>(v);
}

void SetPointerLimits(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  MouseStateRecord& m = MouseState;
  const bool was_drawn = m.PointerDrawn;
  if (was_drawn) HidePointer();
  m.LimitMinX = x1;
  m.LimitMinY = y1;
  m.LimitMaxX = x2;
  m.LimitMaxY = y2;
  if (m.MousePresent) {
    Driver().MouseSetRangeX(x1, x2);
    Driver().MouseSetRangeY(y1, y2);
  }
  if (was_drawn) ShowPointer();
}

void SetPointerShape(int16_t n) {
  MouseStateRecord& m = MouseState;
  if (!m.MousePresent) return;
  if (n == kBusyPointer) {
    m.BusyAnimation = true;
    m.BusyFrame = 0;
    m.CurrentShape = BusyFrameShape(0);
    m.ShapeNumber = kBusyPointer;
  } else {
    const int16_t s = Clamp(n, 0, 18);
    m.BusyAnimation = false;
    m.CurrentShape = StandardShape(s);
    m.ShapeNumber = s;
  }
  const bool was_drawn = m.PointerDrawn;
  if (was_drawn) HidePointer();
  GiveDriverShape(m.CurrentShape);
  m.NeedsRedraw = true;
  // The captured images still show the former shape; without this the next draw would reuse them.
  m.RebuildImages = true;
  if (was_drawn) ShowPointer();
}

void DefinePointerShape(const PointerShape& shape) {
  MouseStateRecord& m = MouseState;
  m.CurrentShape = shape;
  m.ShapeNumber = -1;
  m.BusyAnimation = false;
  const bool was_drawn = m.PointerDrawn;
  if (was_drawn) HidePointer();
  if (m.MousePresent) GiveDriverShape(m.CurrentShape);
  m.NeedsRedraw = true;
  m.RebuildImages = true;
  if (was_drawn) ShowPointer();
}

void SetPointerPosition(int16_t x, int16_t y) {
  MouseStateRecord& m = MouseState;
  m.MouseX = Clamp(x, m.LimitMinX, m.LimitMaxX);
  m.MouseY = Clamp(y, m.LimitMinY, m.LimitMaxY);
  // With a mouse in self-drawn mode, PollMouse then replaces the clamped position with the one the
  // driver reports.
  if (m.MousePresent) Driver().MouseSetPosition(x, y);
  if (m.SelfDrawnPointer) PollMouse();
}

void SetPointerPage(int16_t page) {
  if (MouseState.MousePresent) Driver().MouseSetPage(page);
}

void ShowPointer() {
  MouseStateRecord& m = MouseState;
  // The level never passes 0, so surplus shows do not pile up, while two hides from 0 leave it at
  // -2 and need two shows.
  if (m.ShowLevel < 0) {
    ++m.ShowLevel;
  } else {
    m.ShowLevel = 0;
  }
  if (!m.SelfDrawnPointer && m.MousePresent) {
    Driver().MouseShowDriverPointer();
  } else if (m.SelfDrawnPointer && m.ShowLevel >= 0 && m.MousePresent) {
    int16_t buttons = 0;
    Driver().MouseRead(m.MouseX, m.MouseY, buttons);
    DrawPointer();
  }
  if (m.ShowLevel == 0) m.PointerDrawn = true;
}

void HidePointer() {
  MouseStateRecord& m = MouseState;
  if (!m.SelfDrawnPointer && m.MousePresent) {
    Driver().MouseHideDriverPointer();
  } else if (m.ShowLevel >= 0 && !m.PointerAway && HaveSaveUnder()) {
    // Reached only when the level was still 0, so a second hide does not paste an outdated
    // background.
    PutSaveUnderBack();
  }
  m.PointerAway = false;
  if (m.ShowLevel > -32767) --m.ShowLevel;
  m.PointerDrawn = false;
}

void PollMouse() {
  MouseStateRecord& m = MouseState;
  if (m.MousePresent) {
    if (m.BusyAnimation) AdvanceBusyPointer();
    Driver().MouseRead(m.MouseX, m.MouseY, m.MouseButtons);
  }
  // Crossing the screen edge in either direction forces a redraw; while the mouse stays beside the
  // screen, its movements do not.
  const bool away_changed = m.MousePresent && Driver().MouseBesideScreen() != m.PointerAway;
  if (m.SelfDrawnPointer && m.PointerDrawn &&
      (away_changed || (!m.PointerAway &&
                        (m.MouseX != m.LastMouseX || m.MouseY != m.LastMouseY || m.NeedsRedraw)))) {
    ShowPointer();
    m.NeedsRedraw = false;
  }
}

void PointerShutdown() {
  // Hiding needs SaveUnder, so it must come before the release.
  if (MouseState.PointerDrawn) HidePointer();
  ReleaseImages();
}

}  // namespace pointer
