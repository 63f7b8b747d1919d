// The subject sort: a quicksort with the first entry of each stretch as its
// pivot. Its partition steps fix the order in which equal keys come out, so
// they are kept exactly; what is added only avoids work and stack whose
// outcome is already known:
//
// - the larger part of each partition is sorted in a loop and only the
//   smaller one by a nested call, so the nesting stays below log2(n);
// - leading runs of equal keys that lie below every later key of the stretch
//   are sorted on their own (see settled()), so keys that are already in
//   order, as after an earlier run, cost one pass instead of one pass per
//   entry.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "presort/presort.h"

namespace zem {
namespace {

using Numbers = std::vector<long>;
using Keys = std::vector<std::string>;

void exchange(Numbers& nos, Keys& keys, long a, long b) {
  std::swap(nos[a], nos[b]);
  keys[a].swap(keys[b]);
}

// One partition of first..last (first < last) around the key of entry first;
// returns the place the pivot's entry ends at. Entry first is not touched
// before the last exchange, so the pivot is read in place.
long partition(Numbers& nos, Keys& keys, long first, long last) {
  const std::string& pivot = keys[first];
  long i = first;
  long j = last + 1;
  do {
    do ++i;
    while (keys[i] < pivot && i != last);
    do --j;
    while (keys[j] > pivot && j != first);
    if (i < j) exchange(nos, keys, i, j);
  } while (i < j);
  exchange(nos, keys, first, j);
  return j;
}

void sortstretch(Numbers& nos, Keys& keys, long first, long last, bool shortcut);

// Where the partitions would leave a leading run of equal keys whose key is
// below every key after the run: both scans stop at once inside the run, the
// down-scan passes every later key, and the run comes out sorted as if it
// were sorted alone, with the rest of the stretch untouched. Sorts every such
// run of the stretch's non-decreasing beginning alone and returns the first
// entry still to be sorted.
long settled(Numbers& nos, Keys& keys, long first, long last) {
  long top = first;  // end of the non-decreasing beginning
  while (top < last && !(keys[top + 1] < keys[top])) ++top;
  const std::string* below = nullptr;  // the least key after the beginning
  for (long k = top + 1; k <= last; ++k) {
    if (!(keys[first] < keys[k])) return first;  // the first run is not below it
    if (!below || keys[k] < *below) below = &keys[k];
  }
  while (first <= top && (!below || keys[first] < *below)) {
    long end = first;
    while (end < top && keys[end + 1] == keys[first]) ++end;
    sortstretch(nos, keys, first, end, false);
    first = end + 1;
  }
  return first;
}

void sortstretch(Numbers& nos, Keys& keys, long first, long last, bool shortcut) {
  while (first < last) {
    if (shortcut) {
      first = settled(nos, keys, first, last);
      if (first >= last) return;
    }
    long j = partition(nos, keys, first, last);
    if (j - first < last - j) {
      sortstretch(nos, keys, first, j - 1, shortcut);
      first = j + 1;
    } else {
      sortstretch(nos, keys, j + 1, last, shortcut);
      last = j - 1;
    }
  }
}

}  // namespace

void quicksort(Sys& sys, std::vector<long>& articlenos, std::vector<std::string>& sortkeys, long first,
               long last) {
  enter(sys, "quicksort", false);
  if (first >= last) return;
  const long size = static_cast<long>(std::min(articlenos.size(), sortkeys.size()));
  if (first < 0 || last >= size) {
    fail(sys, kSubscriptOutOfRange);
    return;
  }
  sortstretch(articlenos, sortkeys, first, last, true);
}

}  // namespace zem
