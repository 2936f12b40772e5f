// The pointer pictures: the program's arrow, the other standard shapes and the busy clock.
//
// Shapes other than the arrow are drawn below as 16 x 16 pictures: '#' is a white pixel, 'X' a
// black one, '.' lets the background through. Every background pixel that touches a white one
// (also diagonally) becomes black, so each picture gets a black outline of its own.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pointer/pointer.h"

namespace pointer {

namespace {

using Picture = const char* [16];

// Clear comes first and so has the value 0; Grid{} therefore starts as a fully transparent
// picture.
enum class Cell { Clear, Black, White };

struct Grid {
  Cell cell[16][16];
};

// Any character other than '#' or 'X' counts as background. The tables are built as a whole on the
// first lookup, so a row of the wrong length aborts the program then, whichever shape was asked
// for.
Grid FromPicture(const Picture& rows) {
  Grid g{};
  for (int y = 0; y < 16; ++y) {
    if (std::strlen(rows[y]) != 16) std::abort();  // a picture row is always 16 pixels
    for (int x = 0; x < 16; ++x) {
      const char ch = rows[y][x];
      g.cell[y][x] = ch == '#' ? Cell::White : ch == 'X' ? Cell::Black : Cell::Clear;
    }
  }
  return g;
}

// Blackens each clear cell that has a white cell among its eight neighbours. Cells drawn with 'X'
// get no outline, and a white cell on the border has none beyond the grid: the tip of kArrowUp in
// row 0 has black beside it but nothing above.
Grid Outlined(const Grid& in) {
  Grid g = in;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (in.cell[y][x] != Cell::Clear) continue;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx >= 0 && nx < 16 && ny >= 0 && ny < 16 && in.cell[ny][nx] == Cell::White) {
            g.cell[y][x] = Cell::Black;
          }
        }
      }
    }
  }
  return g;
}

// Encodes each cell for the AND-then-OR drawing in pointer.cpp: clear sets the screen bit and
// keeps the background, black sets neither bit, white sets only the cursor bit. The hot spot is a
// column and row inside the 16 x 16 square.
PointerShape ToShape(const Grid& g, int16_t hot_x, int16_t hot_y) {
  PointerShape s;
  for (int y = 0; y < 16; ++y) {
    uint16_t screen = 0, cursor = 0;
    for (int x = 0; x < 16; ++x) {
      // Column 0 is bit 15. Row 0 of the outlined kArrowUp has white in column 5 and black in 3,
      // 4, 6 and 7, which gives cursor 0x0400 and screen 0xE0FF.
      const auto bit = static_cast<uint16_t>(1u << (15 - x));
      if (g.cell[y][x] == Cell::Clear) screen = static_cast<uint16_t>(screen | bit);
      if (g.cell[y][x] == Cell::White) cursor = static_cast<uint16_t>(cursor | bit);
    }
    s.ScreenMask[static_cast<size_t>(y)] = screen;
    s.CursorMask[static_cast<size_t>(y)] = cursor;
  }
  s.HotSpotX = hot_x;
  s.HotSpotY = hot_y;
  return s;
}

// Row 0 swaps with row 15, so a caller must mirror the hot spot too: the up arrow's (5, 0) becomes
// (5, 15).
Grid FlipVertical(const Grid& in) {
  Grid g{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) g.cell[y][x] = in.cell[15 - y][x];
  }
  return g;
}

// Column 0 swaps with column 15; the left arrow's hot spot goes from (0, 3) to (15, 3).
Grid FlipHorizontal(const Grid& in) {
  Grid g{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) g.cell[y][x] = in.cell[y][15 - x];
  }
  return g;
}

// Rows become columns; then the picture moves down by `down` rows (the rows that leave the
// bottom must be empty).
Grid TransposeDown(const Grid& in, int down) {
  Grid g{};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) g.cell[y][x] = Cell::Clear;
  }
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The source column becomes the row, so the fingertip of kHandUp at column 5, row 0 lands in
      // row 7, column 0 when down is 2.
      const int ny = x + down;
      if (ny < 16) g.cell[ny][y] = in.cell[y][x];
    }
  }
  return g;
}

Grid Empty() {
  Grid g{};
  for (auto& row : g.cell) {
    for (auto& c : row) c = Cell::Clear;
  }
  return g;
}

// The arrow the program uses, pixel for pixel.
constexpr uint16_t kArrowScreen[16] = {0x9FFF, 0x8FFF, 0x87FF, 0x83FF, 0x81FF, 0x80FF,
                                       0x807F, 0x803F, 0x801F, 0x800F, 0x80FF, 0x887F,
                                       0x987F, 0xFC3F, 0xFC3F, 0xFE3F};
// Both arrow tables are already in mask form with column 0 in bit 15, so BuildTables copies them
// into shape 0 without FromPicture, Outlined or ToShape.
constexpr uint16_t kArrowCursor[16] = {0x0000, 0x2000, 0x3000, 0x3800, 0x3C00, 0x3E00,
                                       0x3F00, 0x3F80, 0x3FC0, 0x3E00, 0x3600, 0x2300,
                                       0x0300, 0x0180, 0x0180, 0x0000};

// The tip at column 5, row 0 is the hot spot; shape 2 is the same picture flipped, so an edit here
// changes both arrows.
const Picture kArrowUp = {
    ".....#..........", "....###.........", "...#####........", "..#######.......",
    ".#########......", "....###.........", "....###.........", "....###.........",
    "....###.........", "....###.........", "....###.........", "....###.........",
    "....###.........", "....###.........", "................", "................"};

const Picture kArrowLeft = {
    "...#............", "..##............", ".###............", "##############..",
    ".###............", "..##............", "...#............", "................",
    "................", "................", "................", "................",
    "................", "................", "................", "................"};

const Picture kCheckMark = {
    "................", "................", ".............##.", "............##..",
    "...........##...", "..........##....", ".##......##.....", "..##....##......",
    "...##..##.......", "....####........", ".....##.........", ".....#..........",
    "................", "................", "................", "................"};

// Source of four shapes, 6 to 9. Columns 14 and 15 must stay empty, because TransposeDown shifts
// by 2 and would lose them.
const Picture kHandUp = {
    ".....#..........", ".....#..........", ".....#..........", ".....#..........",
    ".....#.#.#......", ".....#.#.#.#....", ".....#######....", "..#..#######....",
    "..##.#######....", "...#########....", "...#########....", "....########....",
    "....#######.....", ".....######.....", "................", "................"};

const Picture kOpenHand = {
    "......##........", "...##.##.##.....", "...##.##.##.....", "...##.##.##.##..",
    "...##.##.##.##..", "...##.##.##.##..", "...###########..", ".#.###########..",
    ".##.##########..", "..############..", "..############..", "...##########...",
    "....#########...", ".....#######....", "................", "................"};

const Picture kHourglass = {
    ".#############..", "..###########...", "..###########...", "...#########....",
    "....#######.....", ".....#####......", "......###.......", ".......#........",
    "......###.......", ".....#####......", "....#######.....", "...#########....",
    "..###########...", "..###########...", ".#############..", "................"};

// The strokes cross at column 7, row 4, which is why the hot spot is (7, 4) and not the middle of
// the grid.
const Picture kDiagonalCross = {
    "................", "....#.....#.....", ".....#...#......", "......#.#.......",
    ".......#........", "......#.#.......", ".....#...#......", "....#.....#.....",
    "................", "................", "................", "................",
    "................", "................", "................", "................"};

const Picture kUprightCross = {
    ".......#........", ".......#........", ".......#........", ".......#........",
    "...#########....", ".......#........", ".......#........", ".......#........",
    ".......#........", "................", "................", "................",
    "................", "................", "................", "................"};

const Picture kRectangle = {
    "................", "................", ".#############..", ".#...........#..",
    ".#...........#..", ".#...........#..", ".#...........#..", ".#...........#..",
    ".#...........#..", ".#...........#..", ".#...........#..", ".#...........#..",
    ".#...........#..", ".#...........#..", ".#############..", "................"};

// The gap around column 7, row 8 stays clear even after outlining, so the pixel aimed at remains
// visible.
const Picture kOpenCrossHair = {
    "................", ".......#........", ".......#........", ".......#........",
    ".......#........", ".......#........", "................", "................",
    "#####.....#####.", "................", "................", ".......#........",
    ".......#........", ".......#........", ".......#........", ".......#........"};

const Picture kCircleCrossHair = {
    "................", ".......#........", ".......#........", ".....#####......",
    "....#..#..#.....", "...#...#...#....", "...#...#...#....", "...#...#...#....",
    "###############.", "...#...#...#....", "...#...#...#....", "...#...#...#....",
    "....#..#..#.....", ".....#####......", ".......#........", ".......#........"};

const Picture kSquareCrossHair = {
    "................", ".......#........", ".......#........", ".......#........",
    "...#########....", "...#...#...#....", "...#...#...#....", "...#...#...#....",
    "###############.", "...#...#...#....", "...#...#...#....", "...#...#...#....",
    "...#########....", ".......#........", ".......#........", ".......#........"};

const Picture kQuestionCircle = {
    ".....#####......", "...#########....", "..###XXXXX###...", ".###XX###XX###..",
    ".#########XX##..", "#########XX####.", "########XX#####.", "#######XX######.",
    "#######XX######.", "###############.", ".######XX#####..", ".######XX#####..",
    "..###########...", "...#########....", ".....#####......", "................"};

// The busy clock: a white face with the hand in black, pointing at 3 o'clock in frame 0 and
// turning an eighth of a turn clockwise in each later frame.
Grid BusyClock(int frame) {
  Grid g = Empty();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The centre is (7, 7) and the squared radius 42: an offset of 6 and 2 gives 40 and is
      // white, 6 and 3 gives 45 and is not. The face spans 1 to 13, which leaves room for the
      // outline.
      const int dx = x - 7, dy = y - 7;
      if (dx * dx + dy * dy <= 42) g.cell[y][x] = Cell::White;
    }
  }
  g = Outlined(g);
  const double angle = frame * 3.14159265358979 / 4.0;  // screen y grows downwards
  // The hand runs from the centre to r = 5 in half steps, so successive points are at most one
  // cell apart and leave no gap. In frame 1 the end lies 5 * 0.707 = 3.54, rounded to 4, right and
  // down, at (11, 11).
  for (int step = 0; step <= 10; ++step) {
    const double r = step * 0.5;
    const int x = 7 + static_cast<int>(std::lround(r * std::cos(angle)));
    const int y = 7 + static_cast<int>(std::lround(r * std::sin(angle)));
    g.cell[y][x] = Cell::Black;
  }
  g.cell[1][7] = Cell::Black;  // the mark at 12 o'clock
  return g;
}

// An index here is the shape number callers use. The sizes reappear as the limit 18 and the
// modulus 8 in the lookups below, and in SetPointerShape and AdvanceBusyPointer, so they must
// change together.
struct ShapeTables {
  PointerShape standard[19];
  PointerShape busy[8];
};

// Pictures are flipped or turned first, then outlined, then packed with a hot spot chosen for the
// final orientation.
ShapeTables BuildTables() {
  ShapeTables t;
  PointerShape& arrow = t.standard[0];
  for (size_t i = 0; i < 16; ++i) {
    arrow.ScreenMask[i] = kArrowScreen[i];
    arrow.CursorMask[i] = kArrowCursor[i];
  }
  arrow.HotSpotX = 1;
  arrow.HotSpotY = 0;

  const Grid up = FromPicture(kArrowUp);
  const Grid left = FromPicture(kArrowLeft);
  const Grid hand_up = FromPicture(kHandUp);
  // Moving down by 2 puts the hand's columns 2 to 11 in rows 4 to 13, with space for the outline
  // above and below.
  const Grid hand_left = TransposeDown(hand_up, 2);
  t.standard[1] = ToShape(Outlined(up), 5, 0);
  t.standard[2] = ToShape(Outlined(FlipVertical(up)), 5, 15);
  t.standard[3] = ToShape(Outlined(left), 0, 3);
  t.standard[4] = ToShape(Outlined(FlipHorizontal(left)), 15, 3);
  t.standard[5] = ToShape(Outlined(FromPicture(kCheckMark)), 5, 11);
  t.standard[6] = ToShape(Outlined(hand_up), 5, 0);
  t.standard[7] = ToShape(Outlined(FlipVertical(hand_up)), 5, 15);
  t.standard[8] = ToShape(Outlined(hand_left), 0, 7);
  t.standard[9] = ToShape(Outlined(FlipHorizontal(hand_left)), 15, 7);
  t.standard[10] = ToShape(Outlined(FromPicture(kOpenHand)), 7, 7);
  t.standard[11] = ToShape(Outlined(FromPicture(kHourglass)), 7, 7);
  t.standard[12] = ToShape(Outlined(FromPicture(kDiagonalCross)), 7, 4);
  t.standard[13] = ToShape(Outlined(FromPicture(kUprightCross)), 7, 4);
  t.standard[14] = ToShape(Outlined(FromPicture(kRectangle)), 7, 8);
  t.standard[15] = ToShape(Outlined(FromPicture(kOpenCrossHair)), 7, 8);
  t.standard[16] = ToShape(Outlined(FromPicture(kCircleCrossHair)), 7, 8);
  t.standard[17] = ToShape(Outlined(FromPicture(kSquareCrossHair)), 7, 8);
  t.standard[18] = ToShape(Outlined(FromPicture(kQuestionCircle)), 7, 7);
  for (int f = 0; f < 8; ++f) t.busy[f] = ToShape(BusyClock(f), 7, 7);
  return t;
}

// Built on the first call and kept until the program ends, so the references returned by the
// lookups stay valid.
const ShapeTables& Tables() {
  static const ShapeTables tables = BuildTables();
  return tables;
}

}  // namespace

// Numbers out of range fall to the nearest end: -1 gives the arrow, 30 gives shape 18.
const PointerShape& StandardShape(int n) {
  if (n < 0) n = 0;
  if (n > 18) n = 18;
  return Tables().standard[n];
}

const PointerShape& BusyFrameShape(int n) {
  // In C++ -1 % 8 is -1, hence the added 8: frame -1 gives 7 and frame 8 gives 0.
  return Tables().busy[((n % 8) + 8) % 8];
}

}  // namespace pointer
