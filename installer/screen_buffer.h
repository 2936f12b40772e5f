// The 80 x 25 colour text screen as the installer sees it: a grid of character cells, each with
// its attribute byte (background x 16 + foreground), a cursor and the current attribute.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace installer {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  unsigned char character = ' ';
  std::uint8_t attribute = 0x07;
};

// Positions are 1-based: column 1 to 80, row 1 to 25.
class ScreenBuffer {
 public:
  ScreenBuffer();

  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  std::uint8_t Attribute() const { return attribute_; }

  // Blanks in the current attribute everywhere; the cursor to column 1, row 1.
  void Clear();
  // Moves the cursor; a position off the screen is ignored.
  void GotoXY(int column, int row);
  // Writes at the cursor in the current attribute. The cursor advances; past column 80 it goes to
  // column 1 of the next row, and past the bottom row the screen scrolls up by one row. A '\n'
  // in the text is a line end.
  void Write(std::string_view text);
  // Column 1 of the next row, scrolling at the bottom row.
  void LineEnd();

  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  const Cell& At(int column, int row) const;
  // The 80 characters of a row.
  std::string RowText(int row) const;
  // `length` characters from column, row on (clipped at the end of the row).
  std::string Text(int column, int row, int length) const;

 private:
  Cell& CellAt(int column, int row);
  void ScrollUp();

  std::array<Cell, kScreenColumns * kScreenRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attribute_ = 0x07;
};

}  // namespace installer
