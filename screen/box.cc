/*
 * Prints rows of coloured UTF-8 strings from a corner down, each string turned into code page 437
 * just before it is printed.
 */
#include "screen/box.h"

#include "core/errortrap.h"

namespace zem {

namespace {

struct Shape {
  std::string_view utf8;
  char cp437;
};

constexpr Shape kShapes[] = {
    {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'}, {"├", '\xC3'},
    {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'}, {"│", '\xB3'}, {"─", '\xC4'},
};

}  // namespace

std::string boxtext(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    bool shape = false;
    for (const Shape& s : kShapes) {
      // Three UTF-8 bytes become one: "┌─" shrinks from six bytes to two.
      if (utf8.substr(i, s.utf8.size()) == s.utf8) {
        out += s.cp437;
        i += s.utf8.size();
        shape = true;
        break;
      }
    }
    if (!shape) out += utf8[i++];
  }
  return out;
}

void drawbox(Sys& sys, Field corner, std::span<const BoxRow> rows) {
  int row = corner.row;
  for (const BoxRow& r : rows) {
    locate(sys, row++, corner.col);
    // Trailing pieces without text are dropped, so a one-string row ends its line at piece 0; an
    // empty row still prints piece 0.
    int last = 2;
    while (last > 0 && r.piece[last].text.empty()) --last;
    for (int p = 0; p <= last; ++p) {
      color(sys, r.piece[p].colour);
      print(sys, boxtext(r.piece[p].text), p == last);
    }
  }
}

}  // namespace zem
