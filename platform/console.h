// The text console: an 80 x 25 screen of code page 437 bytes, each with a
// foreground colour (0 to 15, on black), a cursor and a current colour.
//
// ScreenModel is the screen itself and serves as the virtual screen of the
// tests; the host console (terminal.h) keeps one and draws it on a terminal.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zem {

constexpr int kRows = 25;
constexpr int kCols = 80;

class Console {
 public:
  virtual ~Console() = default;
  // Blanks the whole screen and puts the cursor at row 1, column 1.
  virtual void cls() = 0;
  // Rows 1-25, columns 1-80.
  virtual void locate(int row, int col) = 0;
  virtual void color(int fg) = 0;
  // Writes text at the cursor in the current colour and moves the cursor
  // behind it (on to the next row past column 80); with `newline`, the cursor
  // then goes to column 1 of the next row. Past row 25 the screen scrolls.
  virtual void print(std::string_view text, bool newline) = 0;
  // Makes sure that what was written is shown (before a wait, at the end).
  virtual void present() {}
  // Hands the terminal back as it was found (before the program ends or is
  // replaced); the last screen stays visible.
  virtual void release() {}
  // Whether the screen is drawn where the user sees it.
  virtual bool shown() const { return true; }

  // Part of the screen hidden by a terminal smaller than what was drawn on
  // it: the smallest such terminal (rows, cols) and how far the screen
  // reached on it. All 0 when nothing was hidden.
  struct Hidden {
    int rows = 0, cols = 0;
    int drawnrows = 0, drawncols = 0;
    explicit operator bool() const { return rows > 0; }
  };
  // What was hidden so far; it is then forgotten (to be told once).
  virtual Hidden takehidden() { return {}; }
};

struct Cell {
  unsigned char ch = ' ';
  unsigned char fg = 7;
  bool operator==(const Cell&) const = default;
};

class ScreenModel : public Console {
 public:
  ScreenModel() { cls(); }
  void cls() override;
  void locate(int row, int col) override;
  void color(int fg) override { fg_ = static_cast<unsigned char>(fg & 15); }
  void print(std::string_view text, bool newline) override;

  const Cell& cell(int row, int col) const { return cells_[row - 1][col - 1]; }
  // The 80 bytes of a row.
  std::string rowtext(int row) const;
  int row() const { return row_; }
  int col() const { return col_; }
  int colour() const { return fg_; }
  // Rows changed since the last call of takedirty(), as a bit mask (bit r-1).
  unsigned takedirty() {
    unsigned d = dirty_;
    dirty_ = 0;
    return d;
  }

 private:
  void nextrow();

  std::array<std::array<Cell, kCols>, kRows> cells_{};
  int row_ = 1;
  int col_ = 1;
  bool wrap_ = false;  // the last write filled column 80
  unsigned char fg_ = 7;
  unsigned dirty_ = 0;
};

}  // namespace zem
