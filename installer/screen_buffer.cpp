#include "installer/screen_buffer.h"

#include <algorithm>

namespace installer {

ScreenBuffer::ScreenBuffer() {
  Clear();
}

Cell& ScreenBuffer::CellAt(int column, int row) {
  return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

const Cell& ScreenBuffer::At(int column, int row) const {
  column = std::clamp(column, 1, kScreenColumns);
  row = std::clamp(row, 1, kScreenRows);
  return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

void ScreenBuffer::Clear() {
  for (Cell& cell : cells_) cell = Cell{' ', attribute_};
  column_ = 1;
  row_ = 1;
}

void ScreenBuffer::GotoXY(int column, int row) {
  if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
  column_ = column;
  row_ = row;
}

void ScreenBuffer::ScrollUp() {
  std::copy(cells_.begin() + kScreenColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kScreenColumns, cells_.end(), Cell{' ', attribute_});
}

void ScreenBuffer::LineEnd() {
  column_ = 1;
  if (row_ == kScreenRows) {
    ScrollUp();
  } else {
    ++row_;
  }
}

void ScreenBuffer::Write(std::string_view text) {
  for (char c : text) {
    if (c == '\n') {
      LineEnd();
      continue;
    }
    CellAt(column_, row_) = Cell{static_cast<unsigned char>(c), attribute_};
    if (column_ == kScreenColumns) {
      LineEnd();
    } else {
      ++column_;
    }
  }
}

std::string ScreenBuffer::RowText(int row) const {
  return Text(1, row, kScreenColumns);
}

std::string ScreenBuffer::Text(int column, int row, int length) const {
  std::string text;
  if (row < 1 || row > kScreenRows || column < 1) return text;
  for (int c = column; c < column + length && c <= kScreenColumns; ++c) {
    text.push_back(static_cast<char>(At(c, row).character));
  }
  return text;
}

}  // namespace installer
