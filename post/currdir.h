// The working directory's full path, read out of a directory listing.
#pragma once

#include <string>

#include "core/runstate.h"

namespace zem {

// "C:\..." with no trailing blanks, or empty when no path could be read.
std::string currdir(Sys& sys);

}  // namespace zem
