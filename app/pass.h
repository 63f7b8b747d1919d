// The pass over one group file: presorted, cut into results, rewritten,
// and replaced by its rewritten copy once that is complete.
#pragma once

#include "core/runstate.h"

namespace zem {

void grouppass(Sys& sys, RunState& run, PassState& pass);

}  // namespace zem
