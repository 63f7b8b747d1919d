// The subject presort: reorders a group file's articles by subject in place.
#pragma once

#include <string>
#include <vector>

#include "core/runstate.h"

namespace zem {

// Presorts the group file `groupname` (the pass hands in a copy of its name
// and stores it back afterwards).
void dlusort(Sys& sys, std::string& groupname);

// Sorts entries first to last of both tables (entry k of one belongs to entry
// k of the other) into ascending key order, exactly by the partition steps
// that fix the order of equal keys.
void quicksort(Sys& sys, std::vector<long>& articlenos, std::vector<std::string>& sortkeys, long first,
               long last);

}  // namespace zem
