// Attachment names and the result files they lead to.
#pragma once

#include <string>
#include <string_view>

#include "core/runstate.h"

namespace zem {

// The base name (0 to 8 characters) of an attachment's name text.
std::string getname(Sys& sys, const std::string& nametext);

// `outdir` + `filename`, except that the file name never takes the path out
// of the output directory: a leading drive ("C:") or separator that would make
// the whole path absolute, or name a drive that `outdir` does not name, is
// left out of it. With an empty `outdir` the file stays in the working
// directory.
std::string resultpath(std::string_view outdir, std::string_view filename);

}  // namespace zem
