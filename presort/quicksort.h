// The presort's sort of its two tables by key.
#pragma once

#include <string_view>
#include <vector>

#include "core/runstate.h"

namespace zem {

// Sorts entries first to last of both tables (entry k of one belongs to entry
// k of the other) into ascending key order, exactly by the partition steps
// that fix the order of equal keys. The keys lie elsewhere (the presort
// keeps them in one block).
void quicksort(Sys& sys, std::vector<long>& articlenos, std::vector<std::string_view>& sortkeys, long first,
               long last);

}  // namespace zem
