// The graphics surface: a 640 x 480 framebuffer of palette indices with a 256-entry palette,
// and the drawing operations the screens use. It knows nothing about windows: the display back
// end reads Framebuffer() and Palette() when it presents a frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "surface/rect_list.h"

namespace surface {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMaxX = kWidth - 1;
constexpr int kMaxY = kHeight - 1;
constexpr int kMaxColour = 255;

// The 256-colour driver's mode 2: 640 x 480.
constexpr int kDriverMode = 2;

enum class HorizJustify { Left = 0, Centre = 1, Right = 2 };
enum class VertJustify { Bottom = 0, Centre = 1, Top = 2 };
enum class PutMode { Copy, And, Or };

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;  // 0 to 63 each
};

struct ViewPort {
  int x1 = 0, y1 = 0, x2 = kMaxX, y2 = kMaxY;
  bool clip = true;
};

struct Point {
  int x = 0, y = 0;
};

// One text drawn on the screen, for the text inventory.
struct DrawnText {
  int x = 0, y = 0;  // top-left pixel of the drawn text, screen coordinates
  int colour = 0;
  std::string text;
  // The box of the pixels it set, in screen coordinates: smaller than the text where the
  // viewport clipped it. A text that set no pixel has the box of the whole text.
  int reached_x1 = 0, reached_y1 = 0, reached_x2 = -1, reached_y2 = -1;
};

// Library start-up: registering the driver by name and initialising it. Returns the result
// code (0 for success); GraphErrorMsg gives the message for a code.
int RegisterDriver(const std::string& name);
int InitGraph(int mode);
std::string GraphErrorMsg(int code);

void SetGraphMode(int mode);  // graphics screen cleared, viewport the whole screen
void RestoreCrtMode();        // back to the text mode in force before graphics
bool InGraphicsMode();

inline int GetMaxX() {
  return kMaxX;
}
inline int GetMaxY() {
  return kMaxY;
}
inline int GetMaxColor() {
  return kMaxColour;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
ViewPort GetViewSettings();
void ClearDevice();  // whole screen to colour 0, viewport reset

void SetColor(int colour);
int GetColor();
void SetFillStyleSolid(int colour);
int GetFillColour();

void Bar(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
void Circle(int cx, int cy, int radius);
void FillPoly(const std::vector<Point>& corners);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);  // viewport coordinates, like PutPixel

void SetTextJustify(HorizJustify h, VertJustify v);
HorizJustify GetHorizJustify();
VertJustify GetVertJustify();
void OutTextXY(int x, int y, const std::string& text);
inline int TextWidth(const std::string& text) {
  return 8 * static_cast<int>(text.size());
}
inline int TextHeight() {
  return 8;
}

void SetRGBPalette(int index, int r, int g, int b);
Rgb GetRGBPalette(int index);

// Images: a 4-byte header (width - 1, height - 1 as little-endian words) and then the pixels,
// row by row.
unsigned ImageSize(int x1, int y1, int x2, int y2);
void GetImage(int x1, int y1, int x2, int y2, uint8_t* buffer);
void PutImage(int x, int y, const uint8_t* buffer, PutMode mode);

// The glyph table for character codes 128 to 255 (1024 bytes, 8 a character, top row first,
// bit 7 leftmost). Null: those codes draw nothing. The table is not copied: it must live for as
// long as it is installed.
void SetUpperGlyphTable(const uint8_t* table);
const uint8_t* UpperGlyphTable();

// The 8 bytes of a character's glyph as text output draws it (null: drawn blank). For drawing
// the same font on surfaces of one's own.
const uint8_t* Glyph(uint8_t code);

// For the display back ends and tests.
const std::array<uint8_t, kWidth * kHeight>& Framebuffer();
const std::array<Rgb, 256>& Palette();
void ResetSurface();  // back to the start state: text mode, default palette, empty screen

// What changed on the screen since the display back end last looked: the rectangles that
// drawing reached, or the whole screen (after a palette change, a mode change, a clear, or more
// rectangles than are worth keeping apart). A window presents only these. Hands over what changed
// since the last call and starts a new record.
RectList TakeDirty();

// Text inventory: every text drawn since the screen was last cleared that no filled bar or
// polygon has covered since.
const std::vector<DrawnText>& TextInventory();
std::string TextInventoryDump();
// A text as the inventory writes it: in double quotes, with " and \ escaped by a backslash and
// the codes outside 32 to 126 as \xHH.
std::string InventoryQuoted(const std::string& text);

}  // namespace surface
