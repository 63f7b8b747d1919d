// The joining of multi-part results in the output directory, one procedure
// that works for the kind of result it is given (its row of the table of
// kinds). It takes the output directory (without its final "\\") and the
// directory to change back to, and returns whether it could change into the
// output directory: when it cannot (76 logged) it does nothing else, and the
// post-processing ends there.
#pragma once

#include <string>

#include "core/kinds.h"
#include "core/runstate.h"

namespace zem {

// Joins each complete set of numbered parts X.<letter>01, X.<letter>02, ...
// of `kind` into X.<single>, and deletes the parts once the joined file is
// written whole.
bool joinparts(Sys& sys, std::string& outdir, std::string& workdir, const ResultKind& kind);

}  // namespace zem
