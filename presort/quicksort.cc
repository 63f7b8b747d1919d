// The subject sort: a quicksort with the first entry of each stretch as its
// pivot. Its partition steps fix the order in which equal keys come out, so
// they are kept exactly; only the way each step finds its answer is quick:
//
// - the keys are ranked once (equal keys, equal ranks), so a partition
//   compares whole numbers, and the keys themselves are put in their places
//   once, at the end;
// - a scan never walks: the up-scan's stop is the first entry at or after it
//   whose rank is not below the pivot's, the down-scan's the last entry at or
//   before it whose rank is not above it, and a tree of the least and the
//   greatest rank of every stretch of entries answers each in log n steps;
//   an exchange mends two leaves of it;
// - the larger part of each partition is sorted in a loop and only the
//   smaller one by a nested call, so the nesting stays below log2(n).
//
// A partition so costs (exchanges + 1) * log n, and keys in order, in
// reverse, all equal, rising then falling, or in order but for a few, are
// sorted in n log n.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "presort/presort.h"

namespace zem {
namespace {

// The ranks of a stretch, with the least and the greatest rank of every
// run of entries that a node of the tree covers (leaves from `base` on).
class Ranks {
 public:
  explicit Ranks(const std::vector<int>& ranks) {
    while (base_ < ranks.size()) base_ *= 2;
    least_.assign(2 * base_, INT_MAX);
    most_.assign(2 * base_, INT_MIN);
    for (std::size_t k = 0; k < ranks.size(); ++k) least_[base_ + k] = most_[base_ + k] = ranks[k];
    for (std::size_t n = base_ - 1; n >= 1; --n) mend(n);
  }
  int operator[](long k) const { return least_[base_ + static_cast<std::size_t>(k)]; }

  void exchange(long a, long b) {
    const int ra = (*this)[a];
    set(a, (*this)[b]);
    set(b, ra);
  }

  // The first entry of lo..hi whose rank is at least `pivot`, or -1.
  long firstatleast(long lo, long hi, int pivot) const {
    std::size_t l = base_ + static_cast<std::size_t>(lo);
    std::size_t h = base_ + static_cast<std::size_t>(hi) + 1;
    std::size_t later[64];
    int nlater = 0;
    for (; l < h; l /= 2, h /= 2) {
      if (l & 1) {
        if (most_[l] >= pivot) return down(l, pivot, true);
        ++l;
      }
      if (h & 1) later[nlater++] = --h;
    }
    while (nlater > 0)
      if (const std::size_t n = later[--nlater]; most_[n] >= pivot) return down(n, pivot, true);
    return -1;
  }

  // The last entry of lo..hi whose rank is at most `pivot`, or -1.
  long lastatmost(long lo, long hi, int pivot) const {
    std::size_t l = base_ + static_cast<std::size_t>(lo);
    std::size_t h = base_ + static_cast<std::size_t>(hi) + 1;
    std::size_t earlier[64];
    int nearlier = 0;
    for (; l < h; l /= 2, h /= 2) {
      if (h & 1) {
        if (least_[--h] <= pivot) return down(h, pivot, false);
      }
      if (l & 1) earlier[nearlier++] = l++;
    }
    while (nearlier > 0)
      if (const std::size_t n = earlier[--nearlier]; least_[n] <= pivot) return down(n, pivot, false);
    return -1;
  }

 private:
  void mend(std::size_t n) {
    least_[n] = std::min(least_[2 * n], least_[2 * n + 1]);
    most_[n] = std::max(most_[2 * n], most_[2 * n + 1]);
  }
  void set(long k, int rank) {
    std::size_t n = base_ + static_cast<std::size_t>(k);
    least_[n] = most_[n] = rank;
    for (n /= 2; n >= 1; n /= 2) mend(n);
  }
  // From a node that holds an entry sought to that entry: the leftmost
  // with a rank at least `pivot`, or the rightmost with one at most it.
  long down(std::size_t n, int pivot, bool leftmost) const {
    while (n < base_) {
      n *= 2;
      if (leftmost ? most_[n] < pivot : least_[n + 1] <= pivot) ++n;
    }
    return static_cast<long>(n - base_);
  }

  std::size_t base_ = 1;
  std::vector<int> least_;
  std::vector<int> most_;
};

// The sort's state: the ranks of the stretch (entry 0 is the stretch's
// first) and, for each place, the place its entry came from.
struct Sorting {
  Ranks ranks;
  std::vector<long> from;

  void exchange(long a, long b) {
    ranks.exchange(a, b);
    std::swap(from[static_cast<std::size_t>(a)], from[static_cast<std::size_t>(b)]);
  }

  // One partition of first..last (first < last) around the rank of entry
  // first; returns the place the pivot's entry ends at. Entry first is not
  // touched before the last exchange, so the down-scan always stops there
  // at the latest.
  long partition(long first, long last) {
    const int pivot = ranks[first];
    long i = first;
    long j = last + 1;
    do {
      // Up: from i + 1 on to the first rank not below the pivot, at the
      // latest last.
      const long up = ranks.firstatleast(i + 1, last, pivot);
      i = up < 0 ? last : up;
      // Down: from j - 1 back to the first rank not above it.
      j = ranks.lastatmost(first, j - 1, pivot);
      if (i < j) exchange(i, j);
    } while (i < j);
    exchange(first, j);
    return j;
  }

  void sort(long first, long last) {
    while (first < last) {
      const long j = partition(first, last);
      if (j - first < last - j) {
        sort(first, j - 1);
        first = j + 1;
      } else {
        sort(j + 1, last);
        last = j - 1;
      }
    }
  }
};

// The rank of each key of first..last among the keys there: equal keys get
// equal ranks, and a smaller key a smaller rank.
std::vector<int> rank(const std::vector<std::string>& keys, long first, long last) {
  const auto n = static_cast<std::size_t>(last - first + 1);
  std::vector<long> order(n);
  std::iota(order.begin(), order.end(), first);
  std::sort(order.begin(), order.end(), [&keys](long a, long b) { return keys[a] < keys[b]; });
  std::vector<int> ranks(n);
  int r = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && keys[order[k - 1]] < keys[order[k]]) ++r;
    ranks[static_cast<std::size_t>(order[k] - first)] = r;
  }
  return ranks;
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
  Sorting s{Ranks(rank(sortkeys, first, last)), std::vector<long>(static_cast<std::size_t>(last - first + 1))};
  std::iota(s.from.begin(), s.from.end(), first);
  s.sort(0, last - first);
  // Every entry to the place the partitions took it to.
  std::vector<long> nos(s.from.size());
  std::vector<std::string> keys(s.from.size());
  for (std::size_t k = 0; k < s.from.size(); ++k) {
    nos[k] = articlenos[static_cast<std::size_t>(s.from[k])];
    keys[k] = std::move(sortkeys[static_cast<std::size_t>(s.from[k])]);
  }
  for (std::size_t k = 0; k < s.from.size(); ++k) {
    articlenos[static_cast<std::size_t>(first) + k] = nos[k];
    sortkeys[static_cast<std::size_t>(first) + k] = std::move(keys[k]);
  }
}

}  // namespace zem
