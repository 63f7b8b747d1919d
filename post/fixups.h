// The fix-ups of mixed results in the output directory, one procedure that
// works for the kind of result it is given (its row of the table of kinds).
// It takes the output directory (without its final "\\") and the directory
// to change back to, and returns whether it could change into the output
// directory: when it cannot (76 logged) it does nothing else, and the
// post-processing ends there.
#pragma once

#include <string>

#include "core/kinds.h"
#include "core/runstate.h"

namespace zem {

// Renames every X.<letter>64 to X.<single> of `kind`, once X.64 has made room
// (kept as X~1.64 or the next free X~n.64). The kind must have a fix-up.
bool fixup(Sys& sys, std::string& outdir, std::string& workdir, const ResultKind& kind);

}  // namespace zem
