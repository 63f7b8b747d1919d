// yEnc extraction: the "=ybegin" line begins a result named from its name=
// (part=N makes it part N, extension "y" + two digits, but for part 1 of
// total 1; otherwise "yen"); data lines go into it as read (a dot-stuffed
// line without its first dot, which the pass takes off); "=yend" goes in and
// closes it. Nothing is decoded.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

void ybeginline(Sys& sys, std::string_view textline, const std::string& outdir, std::string& partext,
                std::string& resultname, int& resultfile, int& ycount, int& unkcount, ResultNames& names);
void yencline(Sys& sys, std::string_view textline, int& resultfile);
void yendline(Sys& sys, std::string_view textline, int& resultfile, std::string& partext, ResultNames& names);

}  // namespace zem
