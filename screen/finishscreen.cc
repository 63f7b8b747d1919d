#include <string>

#include "core/errortrap.h"
#include "screen/box.h"
#include "screen/screens.h"

namespace zem {

namespace {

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
