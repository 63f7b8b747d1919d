// The wrap-up after the last group file: fix-ups, joins, the closing box
// and the return to the reader.
#pragma once

#include "core/runstate.h"

namespace zem {

void wrapup(Sys& sys, RunState& run, PassState& pass);

}  // namespace zem
