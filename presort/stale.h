// The tidy-up of stale scratch directories beside a group file.
#pragma once

#include <string>

#include "core/runstate.h"

namespace zem {

// Removes what a presort that kept its articles in files of their own leaves
// beside the group file when it is killed: directories "zzzzzzzz.000" to
// "zzzzzzzz.999" that hold nothing but its scratch files ("zzzzzzzz.zzz",
// "zzzzzzzz.new", "1.tmp", "2.tmp", ...) and in which nothing has changed
// for an hour, so that no program still running works in them. Anything
// else, and any failure, leaves a directory as it is.
void removestale(Sys& sys, const std::string& groupname);

}  // namespace zem
