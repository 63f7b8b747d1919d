/*
 * Draws the frame and labels of the status box on a cleared screen. The table goes through
 * drawbox() from kStatusBox, so its first entry lands on row 1 and its seventeenth on row 17.
 * Blanks after a label leave room for the value placed by screen/fields.h, so rows and widths must
 * agree with it: the size label ends in column 31 and its value starts in column 35.
 */
#include "core/errortrap.h"
#include "screen/box.h"
#include "screen/screens.h"

namespace zem {

namespace {

// Rows 1 to 17, columns 5 to 67; every row adds up to 63 characters.
constexpr BoxRow kStatusRows[] = {
    {{{kLightRed, "┌────────────────────┬──────────────┬─────────────────────────┐"}}},
    {{{kYellow, "├────────────────────┤"},
      {kMagenta, " ZEMPLARO 3.2 "},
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
    {{{kLightCyan, "│       "},
      {kBrown, "     BASE64s saved:"},
      {kLightCyan, "                                   │"}}},
    {{{kLightCyan, "│       "},
      {kBrown, "   UUENCODEs saved:"},
      {kLightCyan, "                                   │"}}},
    {{{kLightRed, "│                                                             │"}}},
    {{{kYellow, "│                                                             │"}}},
    {{{kLightCyan, "├──────────────────┬───────────────────────┬──────────────────┤"}}},
    {{{kLightGreen, "├──────────────────┤"},
      {kMagenta, " by Orvel K. Damsworth "},
      {kLightGreen, "├──────────────────┤"}}},
    {{{kLightRed, "└──────────────────┴───────────────────────┴──────────────────┘"}}},
};

}  // namespace

void statusscreen(Sys& sys) {
  // Also sets the trap back to ordinary, whatever mode was left.
  enter(sys, "statusscreen");
  // drawbox() writes only the box's own columns, so older text around it would otherwise stay.
  cls(sys);
  drawbox(sys, kStatusBox, kStatusRows);
  // The last row leaves light red set, and later text without a colour of its own would take it.
  color(sys, kBrightWhite);
}

}  // namespace zem
