// Result post-processing in the output directory: the fix-ups of mixed
// results and the joining of multi-part results. Each takes the output
// directory (without its final "\") and the directory to change back to.
#pragma once

#include <string>

#include "core/runstate.h"

namespace zem {

void fix664(Sys& sys, std::string& outdir, std::string& workdir);
void fixu64(Sys& sys, std::string& outdir, std::string& workdir);
void uucat(Sys& sys, std::string& outdir, std::string& workdir);
void cat64(Sys& sys, std::string& outdir, std::string& workdir);

}  // namespace zem
