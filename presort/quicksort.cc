// The subject sort: a quicksort with the first entry of each stretch as its
// pivot. Its partition steps fix the order in which equal keys come out, so
// they are kept exactly; only the way each step finds its answer is quick:
//
// - the keys are ranked once (equal keys, equal ranks), so a partition
//   compares whole numbers, and the keys themselves are put in their places
//   once, at the end. The ranking looks at 8 bytes of a key at a time, as one
//   number, and sorts a large group of keys by those numbers' bytes;
// - a partition that splits its stretch evenly costs a walk over it, as the
//   steps read. A lopsided one (keys in order, in reverse, rising then
//   falling, in order but for a few) would cost the same walk again for
//   nearly every entry; so after one, the stretch is sorted with scans that
//   jump: the up-scan's stop is the first entry from it on whose rank is not
//   below the pivot's, the down-scan's the last entry back from it whose rank
//   is not above it, and a tree of the least and the greatest rank of every
//   run of entries answers each in log n steps (an exchange mends the two
//   leaves' ways up). A partition then costs (exchanges + 1) * log n, and
//   once one splits evenly again, walking takes over;
// - the larger part of each partition is sorted in a loop and only the
//   smaller one by a nested call, so the nesting stays below log2(n).
//
// So every order is sorted in n log n steps, give or take a log n.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errortrap.h"
#include "platform/doscodes.h"
#include "presort/quicksort.h"

namespace zem {
namespace {

// The ranks of a stretch, with the least and the greatest rank of every
// run of entries that a node of the tree covers (leaves from `base` on).
// While the stretch is walked only the leaves are kept up to date; a part
// that is to be jumped in is built anew first.
class Ranks {
 public:
  explicit Ranks(const std::vector<int>& ranks) {
    while (base_ < ranks.size()) base_ *= 2;
    least_.assign(2 * base_, INT_MAX);
    most_.assign(2 * base_, INT_MIN);
    for (std::size_t k = 0; k < ranks.size(); ++k) least_[base_ + k] = most_[base_ + k] = ranks[k];
  }
  // The ranks in place, entry k at k.
  int* leaves() { return least_.data() + base_; }

  // Builds the nodes that lie wholly inside lo..hi from the leaves there
  // (which a walk may have changed); the jumps inside lo..hi read only those.
  void build(long lo, long hi) {
    std::size_t l = base_ + static_cast<std::size_t>(lo);
    std::size_t h = base_ + static_cast<std::size_t>(hi) + 1;
    for (std::size_t k = l; k < h; ++k) most_[k] = least_[k];
    for (l = (l + 1) / 2, h /= 2; l < h; l = (l + 1) / 2, h /= 2)
      for (std::size_t n = l; n < h; ++n) mend(n);
  }

  // An exchange while the stretch is jumped in.
  void exchange(long a, long b) {
    const std::size_t na = base_ + static_cast<std::size_t>(a);
    const std::size_t nb = base_ + static_cast<std::size_t>(b);
    if (least_[na] == least_[nb]) return;
    std::swap(least_[na], least_[nb]);
    most_[na] = least_[na];
    most_[nb] = least_[nb];
    for (std::size_t n = na / 2; n >= 1; n /= 2) mend(n);
    for (std::size_t n = nb / 2; n >= 1; n /= 2) mend(n);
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

// Entries looked at in one go on either side of a long partition.
constexpr int kBlock = 128;
// Steps a scan walks before it jumps.
constexpr long kWalk = 16;
// A partition is lopsided when its smaller part is less than this share of
// the stretch.
constexpr long kLopsided = 16;

// The sort's state: the ranks of the stretch (entry 0 is the stretch's
// first) and, for each place, the place its entry came from.
struct Sorting {
  Ranks ranks;
  std::vector<long> from;

  void exchange(long a, long b, bool jumping) {
    if (jumping) {
      ranks.exchange(a, b);
    } else {
      int* r = ranks.leaves();
      std::swap(r[a], r[b]);
    }
    std::swap(from[static_cast<std::size_t>(a)], from[static_cast<std::size_t>(b)]);
  }

  // One partition of first..last (first < last) around the rank of entry
  // first; returns the place the pivot's entry ends at. Entry first is not
  // touched before the last exchange, so the down-scan always stops there
  // at the latest.
  long partition(long first, long last, bool jumping) {
    if (!jumping && last - first > 2 * kBlock) return blockpartition(first, last);
    return partition(first, last, first, last + 1, jumping);
  }

  // The same, the scans going on from i and j, which are first and last + 1,
  // or the places of the last exchange.
  long partition(long first, long last, long i, long j, bool jumping) {
    const int* r = ranks.leaves();
    const int pivot = r[first];
    do {
      // Up: from i + 1 on to the first rank not below the pivot, at the
      // latest last. When jumping, a few steps are walked, a longer way is
      // jumped.
      const long walk = jumping ? std::min(last, i + kWalk) : last;
      do ++i;
      while (r[i] < pivot && i < walk);
      if (r[i] < pivot && i < last) {
        const long up = ranks.firstatleast(i + 1, last, pivot);
        i = up < 0 ? last : up;
      }
      // Down: from j - 1 back to the first rank not above it (entry first
      // at the latest).
      const long back = jumping ? std::max(first, j - kWalk) : first;
      do --j;
      while (r[j] > pivot && j > back);
      if (r[j] > pivot) j = ranks.lastatmost(first, j - 1, pivot);
      if (i < j) exchange(i, j, jumping);
    } while (i < j);
    exchange(first, j, jumping);
    return j;
  }

  // A partition of a long stretch while walking. Between the exchanges the
  // up-scan stops at each entry whose rank is not below the pivot's, the
  // down-scan at each whose rank is not above it, and the k-th stop of one
  // is exchanged with the k-th stop of the other; so the stops of a block of
  // entries on either side are found in one go, without a branch on each
  // rank, and exchanged pairwise, as long as the blocks looked at on the two
  // sides stay apart. What is left in the middle is scanned step by step,
  // from the last exchange on.
  long blockpartition(long first, long last) {
    int* r = ranks.leaves();
    long* f = from.data();
    const int pivot = r[first];
    long i = first;     // the last exchange
    long j = last + 1;
    long left = first + 1;  // left..right: not looked at yet
    long right = last;
    unsigned char up[kBlock];
    unsigned char down[kBlock];
    int ups = 0, upnext = 0, downs = 0, downnext = 0;
    long upbase = 0, downbase = 0;
    for (;;) {
      if (upnext == ups) {
        if (right - left + 1 < kBlock) break;
        upbase = left;
        ups = upnext = 0;
        for (int t = 0; t < kBlock; ++t) {
          up[ups] = static_cast<unsigned char>(t);
          ups += r[left + t] >= pivot;
        }
        left += kBlock;
        continue;
      }
      if (downnext == downs) {
        if (right - left + 1 < kBlock) break;
        downbase = right;
        downs = downnext = 0;
        for (int t = 0; t < kBlock; ++t) {
          down[downs] = static_cast<unsigned char>(t);
          downs += r[right - t] <= pivot;
        }
        right -= kBlock;
        continue;
      }
      const int pairs = std::min(ups - upnext, downs - downnext);
      for (int k = 0; k < pairs; ++k) {
        const long a = upbase + up[upnext + k];
        const long b = downbase - down[downnext + k];
        std::swap(r[a], r[b]);
        std::swap(f[a], f[b]);
      }
      upnext += pairs;
      downnext += pairs;
      i = upbase + up[upnext - 1];
      j = downbase - down[downnext - 1];
    }
    return partition(first, last, i, j, false);
  }

  void sort(long first, long last, bool jumping) {
    while (first < last) {
      const long j = partition(first, last, jumping);
      const bool lopsided = std::min(j - first, last - j) < (last - first + 1) / kLopsided;
      if (lopsided && !jumping) ranks.build(first, last);
      jumping = lopsided;
      if (j - first < last - j) {
        sort(first, j - 1, jumping);
        first = j + 1;
      } else {
        sort(j + 1, last, jumping);
        last = j - 1;
      }
    }
  }
};

// A key in the ranking: its 8 bytes from some depth on, as one number (zeros
// behind its end), how many bytes it has from there (9: more than 8), and its
// entry (from the stretch's first).
struct Ranked {
  unsigned long long chunk;
  unsigned tail;
  unsigned at;
  bool operator<(const Ranked& o) const { return chunk != o.chunk ? chunk < o.chunk : tail < o.tail; }
};

void chunkat(std::string_view key, std::size_t depth, Ranked& item) {
  const std::size_t left = key.size() - depth;
  unsigned long long chunk = 0;
  if (left >= 8) {
    std::memcpy(&chunk, key.data() + depth, 8);
    if constexpr (std::endian::native == std::endian::little) chunk = __builtin_bswap64(chunk);
    item.tail = left > 8 ? 9 : 8;
  } else {
    for (std::size_t b = 0; b < left; ++b)
      chunk |= static_cast<unsigned long long>(static_cast<unsigned char>(key[depth + b])) << (56 - 8 * b);
    item.tail = static_cast<unsigned>(left);
  }
  item.chunk = chunk;
}

// From this many items on, a group is sorted by its digits: the byte count
// first, then the 8 bytes from the last to the first, each pass stable, and
// a pass left out where every item has the same digit.
constexpr std::size_t kRadixFrom = 512;

void radixsort(Ranked* items, std::size_t n, std::vector<Ranked>& spare) {
  if (spare.size() < n) spare.resize(n);
  std::size_t count[9][256] = {};
  for (std::size_t k = 0; k < n; ++k) {
    ++count[0][items[k].tail];
    for (int b = 0; b < 8; ++b) ++count[b + 1][(items[k].chunk >> (8 * b)) & 255];
  }
  Ranked* from = items;
  Ranked* to = spare.data();
  for (int d = 0; d < 9; ++d) {
    std::size_t* c = count[d];
    const std::size_t first = d == 0 ? items[0].tail : (items[0].chunk >> (8 * (d - 1))) & 255;
    if (c[first] == n) continue;
    std::size_t at = 0;
    for (int v = 0; v < 256; ++v) {
      const std::size_t m = c[v];
      c[v] = at;
      at += m;
    }
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t v = d == 0 ? from[k].tail : (from[k].chunk >> (8 * (d - 1))) & 255;
      to[c[v]++] = from[k];
    }
    std::swap(from, to);
  }
  if (from != items) std::copy(from, from + n, items);
}

// Ranks items lo..hi, whose keys agree in their first `depth` bytes, by
// their keys, 8 bytes at a time as one number, so that most comparisons need
// no look at the keys themselves: in key order, each key that differs from
// the one before takes the next rank.
void rankfrom(const std::string_view* keys, std::vector<Ranked>& items, std::size_t lo, std::size_t hi,
              std::size_t depth, std::vector<int>& ranks, int& next, std::vector<Ranked>& spare) {
  for (std::size_t k = lo; k < hi; ++k) chunkat(keys[items[k].at], depth, items[k]);
  if (hi - lo < kRadixFrom)
    std::sort(items.begin() + static_cast<long>(lo), items.begin() + static_cast<long>(hi));
  else
    radixsort(items.data() + lo, hi - lo, spare);
  for (std::size_t k = lo; k < hi;) {
    std::size_t end = k + 1;
    while (end < hi && !(items[k] < items[end])) ++end;
    if (end - k > 1 && items[k].tail == 9) {
      rankfrom(keys, items, k, end, depth + 8, ranks, next, spare);
    } else {
      for (std::size_t e = k; e < end; ++e) ranks[items[e].at] = next;
      ++next;
    }
    k = end;
  }
}

// The rank of each of n keys among them: equal keys get equal ranks, and a
// smaller key a smaller rank.
std::vector<int> rank(const std::string_view* keys, std::size_t n) {
  std::vector<Ranked> items(n);
  for (std::size_t k = 0; k < n; ++k) items[k].at = static_cast<unsigned>(k);
  std::vector<int> ranks(n);
  int next = 0;
  std::vector<Ranked> spare;
  rankfrom(keys, items, 0, n, 0, ranks, next, spare);
  return ranks;
}

// Where the partitions take each entry of first..last: place k (from the
// stretch's first) gets the entry that stood at first + from[k].
std::vector<long> partitions(Sys& sys, std::size_t tables, const std::string_view* keys, long first, long last) {
  enter(sys, "quicksort", false);
  if (first >= last) return {};
  if (first < 0 || last >= static_cast<long>(tables)) {
    fail(sys, kSubscriptOutOfRange);
    return {};
  }
  const auto n = static_cast<std::size_t>(last - first + 1);
  Sorting s{Ranks(rank(keys + first, n)), std::vector<long>(n)};
  std::iota(s.from.begin(), s.from.end(), 0L);
  s.sort(0, last - first, false);
  return std::move(s.from);
}

// Puts every entry of the table from `first` on where the partitions took it.
template <class Entry>
void place(std::vector<Entry>& table, long first, const std::vector<long>& from) {
  std::vector<Entry> moved(from.size());
  const auto base = table.begin() + first;
  for (std::size_t k = 0; k < from.size(); ++k) moved[k] = std::move(base[from[k]]);
  std::move(moved.begin(), moved.end(), base);
}

}  // namespace

void quicksort(Sys& sys, std::vector<long>& articlenos, std::vector<std::string_view>& sortkeys, long first,
               long last) {
  const std::vector<long> from =
      partitions(sys, std::min(articlenos.size(), sortkeys.size()), sortkeys.data(), first, last);
  if (from.empty()) return;
  place(articlenos, first, from);
  place(sortkeys, first, from);
}

}  // namespace zem
