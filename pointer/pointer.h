// The mouse pointer: the program's only link to the mouse driver. It keeps the last position
// and buttons the driver reported, converts between driver coordinates and screen columns, rows
// or pixels for every PC video mode, and draws the pointer itself on the graphics screen with a
// save-under image while the driver's own pointer stays hidden.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pointer {

struct PointerShape {
  std::array<uint16_t, 16> ScreenMask{};  // bit 15 the leftmost pixel
  std::array<uint16_t, 16> CursorMask{};
  int16_t HotSpotX = 0;
  int16_t HotSpotY = 0;
};

constexpr int16_t kBusyPointer = 32767;

struct MouseStateRecord {
  bool MousePresent = false;
  bool SelfDrawnPointer = false;
  int16_t ShowLevel = -1;
  bool PointerDrawn = false;
  bool PointerAway = false;  // shown, but taken off the screen while the mouse is beside it
  bool NeedsRedraw = true;
  bool RebuildImages = false;
  bool PixelCoordinates = false;
  bool CellScaling = false;
  int16_t CellWidth = 8, CellHeight = 8;
  int16_t ScreenColumns = 80, ScreenRows = 25;
  int16_t LimitMinX = 0, LimitMinY = 0, LimitMaxX = 639, LimitMaxY = 199;
  int16_t MouseX = 0, MouseY = 0;
  int16_t MouseButtons = 0;
  int16_t LastMouseX = 0, LastMouseY = 0;
  int16_t PointerLeft = 0, PointerTop = 0, PointerRight = 0, PointerBottom = 0;
  int16_t LastDrawnLeft = 0, LastDrawnTop = 0;
  int16_t PointerColour = -1;
  int16_t ShapeNumber = 0;
  bool BusyAnimation = false;
  int16_t BusyFrame = 0;
  uint16_t LastBusyTick = 0;
  PointerShape CurrentShape;
  std::vector<uint8_t> SaveUnder, ScreenMaskImage, CursorMaskImage;
  uint16_t ImageBytes = 0;
  // The video mode the screen metrics were last computed for; the conversions follow it.
  uint8_t VideoMode = 3;
  bool ShutdownRegistered = false;  // PointerShutdown is registered to run at program end
};

// The module's one record. Other modules read MouseX, MouseY, MouseButtons and PointerDrawn.
extern MouseStateRecord MouseState;

void PointerModuleStart();
void ResetMouse();
void PreparePointer();
int16_t XToColumn(int16_t x);
int16_t YToRow(int16_t y);
int16_t ColumnToX(int16_t c);
int16_t RowToY(int16_t r);
void SetPointerLimits(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void SetPointerShape(int16_t n);
void DefinePointerShape(const PointerShape& shape);
void SetPointerPosition(int16_t x, int16_t y);
void SetPointerPage(int16_t page);
void ShowPointer();
void HidePointer();
void PollMouse();
void PointerShutdown();

// The standard shapes 0 to 18 and the eight busy frames.
const PointerShape& StandardShape(int n);
const PointerShape& BusyFrameShape(int n);

}  // namespace pointer
