/*
 * Draws into one shared record, Surface, that holds the pixels, palette, viewport, colours, text
 * inventory and list of changed rectangles. Drawing calls take viewport coordinates, add the
 * viewport's origin, drop what falls outside, store palette indices and then mark the area they
 * reached as changed. The display side collects those areas with TakeDirty and reads the pixels
 * and palette by reference. OutTextXY also logs its text with the box it reached, and Bar and
 * FillPoly remove logged texts they cover. Nothing here locks, so drawing and presenting must not
 * run at the same time.
 */
#include "surface/graphics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace surface {
namespace {

// Eight bytes a character, found at code * 8: code 65 starts at byte 520.
const uint8_t kBuiltinFont[256 * 8] = {
#include "font_builtin.inc"
};

// Components run from 0 to 63. Entries 0 to 15 are fixed colours, 16 to 31 greys, 32 to 247 the
// colour cube, 248 to 254 black and 255 white.
std::array<Rgb, 256> DefaultPalette() {
  std::array<Rgb, 256> p{};
  static const uint8_t ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                     {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                     {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                     {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {ega[i][0], ega[i][1], ega[i][2]};
  for (int i = 0; i < 16; ++i) {  // a grey ramp
    // The integer division still hits both ends: 0 gives 0, 7 gives 29 and 15 gives 63.
    const auto v = static_cast<uint8_t>(i * 63 / 15);
    p[16 + i] = {v, v, v};
  }
  for (int i = 0; i < 216; ++i) {  // a 6 x 6 x 6 colour cube
    // i is read as a three-digit number in base 6, red first; the digits 0 to 5 become 0, 12, 25,
    // 37, 50 and 63. For i = 100 the digits are 2, 4, 4, so entry 132 is {25, 50, 50}.
    const auto r = static_cast<uint8_t>((i / 36) * 63 / 5);
    const auto g = static_cast<uint8_t>(((i / 6) % 6) * 63 / 5);
    const auto b = static_cast<uint8_t>((i % 6) * 63 / 5);
    p[32 + i] = {r, g, b};
  }
  for (int i = 248; i < 255; ++i) p[i] = {0, 0, 0};
  p[255] = {63, 63, 63};  // the maximum colour, in which the mouse pointer is drawn: white
  return p;
}

// The member defaults are the start state that ResetSurface restores, so a new field needs a
// default that suits it.
struct SurfaceRecord {
  std::array<uint8_t, kWidth * kHeight> pixels{};
  std::array<Rgb, 256> palette = DefaultPalette();
  ViewPort view;
  int colour = kMaxColour;
  int fill_colour = kMaxColour;
  HorizJustify hjust = HorizJustify::Left;
  VertJustify vjust = VertJustify::Top;
  bool graphics = false;
  bool driver_registered = false;
  const uint8_t* upper_glyphs = nullptr;
  std::vector<DrawnText> texts;
  RectList dirty{{0, 0, kWidth, kHeight}, true};  // nothing has been shown yet
};

// Its initialisation may run code, so static initialisers in other source files must not draw:
// they may run first.
SurfaceRecord Surface;

void TouchAll() {
  Surface.dirty.AddWhole();
}

// Marks a screen rectangle (corners included) as changed.
void TouchRect(int x1, int y1, int x2, int y2) {
  Surface.dirty.Add(Rect::Corners(x1, y1, x2, y2));
}

// A pixel in viewport coordinates, clipped as the viewport says. True when it was set.
inline bool Plot(int x, int y, int colour) {
  const ViewPort& v = Surface.view;
  const int sx = v.x1 + x;
  const int sy = v.y1 + y;
  // x and y are relative to the viewport, so below 0 means left of or above it. Without clipping,
  // drawing may leave the viewport, and the next test alone keeps the index inside the array.
  if (v.clip && (sx > v.x2 || sy > v.y2 || x < 0 || y < 0)) return false;
  if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) return false;
  Surface.pixels[static_cast<size_t>(sy * kWidth + sx)] = static_cast<uint8_t>(colour);
  return true;
}

// Drops the inventory texts whose pixels all lie inside the screen rectangle.
void CoverTexts(int x1, int y1, int x2, int y2) {
  auto& t = Surface.texts;
  // A text covered in part stays listed, even if two bars hide one half each.
  t.erase(std::remove_if(t.begin(), t.end(),
                         [&](const DrawnText& d) {
                           return d.reached_x1 >= x1 && d.reached_y1 >= y1 && d.reached_x2 <= x2 &&
                                  d.reached_y2 <= y2;
                         }),
          t.end());
}

// The part of a viewport rectangle that drawing reaches, in screen coordinates.
bool ReachedRect(int x1, int y1, int x2, int y2, int& sx1, int& sy1, int& sx2, int& sy2) {
  // The corners may come in any order, and the outputs describe a usable rectangle only when the
  // result is true. With a clipping viewport from 100,100 to 199,199, the rectangle -10,20 to
  // 50,250 becomes 100,120 to 150,199.
  const ViewPort& v = Surface.view;
  sx1 = v.x1 + std::min(x1, x2);
  sx2 = v.x1 + std::max(x1, x2);
  sy1 = v.y1 + std::min(y1, y2);
  sy2 = v.y1 + std::max(y1, y2);
  int lx1 = 0, ly1 = 0, lx2 = kMaxX, ly2 = kMaxY;
  if (v.clip) {
    lx1 = std::max(lx1, v.x1);
    ly1 = std::max(ly1, v.y1);
    lx2 = std::min(lx2, v.x2);
    ly2 = std::min(ly2, v.y2);
  }
  sx1 = std::max(sx1, lx1);
  sy1 = std::max(sy1, ly1);
  sx2 = std::min(sx2, lx2);
  sy2 = std::min(sy2, ly2);
  return sx1 <= sx2 && sy1 <= sy2;
}

// Marks the part of a viewport rectangle that drawing reaches as changed.
void TouchView(int x1, int y1, int x2, int y2) {
  int sx1, sy1, sx2, sy2;
  if (ReachedRect(x1, y1, x2, y2, sx1, sy1, sx2, sy2)) TouchRect(sx1, sy1, sx2, sy2);
}

// Bresenham's line for all directions, both ends included. It marks nothing as changed, which is
// left to the callers. From 0,0 to 3,1 it starts with dx 3, dy -1 and err 2, and sets 0,0, then
// 1,0, then 2,1, then 3,1.
void LineIn(int x1, int y1, int x2, int y2, int colour) {
  int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Plot(x1, y1, colour);
    // Tested after plotting, so a line of no length still sets one pixel.
    if (x1 == x2 && y1 == y2) break;
    // Taken once for both tests, before err changes: both may pass, which makes a diagonal step.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

}  // namespace

int RegisterDriver(const std::string& name) {
  // The 256-colour driver is built in; the name is only passed through.
  Surface.driver_registered = !name.empty();
  return Surface.driver_registered ? 0 : -4;
}

int InitGraph(int mode) {
  // A refused mode leaves the surface as it was.
  if (mode != kDriverMode) return -10;
  SetGraphMode(mode);
  return 0;
}

std::string GraphErrorMsg(int code) {
  switch (code) {
    case 0:
      return "No error";
    case -1:
      return "(BGI) graphics not installed";
    case -2:
      return "Graphics hardware not detected";
    case -3:
      return "Device driver file not found";
    case -4:
      return "Invalid device driver file";
    case -10:
      return "Invalid graphics mode for selected driver";
    default:
      return "Graphics error #" + std::to_string(code);
  }
}

// The mode number has no effect here. The installed upper glyph table survives the reset.
void SetGraphMode(int /*mode*/) {
  Surface.graphics = true;
  Surface.pixels.fill(0);
  Surface.palette = DefaultPalette();
  Surface.view = ViewPort{};
  Surface.colour = kMaxColour;
  Surface.fill_colour = kMaxColour;
  Surface.hjust = HorizJustify::Left;
  Surface.vjust = VertJustify::Top;
  Surface.texts.clear();
  TouchAll();
}

// Pixels, palette and texts are kept; the flag changes and the whole screen is marked for
// presenting again.
void RestoreCrtMode() {
  Surface.graphics = false;
  TouchAll();
}

bool InGraphicsMode() {
  return Surface.graphics;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  Surface.view = ViewPort{x1, y1, x2, y2, clip};
}

ViewPort GetViewSettings() {
  return Surface.view;
}

// Unlike SetGraphMode, this keeps the palette, the colours and the text justification.
void ClearDevice() {
  Surface.pixels.fill(0);
  Surface.view = ViewPort{};
  Surface.texts.clear();
  TouchAll();
}

void SetColor(int colour) {
  Surface.colour = colour & 0xFF;
}
int GetColor() {
  return Surface.colour;
}
void SetFillStyleSolid(int colour) {
  Surface.fill_colour = colour & 0xFF;
}
int GetFillColour() {
  return Surface.fill_colour;
}

void Bar(int x1, int y1, int x2, int y2) {
  int sx1, sy1, sx2, sy2;
  // Clipping the rectangle first lets the rows be filled directly, without a test for each pixel.
  if (!ReachedRect(x1, y1, x2, y2, sx1, sy1, sx2, sy2)) return;
  const auto c = static_cast<uint8_t>(Surface.fill_colour);
  for (int y = sy1; y <= sy2; ++y) {
    std::fill_n(Surface.pixels.begin() + y * kWidth + sx1, sx2 - sx1 + 1, c);
  }
  // Both boxes are clipped screen coordinates, so a text cut off by the viewport counts as covered
  // once its visible pixels are.
  CoverTexts(sx1, sy1, sx2, sy2);
  TouchRect(sx1, sy1, sx2, sy2);
}

void Rectangle(int x1, int y1, int x2, int y2) {
  LineIn(x1, y1, x2, y1, Surface.colour);
  LineIn(x2, y1, x2, y2, Surface.colour);
  LineIn(x2, y2, x1, y2, Surface.colour);
  LineIn(x1, y2, x1, y1, Surface.colour);
  TouchView(x1, y1, x2, y2);
}

void Line(int x1, int y1, int x2, int y2) {
  LineIn(x1, y1, x2, y2, Surface.colour);
  TouchView(x1, y1, x2, y2);
}

// Midpoint circle: one eighth is walked and mirrored into the other seven. Radius 3 walks 3,0,
// then 3,1, then 2,2. Radius 0 sets the centre pixel.
void Circle(int cx, int cy, int radius) {
  if (radius < 0) return;
  int x = radius, y = 0, err = 1 - radius;
  while (x >= y) {
    const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
    for (const auto& p : pts) Plot(cx + p[0], cy + p[1], Surface.colour);
    ++y;
    if (err < 0) {
      err += 2 * y + 1;
    } else {
      --x;
      err += 2 * (y - x) + 1;
    }
  }
  TouchView(cx - radius, cy - radius, cx + radius, cy + radius);
}

void FillPoly(const std::vector<Point>& corners) {
  if (corners.empty()) return;
  const size_t n = corners.size();
  int xmin = corners[0].x, xmax = corners[0].x, ymin = corners[0].y, ymax = corners[0].y;
  for (const auto& p : corners) {
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  // Interior: scan lines through pixel centres, even-odd rule; spans include their ends.
  std::vector<double> xs;
  for (int y = ymin; y <= ymax; ++y) {
    xs.clear();
    for (size_t i = 0; i < n; ++i) {
      const Point& a = corners[i];
      const Point& b = corners[(i + 1) % n];
      if (a.y == b.y) continue;
      const Point& lo = a.y < b.y ? a : b;
      const Point& hi = a.y < b.y ? b : a;
      // The lower end of an edge is left out, so a corner shared by two edges that continue
      // downwards counts once and the crossings stay paired. The bottom row thus gets no span; the
      // outline draws it.
      if (y < lo.y || y >= hi.y) continue;
      // The edge from 0,0 to 10,4 crosses row 1 at 2.5, which is rounded to pixel 3 below.
      xs.push_back(lo.x + static_cast<double>(y - lo.y) * (hi.x - lo.x) / (hi.y - lo.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const int xa = static_cast<int>(xs[i] + 0.5);
      const int xb = static_cast<int>(xs[i + 1] + 0.5);
      for (int x = xa; x <= xb; ++x) Plot(x, y, Surface.fill_colour);
    }
  }
  // Outline in the drawing colour.
  for (size_t i = 0; i < n; ++i) {
    // The modulo closes the polygon. Drawn after the fill, the outline stays on top where both
    // meet.
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % n];
    LineIn(a.x, a.y, b.x, b.y, Surface.colour);
  }
  // Texts under the polygon: covered when all four corners of the text lie inside it.
  auto inside = [&](double px, double py) {
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = corners[i].x, yi = corners[i].y, xj = corners[j].x, yj = corners[j].y;
      // Even-odd test, like the fill. The first condition fails for horizontal edges, so the
      // division never meets yj equal to yi.
      if (((yi > py) != (yj > py)) && (px < (xj - xi) * (py - yi) / (yj - yi) + xi)) in = !in;
    }
    return in;
  };
  const ViewPort& v = Surface.view;
  auto& t = Surface.texts;
  t.erase(std::remove_if(t.begin(), t.end(),
                         [&](const DrawnText& d) {
                           // The corners are in viewport coordinates, the reached box in screen
                           // coordinates.
                           const double x1 = d.reached_x1 - v.x1, y1 = d.reached_y1 - v.y1;
                           const double x2 = d.reached_x2 - v.x1, y2 = d.reached_y2 - v.y1;
                           return inside(x1, y1) && inside(x2, y1) && inside(x1, y2) &&
                                  inside(x2, y2);
                         }),
          t.end());
  TouchView(xmin, ymin, xmax, ymax);
}

void PutPixel(int x, int y, int colour) {
  Plot(x, y, colour);
  TouchView(x, y, x, y);
}

// Ignores the viewport's clipping. Off the screen it returns 0, which a pixel of colour 0 also
// gives.
int GetPixel(int x, int y) {
  const int sx = Surface.view.x1 + x;
  const int sy = Surface.view.y1 + y;
  if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) return 0;
  return Surface.pixels[static_cast<size_t>(sy * kWidth + sx)];
}

void SetTextJustify(HorizJustify h, VertJustify v) {
  Surface.hjust = h;
  Surface.vjust = v;
}
HorizJustify GetHorizJustify() {
  return Surface.hjust;
}
VertJustify GetVertJustify() {
  return Surface.vjust;
}

void OutTextXY(int x, int y, const std::string& text) {
  const int w = TextWidth(text);
  int x0 = x, y0 = y;
  switch (Surface.hjust) {
    case HorizJustify::Left:
      break;
    case HorizJustify::Centre:
      x0 = x - w / 2;
      break;
    case HorizJustify::Right:
      // The last column lands on x: three characters at x = 100 start at 77 and end at 100.
      x0 = x - w + 1;
      break;
  }
  switch (Surface.vjust) {
    case VertJustify::Top:
      break;
    case VertJustify::Centre:
      y0 = y - 4;
      break;
    case VertJustify::Bottom:
      y0 = y - 7;
      break;
  }
  DrawnText drawn{Surface.view.x1 + x0, Surface.view.y1 + y0, Surface.colour, text};
  // Starts inside out, so the first pixel set defines the box; rx2 still at -1 means that none was
  // set.
  int rx1 = kWidth, ry1 = kHeight, rx2 = -1, ry2 = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = Glyph(static_cast<uint8_t>(text[i]));
    // A character without a glyph still takes its 8 columns, as cx comes from the index.
    if (!glyph) continue;
    const int cx = x0 + static_cast<int>(i) * 8;
    for (int row = 0; row < 8; ++row) {
      const uint8_t bits = glyph[row];
      if (!bits) continue;
      for (int col = 0; col < 8; ++col) {
        // Clear bits are skipped, so the background shows through the text.
        if ((bits & (0x80 >> col)) && Plot(cx + col, y0 + row, Surface.colour)) {
          const int sx = Surface.view.x1 + cx + col, sy = Surface.view.y1 + y0 + row;
          rx1 = std::min(rx1, sx);
          ry1 = std::min(ry1, sy);
          rx2 = std::max(rx2, sx);
          ry2 = std::max(ry2, sy);
        }
      }
    }
  }
  if (rx2 >= 0) {
    TouchRect(rx1, ry1, rx2, ry2);
  } else {  // nothing set: the whole text counts
    // No pixel changed, so nothing is marked, yet the text is still logged; a string of blanks
    // ends here.
    rx1 = drawn.x;
    ry1 = drawn.y;
    rx2 = drawn.x + w - 1;
    ry2 = drawn.y + 7;
  }
  drawn.reached_x1 = rx1;
  drawn.reached_y1 = ry1;
  drawn.reached_x2 = rx2;
  drawn.reached_y2 = ry2;
  Surface.texts.push_back(drawn);
}

void SetRGBPalette(int index, int r, int g, int b) {
  if (index < 0 || index > 255) return;
  // Masked, not limited: 64 becomes 0.
  const Rgb c{static_cast<uint8_t>(r & 63), static_cast<uint8_t>(g & 63),
              static_cast<uint8_t>(b & 63)};
  Rgb& entry = Surface.palette[static_cast<size_t>(index)];
  if (entry.r == c.r && entry.g == c.g && entry.b == c.b) return;  // every screen sets its own
  entry = c;
  TouchAll();  // any pixel may show the entry
}

Rgb GetRGBPalette(int index) {
  return Surface.palette[static_cast<size_t>(index & 0xFF)];
}

// The header plus one byte a pixel, corners included: 0,0 to 9,9 needs 104 bytes.
unsigned ImageSize(int x1, int y1, int x2, int y2) {
  const unsigned w = static_cast<unsigned>(std::abs(x2 - x1) + 1);
  const unsigned h = static_cast<unsigned>(std::abs(y2 - y1) + 1);
  return 4 + w * h;
}

// The buffer must hold ImageSize bytes for the same corners. Pixels off the screen are stored as
// 0.
void GetImage(int x1, int y1, int x2, int y2, uint8_t* buffer) {
  const int lx = std::min(x1, x2), ty = std::min(y1, y2);
  const int w = std::abs(x2 - x1) + 1, h = std::abs(y2 - y1) + 1;
  buffer[0] = static_cast<uint8_t>((w - 1) & 0xFF);
  buffer[1] = static_cast<uint8_t>(((w - 1) >> 8) & 0xFF);
  buffer[2] = static_cast<uint8_t>((h - 1) & 0xFF);
  buffer[3] = static_cast<uint8_t>(((h - 1) >> 8) & 0xFF);
  uint8_t* out = buffer + 4;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) *out++ = static_cast<uint8_t>(GetPixel(lx + x, ty + y));
  }
}

// Uses the viewport's origin but not its clipping, and leaves the text inventory alone.
void PutImage(int x, int y, const uint8_t* buffer, PutMode mode) {
  const int w = (buffer[0] | (buffer[1] << 8)) + 1;
  const int h = (buffer[2] | (buffer[3] << 8)) + 1;
  const uint8_t* in = buffer + 4;
  for (int row = 0; row < h; ++row) {
    for (int col = 0; col < w; ++col) {
      // Read before the bounds test, so skipped pixels still advance the input and the rows stay
      // aligned.
      const uint8_t p = *in++;
      const int sx = Surface.view.x1 + x + col;
      const int sy = Surface.view.y1 + y + row;
      if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight) continue;
      uint8_t& d = Surface.pixels[static_cast<size_t>(sy * kWidth + sx)];
      switch (mode) {
        case PutMode::Copy:
          d = p;
          break;
        case PutMode::And:
          // And and Or combine palette indices, not colours: a mask byte of 0xFF keeps the pixel
          // and 0 clears it, ready for an Or.
          d = static_cast<uint8_t>(d & p);
          break;
        case PutMode::Or:
          d = static_cast<uint8_t>(d | p);
          break;
      }
    }
  }
  const int sx = Surface.view.x1 + x, sy = Surface.view.y1 + y;
  TouchRect(sx, sy, sx + w - 1, sy + h - 1);
}

// Affects later text; pixels already drawn stay, so nothing is marked as changed.
void SetUpperGlyphTable(const uint8_t* table) {
  Surface.upper_glyphs = table;
}
const uint8_t* UpperGlyphTable() {
  return Surface.upper_glyphs;
}

const uint8_t* Glyph(uint8_t code) {
  if (code < 128) return &kBuiltinFont[code * 8];
  return Surface.upper_glyphs ? &Surface.upper_glyphs[(code - 128) * 8] : nullptr;
}

// A reference to the live pixels: later drawing shows through it, and it stays valid across
// ResetSurface, which assigns in place.
const std::array<uint8_t, kWidth * kHeight>& Framebuffer() {
  return Surface.pixels;
}
const std::array<Rgb, 256>& Palette() {
  return Surface.palette;
}
// Changes are handed over once, so a caller that drops the result loses them.
RectList TakeDirty() {
  RectList taken{Surface.dirty.Area()};
  std::swap(taken, Surface.dirty);
  return taken;
}

// Also forgets the upper glyph table and the driver registration, and marks the whole screen as
// changed.
void ResetSurface() {
  Surface = SurfaceRecord{};
}

const std::vector<DrawnText>& TextInventory() {
  return Surface.texts;
}

std::string InventoryQuoted(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) {
    // Unsigned, so that a byte such as 0xE9 is written as \xE9 and not treated as negative.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += ch;
    }
  }
  return out + '"';
}

// One line a text in drawing order, since removals keep the order: x, y, colour and the quoted
// text, as in 10 20 15 "HI".
std::string TextInventoryDump() {
  std::ostringstream out;
  for (const auto& t : Surface.texts) {
    out << t.x << ' ' << t.y << ' ' << t.colour << ' ' << InventoryQuoted(t.text) << '\n';
  }
  return out.str();
}

}  // namespace surface
