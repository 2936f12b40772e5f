/*
 * Draws through the surface functions into a 640 by 480 frame of palette indices and checks the
 * result by reading pixels back, not by watching calls. Besides the frame, the tests look at the
 * inventory of texts still visible, the rectangles marked for redrawing and a PNG written from the
 * screen. All of this is state shared by the whole program, so the fixture resets it before each
 * test, and table-driven tests reset it again between cases. Marks are handed over once: TakeDirty
 * empties the list, so a test calls it before the drawing it wants to measure. The last test needs
 * no drawing and compares two glyph files.
 */
#include "surface/graphics.h"
#include "backends/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

class Graphics : public ::testing::Test {
 protected:
  void SetUp() override {
    surface::ResetSurface();
    surface::SetGraphMode(surface::kDriverMode);
  }
  // The frame is stored row by row, so (5, 5) is at 5 * 640 + 5 = 3205. The value is a palette
  // index, not a colour, and the coordinates must be on the screen.
  static int Px(int x, int y) { return surface::Framebuffer()[static_cast<size_t>(y * 640 + x)]; }
  // The bounding box of pixels of one colour.
  static void Extent(int colour, int& x1, int& y1, int& x2, int& y2) {
    // These starting values survive if the colour is nowhere on the screen, giving a box no case
    // expects, so a call that draws nothing fails.
    x1 = y1 = 100000;
    x2 = y2 = -1;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (Px(x, y) != colour) continue;
        x1 = std::min(x1, x);
        y1 = std::min(y1, y);
        x2 = std::max(x2, x);
        y2 = std::max(y2, y);
      }
    }
  }
  static int Count(int colour) {
    int n = 0;
    for (uint8_t p : surface::Framebuffer()) n += p == colour;
    return n;
  }
};

// The corners are screen coordinates, both included. The count adds what a box cannot show: holes
// inside it, or pixels set where only an outline belongs.
struct ExtentCase {
  const char* name;
  std::function<void()> draw;
  int colour, x1, y1, x2, y2, count;  // count -1: not checked
};

TEST_F(Graphics, PrimitivesReachExactlyTheirPixels) {
  const ExtentCase cases[] = {
      {"bar includes both corners",
       [] {
         // Both corners count: 10 to 30 is 21 columns and 20 to 25 is 6 rows, 126 pixels.
         surface::SetFillStyleSolid(4);
         surface::Bar(10, 20, 30, 25);
       },
       4, 10, 20, 30, 25, 21 * 6},
      {"bar with swapped corners",
       [] {
         surface::SetFillStyleSolid(4);
         surface::Bar(30, 25, 10, 20);
       },
       4, 10, 20, 30, 25, 21 * 6},
      {"rectangle is a one-pixel outline",
       [] {
         // 5 columns by 4 rows: two sides of 5 and two of 2 between them make 14, each corner
         // being counted once.
         surface::SetColor(14);
         surface::Rectangle(100, 100, 104, 103);
       },
       14, 100, 100, 104, 103, 14},
      {"line includes its end points",
       [] {
         // The line is longer in x, so it sets one pixel in each of the 11 columns from 5 to 15.
         surface::SetColor(2);
         surface::Line(5, 5, 15, 9);
       },
       2, 5, 5, 15, 9, 11},
      {"circle of radius 5",
       [] {
         surface::SetColor(9);
         surface::Circle(50, 50, 5);
       },
       9, 45, 45, 55, 55, -1},
      {"viewport offsets coordinates",
       [] {
         surface::SetViewPort(200, 100, 300, 200, true);
         surface::SetFillStyleSolid(3);
         surface::Bar(0, 0, 10, 10);
       },
       3, 200, 100, 210, 110, 121},
      {"clipping cuts at the viewport",
       [] {
         surface::SetViewPort(200, 100, 300, 200, true);
         surface::SetFillStyleSolid(3);
         surface::Bar(-50, -50, 500, 500);
       },
       3, 200, 100, 300, 200, 101 * 101},
      {"without clipping drawing reaches the whole screen",
       [] {
         // The viewport still moves the origin when clipping is off: -50 becomes 150 in x and 50
         // in y, and the far corner (150, 10) becomes (350, 110).
         surface::SetViewPort(200, 100, 300, 200, false);
         surface::SetFillStyleSolid(3);
         surface::Bar(-50, -50, 150, 10);
       },
       3, 150, 50, 350, 110, 201 * 61},
      {"pixel outside a clipped viewport is dropped",
       [] {
         surface::SetViewPort(10, 10, 20, 20, true);
         // x 11 lands on screen column 21, one past the viewport's last column 20; the next pixel
         // lands inside at (13, 14).
         surface::PutPixel(11, 0, 6);
         surface::PutPixel(3, 4, 6);
       },
       6, 13, 14, 13, 14, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pixels, colours and the viewport outlast a case, so each one starts from a fresh screen.
    SetUp();
    c.draw();
    int x1, y1, x2, y2;
    Extent(c.colour, x1, y1, x2, y2);
    EXPECT_EQ(x1, c.x1);
    EXPECT_EQ(y1, c.y1);
    EXPECT_EQ(x2, c.x2);
    EXPECT_EQ(y2, c.y2);
    if (c.count >= 0) {
      EXPECT_EQ(Count(c.colour), c.count);
    }
  }
}

TEST_F(Graphics, FilledPolygonHasFillInsideAndOutlineAround) {
  surface::SetColor(5);
  surface::SetFillStyleSolid(14);
  surface::FillPoly({{0, 479}, {70, 479}, {0, 409}});
  EXPECT_EQ(Px(0, 479), 5);  // corners and sides in the outline colour
  EXPECT_EQ(Px(70, 479), 5);
  EXPECT_EQ(Px(0, 409), 5);
  // The slanted side runs from (0, 409) to (70, 479), where x equals y - 409; at y 444 that gives
  // x 35, its middle.
  EXPECT_EQ(Px(35, 444), 5);
  EXPECT_EQ(Px(10, 470), 14);  // inside
  EXPECT_EQ(Px(60, 420), 0);   // outside stays background
  EXPECT_EQ(Px(71, 479), 0);
  int x1, y1, x2, y2;
  Extent(14, x1, y1, x2, y2);
  // The left and bottom sides belong to the outline, so the fill may not reach column 0 or row
  // 479.
  EXPECT_GE(x1, 1);
  EXPECT_LE(y2, 478);
}

TEST_F(Graphics, TextJustificationPlacesTheTextBox) {
  struct Case {
    surface::HorizJustify h;
    surface::VertJustify v;
    int left, top;  // of the text "AB" drawn at (100, 50)
  } cases[] = {
      {surface::HorizJustify::Left, surface::VertJustify::Top, 100, 50},
      {surface::HorizJustify::Centre, surface::VertJustify::Centre, 92, 46},
      {surface::HorizJustify::Right, surface::VertJustify::Bottom, 85, 43},
  };
  for (const auto& c : cases) {
    SetUp();
    surface::SetTextJustify(c.h, c.v);
    surface::SetColor(15);
    surface::OutTextXY(100, 50, "AB");
    ASSERT_EQ(surface::TextInventory().size(), 1u);
    EXPECT_EQ(surface::TextInventory()[0].x, c.left);
    EXPECT_EQ(surface::TextInventory()[0].y, c.top);
    int x1, y1, x2, y2;
    Extent(15, x1, y1, x2, y2);
    // Glyphs need not fill their cells, so the pixels are only required to stay within the 16 by 8
    // box.
    EXPECT_GE(x1, c.left);
    EXPECT_LE(x2, c.left + 15);
    EXPECT_GE(y1, c.top);
    EXPECT_LE(y2, c.top + 7);
  }
}

TEST_F(Graphics, TextIsDrawnWithoutBackground) {
  surface::SetFillStyleSolid(4);
  surface::Bar(0, 0, 40, 20);
  surface::SetColor(15);
  surface::OutTextXY(2, 2, "I");
  EXPECT_EQ(Count(0), 640 * 480 - 41 * 21);  // nothing outside the bar changed
  EXPECT_GT(Count(15), 0);
  // Every pixel of the bar is still either bar or text colour, so the text brought no background
  // of its own.
  EXPECT_EQ(Count(4) + Count(15), 41 * 21);
}

TEST_F(Graphics, UpperCodesComeFromTheLoadedTable) {
  // The table holds 8 bytes, one per row, for each of the codes 128 to 255. Code 200 starts at
  // (200 - 128) * 8 = 576, and the 3 added picks its fourth row.
  std::vector<uint8_t> table(1024, 0);
  table[(200 - 128) * 8 + 3] = 0x81;  // code 200: one row, leftmost and rightmost pixel
  surface::SetColor(7);
  surface::OutTextXY(0, 0, std::string(1, static_cast<char>(200)));
  EXPECT_EQ(Count(7), 0);  // no table installed: nothing drawn
  surface::SetUpperGlyphTable(table.data());
  surface::OutTextXY(0, 0, std::string(1, static_cast<char>(200)));
  EXPECT_EQ(Count(7), 2);
  EXPECT_EQ(Px(0, 3), 7);
  EXPECT_EQ(Px(7, 3), 7);
  // The table is a local of this test, so it is taken out before the vector goes away.
  surface::SetUpperGlyphTable(nullptr);
}

TEST_F(Graphics, PaletteChangeRecoloursDrawnPixels) {
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, 9, 9);
  // Drops the marks left by the bar, so that the next call reports the palette change alone.
  surface::TakeDirty();
  surface::SetRGBPalette(7, 55, 55, 55);
  EXPECT_TRUE(surface::TakeDirty().Whole());  // every pixel showing the entry is to be shown again
  EXPECT_EQ(Px(5, 5), 7);                     // the index stays; the colour shown for it changed
  EXPECT_EQ(surface::Palette()[7].r, 55);
  EXPECT_EQ(surface::Palette()[4].r, 42);  // the standard colours at start
  EXPECT_EQ(surface::Palette()[15].b, 63);
}

TEST_F(Graphics, ImagesRoundTripAndCombine) {
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) surface::PutPixel(100 + x, 100 + y, (x + y) & 0xFF);
  }
  const unsigned size = surface::ImageSize(100, 100, 115, 115);
  // A saved image is a 4-byte header followed by one byte per pixel, here 16 * 16.
  EXPECT_EQ(size, 4u + 256u);
  std::vector<uint8_t> saved(size);
  surface::GetImage(100, 100, 115, 115, saved.data());
  // The filled square is saved as a mask of 0x0F in every pixel, for the And and Or below.
  surface::SetFillStyleSolid(0x0F);
  surface::Bar(100, 100, 115, 115);
  std::vector<uint8_t> mask(size);
  surface::GetImage(100, 100, 115, 115, mask.data());

  surface::PutImage(100, 100, saved.data(), surface::PutMode::Copy);
  EXPECT_EQ(Px(103, 104), 7);
  surface::PutImage(100, 100, mask.data(), surface::PutMode::And);
  // The corner pixel was drawn as 15 + 15 = 30, which is 0x1E: And with 0x0F leaves 14, and Or
  // gives 31.
  EXPECT_EQ(Px(115, 115), 30 & 0x0F);
  // And has changed the screen, so the saved pixels are put back before Or is tried.
  surface::PutImage(100, 100, saved.data(), surface::PutMode::Copy);
  surface::PutImage(100, 100, mask.data(), surface::PutMode::Or);
  EXPECT_EQ(Px(115, 115), 30 | 0x0F);
}

TEST_F(Graphics, InventoryForgetsTextsCoveredByBarsAndPolygons) {
  surface::SetColor(15);
  surface::OutTextXY(10, 10, "one");
  surface::OutTextXY(200, 10, "two");
  surface::OutTextXY(10, 300, "three");
  surface::SetFillStyleSolid(1);
  surface::Bar(5, 5, 100, 30);                          // covers "one"
  // "two" takes up rows 10 to 17 and this bar ends at row 12.
  surface::Bar(0, 0, 639, 12);                          // only part of "two": it stays
  surface::FillPoly({{0, 250}, {400, 250}, {0, 400}});  // covers "three"
  ASSERT_EQ(surface::TextInventory().size(), 1u);
  EXPECT_EQ(surface::TextInventory()[0].text, "two");
  // A dump line gives x, y, colour and the quoted text.
  EXPECT_EQ(surface::TextInventoryDump(), "200 10 15 \"two\"\n");
  surface::SetGraphMode(surface::kDriverMode);
  EXPECT_TRUE(surface::TextInventory().empty());
}

// A value box is a clipping viewport: a value wider than the box sets only the pixels inside
// it, so the bar that redraws the box covers all of the text, and the text leaves the inventory.
// Without clipping the same text sets pixels beyond the bar and stays.
TEST_F(Graphics, InventoryForgetsAClippedTextOnceItsBoxIsRedrawn) {
  struct Case {
    const char* name;
    bool clip;
    size_t left;
  };
  for (const Case& c : {Case{"clipped", true, 0}, Case{"not clipped", false, 1}}) {
    // Setting the mode empties the inventory, so the first case's text cannot count in the second.
    surface::SetGraphMode(surface::kDriverMode);
    surface::SetViewPort(100, 100, 160, 115, c.clip);
    surface::SetColor(15);
    surface::OutTextXY(3, 5, "-32768 bursts");  // 104 pixels wide in a box of 61
    surface::SetFillStyleSolid(1);
    // In viewport coordinates this is the whole box, 61 by 16 pixels. Unclipped, the text runs on
    // to about column 206 of the screen, well past the bar's edge at 160.
    surface::Bar(0, 0, 60, 15);
    EXPECT_EQ(surface::TextInventory().size(), c.left) << c.name;
  }
}

// What a window redraws after a drawing call: the rectangles the call marked must hold every
// pixel it changed, and be no larger than the call's reach; a palette change, a clear and too
// many rectangles mean the whole screen.
TEST_F(Graphics, DrawingMarksWhatItChanged) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    // An empty string differs from null: it demands that nothing was marked, as for a palette
    // entry set to the value it already has.
    const char* want;  // "x1,y1-x2,y2 ..." or "whole"; null: only the changed pixels are checked
  };
  // The header holds width - 1 and height - 1 as words, low byte first, so 2 and 1 mean 3 by 2
  // pixels, followed by six pixel bytes.
  const uint8_t image[4 + 3 * 2] = {2, 0, 1, 0, 9, 9, 9, 9, 9, 9};
  const Case cases[] = {
      {"bar", [] { surface::Bar(30, 25, 10, 20); }, "10,20-30,25"},
      {"bar in a clipping viewport",
       [] {
         surface::SetViewPort(100, 100, 199, 149, true);
         // The bar would cover 90 to 600 by 90 to 120 on the screen; only the part inside the
         // viewport may be marked.
         surface::Bar(-10, -10, 500, 20);
       },
       "100,100-199,120"},
      {"bar past the screen's edge, viewport without clipping",
       [] {
         surface::SetViewPort(600, 0, 639, 479, false);
         surface::Bar(0, 0, 100, 10);
       },
       "600,0-639,10"},
      {"line", [] { surface::Line(50, 8, 5, 5); }, "5,5-50,8"},
      {"rectangle", [] { surface::Rectangle(7, 9, 70, 90); }, "7,9-70,90"},
      {"circle", [] { surface::Circle(100, 100, 10); }, "90,90-110,110"},
      {"pixel", [] { surface::PutPixel(3, 4, 9); }, "3,4-3,4"},
      {"polygon",
       [] {
         surface::FillPoly({{10, 10}, {40, 12}, {20, 30}});
       },
       "10,10-40,30"},
      {"image", [&] { surface::PutImage(200, 300, image, surface::PutMode::Copy); },
       "200,300-202,301"},
      {"text", [] { surface::OutTextXY(10, 10, "Hi"); }, nullptr},
      {"a bar inside a bar already marked",
       [] {
         surface::Bar(0, 0, 100, 100);
         surface::Bar(10, 10, 20, 20);
       },
       "0,0-100,100"},
      {"a bar round one already marked",
       [] {
         // The larger bar must take the place of the mark it encloses, leaving one rectangle and
         // not two.
         surface::Bar(10, 10, 20, 20);
         surface::Bar(0, 0, 100, 100);
       },
       "0,0-100,100"},
      {"two bars apart",
       [] {
         surface::Bar(0, 0, 1, 1);
         surface::Bar(5, 5, 6, 6);
       },
       "0,0-1,1 5,5-6,6"},
      {"more bars than are kept apart",
       [] {
         // The loop runs to kMaxRects inclusive, one bar more than the list holds. The bars are 2
         // pixels wide and 4 apart, so no two touch or enclose each other.
         for (int i = 0; i <= static_cast<int>(surface::RectList::kMaxRects); ++i) {
           surface::Bar(i * 4, 0, i * 4 + 1, 1);
         }
       },
       "whole"},
      {"palette change", [] { surface::SetRGBPalette(4, 1, 2, 3); }, "whole"},
      {"palette entry set to what it is", [] { surface::SetRGBPalette(4, 42, 0, 0); }, ""},
      {"clear", [] { surface::ClearDevice(); }, "whole"},
  };
  for (const Case& c : cases) {
    SetUp();
    surface::SetFillStyleSolid(4);
    surface::SetColor(14);
    // SetUp may leave marks of its own; they are taken here so that the list below belongs to the
    // draw call alone.
    surface::TakeDirty();
    // The comparison below needs the frame as it was before the draw, so it is kept by value and
    // not by reference.
    const auto before = surface::Framebuffer();
    c.draw();
    const surface::RectList d = surface::TakeDirty();
    std::string got = d.Whole() ? "whole" : "";
    for (const surface::Rect& r : d.Rects()) {  // as corners, both included
      // A Rect holds a corner and a size, so the last column is x + w - 1: x 10 with width 21
      // prints as 10 to 30.
      got += (got.empty() ? "" : " ") + std::to_string(r.x) + "," + std::to_string(r.y) + "-" +
             std::to_string(r.x + r.w - 1) + "," + std::to_string(r.y + r.h - 1);
    }
    if (c.want) {
      EXPECT_EQ(got, c.want) << c.name;
    }
    if (d.Whole()) continue;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        if (surface::Framebuffer()[static_cast<size_t>(y * 640 + x)] ==
            before[static_cast<size_t>(y * 640 + x)]) {
          continue;
        }
        bool marked = false;
        for (const surface::Rect& r : d.Rects()) marked = marked || r.Contains({x, y, 1, 1});
        // ASSERT ends the test at the first unmarked pixel; otherwise a missed area would report
        // each of its pixels.
        ASSERT_TRUE(marked) << c.name << ": pixel " << x << "," << y << " changed unmarked";
      }
    }
  }
  EXPECT_TRUE(surface::TakeDirty().Empty());  // taken: nothing is left over
}

TEST_F(Graphics, PngShowsTheDrawnColours) {
  surface::SetFillStyleSolid(4);
  surface::Bar(0, 0, 639, 239);
  const std::string path = ::testing::TempDir() + "/graphics_test.png";
  std::string error;
  ASSERT_TRUE(backends::WritePng(path, &error)) << error;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 640u);
  EXPECT_EQ(image.height, 480u);
  image.format = PNG_FORMAT_RGB;
  // The size depends on the format, so the format has to be set first; RGB takes three bytes a
  // pixel.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  // Palette values run from 0 to 63 and PNG samples to 255, so 42 becomes 170.
  EXPECT_EQ(rgb[0], 42 * 255 / 63);  // red, top half
  EXPECT_EQ(rgb[1], 0);
  // The first pixel of row 300, below the bar's last row 239.
  const size_t bottom = (300 * 640) * 3;
  EXPECT_EQ(rgb[bottom], 0);  // black, bottom half
  std::remove(path.c_str());
}

}  // namespace

namespace {

// The glyph file delivered in data/ is the one the build makes from the console font.
TEST(FontFiles, DeliveredGlyphFileMatchesTheBuiltOne) {
  auto read = [](const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    // A file that cannot be opened reads as empty, which the size check or the comparison below
    // then reports.
    if (!f) return bytes;
    // An int, so that a 0xFF byte is not mistaken for EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  };
  const auto built = read(std::string(KSTX_BINARY_DIR) + "/generated/FNTIMG.DAT");
  const auto delivered = read(std::string(KSTX_SOURCE_DIR) + "/data/FNTIMG.DAT");
  // 256 codes of 8 rows each. ASSERT, because the iterators below would run past the end of a
  // shorter file.
  ASSERT_EQ(built.size(), 2048u);
  EXPECT_EQ(built, delivered);
  // Code 'A' has pixels; code 0 is blank; the box-drawing code 0xC4 is a horizontal line.
  EXPECT_NE(std::count(built.begin() + 'A' * 8, built.begin() + 'A' * 8 + 8, 0), 8);
  EXPECT_EQ(std::count(built.begin(), built.begin() + 8, 0), 8);
  EXPECT_NE(std::count(built.begin() + 0xC4 * 8, built.begin() + 0xC4 * 8 + 8, 0xFF), 0);
}

}  // namespace
