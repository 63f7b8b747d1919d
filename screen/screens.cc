// The status box, drawn at the start of each group file, and the closing
// box under it at the end of the run.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>

#include "core/errortrap.h"
#include "screen/box.h"
#include "screen/screens.h"

namespace zem {

namespace {

// The title in the status box's top frame: " ZEMPLARO " and the version.
constexpr auto kTitle = [] {
  constexpr std::string_view name = " ZEMPLARO ";
  std::array<char, name.size() + sizeof kVersion> t{};
  std::copy(name.begin(), name.end(), t.begin());
  std::copy(kVersion, kVersion + sizeof kVersion - 1, t.begin() + name.size());
  t[t.size() - 1] = ' ';
  return t;
}();

// Rows 1 to 17, columns 5 to 67; every row adds up to 63 characters. The
// rows of the kinds' counts take their labels from the table of kinds.
constexpr BoxRow kStatusRows[] = {
    {{{kLightRed, "┌────────────────────┬──────────────┬─────────────────────────┐"}}},
    {{{kYellow, "├────────────────────┤"},
      {kMagenta, std::string_view(kTitle.data(), kTitle.size())},
      {kYellow, "├─────────────────────────┤"}}},
    {{{kLightCyan, "├────────────────────┴──────────────┴─────────────────────────┤"}}},
    {{{kLightGreen, "│                                                             │"}}},
    {{{kLightRed, "│ "},
      {kBrown, "Extracting binaries from QV group:      "},
      {kLightRed, "                    │"}}},
    {{{kYellow, "│                                                             │"}}},
    {{{kLightCyan, "│          "},
      {kBrown, "Input file size:"},
      {kLightCyan, "                                   │"}}},
    {{{kLightRed, "│    "},
      {kBrown, "Read at byte position:"},
      {kLightRed, "                                   │"}}},
    {{{kYellow, "│       "},
      {kBrown, "    Message number:"},
      {kYellow, "                                   │"}}},
    {{{kYellow, "│                                                             │"}}},
    {{{kLightCyan, "│                                                             │"}}},  // BASE64s
    {{{kLightCyan, "│                                                             │"}}},  // UUENCODEs
    {{{kLightRed, "│                                                             │"}}},
    {{{kYellow, "│                                                             │"}}},
    {{{kLightCyan, "├──────────────────┬───────────────────────┬──────────────────┤"}}},
    {{{kLightGreen, "├──────────────────┤"},
      {kMagenta, " by Orvel K. Damsworth "},
      {kLightGreen, "├──────────────────┤"}}},
    {{{kLightRed, "└──────────────────┴───────────────────────┴──────────────────┘"}}},
};

// The box with each kind's label on its row, in the row's colour.
std::array<BoxRow, std::size(kStatusRows)> statusrows() {
  std::array<BoxRow, std::size(kStatusRows)> rows;
  std::copy(std::begin(kStatusRows), std::end(kStatusRows), rows.begin());
  for (const ResultKind& kind : kKinds) {
    BoxRow& row = rows[kind.row - kStatusBox.row];
    const int colour = row.piece[0].colour;
    row = {{{colour, "│       "}, {kBrown, kind.label}, {colour, "                                   │"}}};
  }
  return rows;
}

// Rows 17 to 20, columns 6 to 66; every row adds up to 61 characters.
constexpr BoxRow kClosingRows[] = {
    {{{kLightRed, "┬─────────────────┴───────────────────────┴─────────────────┬"}}},
    {{{kYellow, "│ "},
      {kBlue, "ZEMPLARO has finished processing.  Press any key now  "},
      {kYellow, "    │"}}},
    {{{kLightCyan, "│ "},
      {kBlue, "and you will enter the Quovanda message viewing menu.    "},
      {kLightCyan, " │"}}},
    {{{kLightGreen, "└───────────────────────────────────────────────────────────┘"}}},
};

}  // namespace

void statusscreen(Sys& sys) {
  enter(sys, "statusscreen");
  cls(sys);
  drawbox(sys, kStatusBox, statusrows());
  color(sys, kBrightWhite);
}

void finishscreen(Sys& sys) {
  enter(sys, "finishscreen");
  locate(sys, kClosingClear.row, kClosingClear.col);
  print(sys, std::string(28, ' '));
  drawbox(sys, kClosingBox, kClosingRows);
  // The whole box is on the screen before the wait; the wait blocks until a
  // key (or the end of keyboard input) and takes the key out. Nobody can
  // answer a box that is not shown, or without a keyboard.
  present(sys);
  waitkey(sys);
}

}  // namespace zem
