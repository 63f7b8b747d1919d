// UUENCODE extraction: a begin line opens a result file, the lines after it
// go into that file, an end line closes it.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

// The procedures that begin a result take `names`, what the run knows of
// the names its results took (samename, in extract/results.h).
void beginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
               std::string& resultname, int& resultfile, int& uucount, int& unkcount, ResultNames& names);
void uuencodeline(Sys& sys, std::string_view textline, int& resultfile);
void endline(Sys& sys, int& resultfile, std::string& partext, ResultNames& names);

}  // namespace zem
