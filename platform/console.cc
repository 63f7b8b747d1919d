/*
 * Models a text screen as rows of cells, with a cursor counted from 1 and one bit in dirty_ for a
 * changed row. Writing the last column leaves the cursor there with wrap_ set; the move down waits
 * for the next character or new line, and cls or locate cancels it.
 */
#include "platform/console.h"

#include <algorithm>

namespace zem {

void ScreenModel::cls() {
  for (auto& r : cells_) r.fill(Cell{' ', fg_});
  row_ = col_ = 1;
  wrap_ = false;
  dirty_ = (1u << kRows) - 1;
}

void ScreenModel::locate(int row, int col) {
  row_ = std::clamp(row, 1, kRows);
  col_ = std::clamp(col, 1, kCols);
  wrap_ = false;
}

void ScreenModel::nextrow() {
  col_ = 1;
  wrap_ = false;
  if (row_ < kRows) {
    ++row_;
    return;
  }
  for (int r = 0; r + 1 < kRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kRows - 1].fill(Cell{' ', fg_});
  // Scrolling shifts the whole screen, so all rows count as changed.
  dirty_ = (1u << kRows) - 1;
}

void ScreenModel::print(std::string_view text, bool newline) {
  // The usual case, a text that fits the rest of its row.
  if (!wrap_ && !text.empty() && text.size() <= static_cast<std::size_t>(kCols - col_)) {
    Cell* cell = &cells_[row_ - 1][col_ - 1];
    const unsigned char fg = fg_;
    const std::size_t n = text.size();
    for (std::size_t k = 0; k < n; ++k) cell[k] = Cell{static_cast<unsigned char>(text[k]), fg};
    dirty_ |= 1u << (row_ - 1);
    // On the bottom row the new line is left to nextrow below, which scrolls.
    if (newline && row_ < kRows) {
      ++row_;
      col_ = 1;
      return;
    }
    col_ += static_cast<int>(n);
    text = {};
  }
  for (char c : text) {
    if (wrap_) nextrow();
    cells_[row_ - 1][col_ - 1] = Cell{static_cast<unsigned char>(c), fg_};
    dirty_ |= 1u << (row_ - 1);
    if (col_ == kCols)
      wrap_ = true;
    else
      ++col_;
  }
  // Also uses up a pending wrap, so a text ending in the last column moves down one row, not two.
  if (newline) nextrow();
}

std::string ScreenModel::rowtext(int row) const {
  std::string s(kCols, ' ');
  for (int c = 0; c < kCols; ++c) s[c] = static_cast<char>(cells_[row - 1][c].ch);
  return s;
}

}  // namespace zem
