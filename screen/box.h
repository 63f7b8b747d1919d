// Drawing a framed box: each row is one to three strings, each in its own
// colour. The strings are written in this source with the box-drawing shapes
// they show; boxtext() turns them into the code page 437 bytes that go on the
// screen.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/runstate.h"
#include "screen/fields.h"

namespace zem {

// One string of a box row and the colour set just before it.
struct BoxPiece {
  int colour = 0;
  std::string_view text;  // UTF-8: blanks, letters and the single-line frame shapes
};

struct BoxRow {
  BoxPiece piece[3];
};

// The text in code page 437: ┌ 0xDA, ┐ 0xBF, └ 0xC0, ┘ 0xD9, ├ 0xC3, ┤ 0xB4,
// ┬ 0xC2, ┴ 0xC1, │ 0xB3, ─ 0xC4; every other byte stays as it is.
std::string boxtext(std::string_view utf8);

// Writes the rows from `corner` down: each row from the corner's column, its
// strings in order with the colour set just before each, the last string
// ending the line.
void drawbox(Sys& sys, Field corner, std::span<const BoxRow> rows);

}  // namespace zem
