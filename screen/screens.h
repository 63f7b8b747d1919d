// The status box and the closing box.
#pragma once

#include "core/runstate.h"

namespace zem {

// Clears the screen and draws the status box; leaves colour 15 and the
// cursor at row 18, column 1.
void statusscreen(Sys& sys);
// Draws the closing box under the status box and waits for a key; leaves
// colour 10 and the cursor at row 21, column 1.
void finishscreen(Sys& sys);

}  // namespace zem
