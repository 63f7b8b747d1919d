#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "presort/quicksort.h"
#include "tests/testkit.h"

namespace zem {
namespace {

using Numbers = std::vector<long>;
using Keys = std::vector<std::string>;

// The partition steps written out as plainly as they read, recursion and all.
void plainquicksort(Numbers& nos, Keys& keys, long first, long last) {
  if (first >= last) return;
  long i = first;
  long j = last + 1;
  const std::string pivot = keys[first];
  for (;;) {
    i = i + 1;
    while (keys[i] < pivot && i != last) i = i + 1;
    j = j - 1;
    while (keys[j] > pivot && j != first) j = j - 1;
    if (i < j) {
      std::swap(nos[i], nos[j]);
      std::swap(keys[i], keys[j]);
    }
    if (!(i < j)) break;
  }
  std::swap(nos[first], nos[j]);
  std::swap(keys[first], keys[j]);
  plainquicksort(nos, keys, first, j - 1);
  plainquicksort(nos, keys, j + 1, last);
}

// Tables with entry 0 unused, entry k holding article k and its key.
struct Tables {
  explicit Tables(const Keys& input) : nos(input.size() + 1), keys(1) {
    for (long k = 0; k <= static_cast<long>(input.size()); ++k) nos[k] = k;
    keys.insert(keys.end(), input.begin(), input.end());
  }
  long last() const { return static_cast<long>(keys.size()) - 1; }
  Numbers order() const { return Numbers(nos.begin() + 1, nos.end()); }
  Numbers nos;
  Keys keys;
};

// The sort over keys held as strings, as views of them.
void quicksort(Sys& sys, Numbers& nos, Keys& keys, long first, long last) {
  std::vector<std::string_view> views(keys.begin(), keys.end());
  zem::quicksort(sys, nos, views, first, last);
  Keys sorted(views.begin(), views.end());
  keys = std::move(sorted);
}

Numbers quicksorted(Sys& sys, const Keys& input) {
  Tables t(input);
  sys.err.procname.clear();
  quicksort(sys, t.nos, t.keys, 1, t.last());
  EXPECT_EQ(sys.err.procname, "quicksort");
  return t.order();
}

Numbers plainsorted(const Keys& input) {
  Tables t(input);
  plainquicksort(t.nos, t.keys, 1, t.last());
  return t.order();
}

TEST(Quicksort, WorkedResults) {
  struct Case {
    Keys keys;
    Numbers order;
  };
  const Case cases[] = {
      {{"A", "A", "A"}, {3, 1, 2}},
      {{"A", "A", "A", "A"}, {4, 3, 1, 2}},
      {{"A", "A", "A", "A", "A"}, {5, 4, 1, 2, 3}},
      {{"B", "A", "A"}, {2, 3, 1}},
      {{"B", "A"}, {2, 1}},
      {{"A", "B"}, {1, 2}},
      {{"X", "", "Y", ""}, {2, 4, 1, 3}},
      {{"C", "B", "A"}, {3, 2, 1}},
      {{"A", "B", "C", "D", "E"}, {1, 2, 3, 4, 5}},
      // Bytes compare unsigned; a beginning is smaller than the longer key.
      {{"\x80", "A"}, {2, 1}},
      {{"AB", "A"}, {2, 1}},
      {{"A"}, {1}},
      {{}, {}},
  };
  testing::Rig rig;
  for (const Case& c : cases) EXPECT_EQ(quicksorted(rig.sys, c.keys), c.order) << ::testing::PrintToString(c.keys);
}

TEST(Quicksort, StretchOutsideIsLeftAlone) {
  testing::Rig rig;
  Tables t({"C", "B", "A", "D"});
  quicksort(rig.sys, t.nos, t.keys, 2, 3);
  EXPECT_EQ(t.order(), (Numbers{1, 3, 2, 4}));
  quicksort(rig.sys, t.nos, t.keys, 3, 1);
  EXPECT_EQ(t.order(), (Numbers{1, 3, 2, 4}));
}

// Tables of every shape the sort meets, against the plain steps: random,
// few distinct keys, all equal, sorted, in order but for a few keys put in
// anywhere, descending, rising then falling (organ pipe).
TEST(Quicksort, SameOrderAsThePlainSteps) {
  const std::string alphabet[] = {"", "A", std::string("A\0", 2), "AB", "B", "\xE9", "PIC.JPG () 1/2", "PIC.JPG () 1/2 ",
                                  "PIC.JPG () 2/2"};
  testing::Rig rig;
  std::mt19937 rng(20240601);
  auto word = [&rng](int distinct) {
    // Some share long beginnings, as the subjects of one posting do.
    char name[32];
    const char* shape = rng() % 2 ? "K%05u" : "THREAD NUMBER %u";
    std::snprintf(name, sizeof name, shape, static_cast<unsigned>(rng() % static_cast<unsigned>(distinct)));
    return std::string(name);
  };
  for (int round = 0; round < 1500; ++round) {
    // Now and then a table large enough for its keys to be ranked by their bytes.
    const std::size_t size = rng() % (round % 100 == 0 ? 3000 : round % 10 == 0 ? 400 : 40);
    const int distinct = 1 + static_cast<int>(rng() % 9);
    Keys few(size);
    for (auto& k : few) k = alphabet[rng() % distinct];
    Keys many(size);
    for (auto& k : many) k = word(1 + static_cast<int>(size));
    Keys sorted = many;
    std::sort(sorted.begin(), sorted.end());
    Keys nearly = sorted;
    for (int n = static_cast<int>(rng() % 6); n > 0 && !nearly.empty(); --n)
      nearly.insert(nearly.begin() + static_cast<long>(rng() % nearly.size()), word(1 + static_cast<int>(size)));
    Keys appended = sorted;
    for (int n = static_cast<int>(rng() % 6); n > 0; --n) appended.push_back(word(1 + static_cast<int>(size)));
    Keys descending = sorted;
    std::reverse(descending.begin(), descending.end());
    Keys organ = sorted;
    std::reverse(organ.begin() + static_cast<long>(size / 2), organ.end());
    Keys sortedfew = few;
    std::sort(sortedfew.begin(), sortedfew.end());
    Keys descendingfew = sortedfew;
    std::reverse(descendingfew.begin(), descendingfew.end());
    const Keys equal(size, "A");
    for (const Keys* shape : std::initializer_list<const Keys*>{&few, &many, &sorted, &nearly, &appended, &descending, &organ, &sortedfew,
                              &descendingfew, &equal})
      ASSERT_EQ(quicksorted(rig.sys, *shape), plainsorted(*shape)) << ::testing::PrintToString(*shape);
  }
}

// Ordered keys would nest one call per entry; with runs of equal keys each
// run comes out as the equal keys of its size do.
TEST(Quicksort, LongOrderedTable) {
  std::mt19937 rng(7);
  Keys keys;
  std::vector<std::pair<long, long>> runs;  // first entry and size of each run
  for (int run = 0; keys.size() < 300000; ++run) {
    long size = 1 + static_cast<long>(rng() % 5);
    runs.push_back({static_cast<long>(keys.size()) + 1, size});
    char name[16];
    std::snprintf(name, sizeof name, "K%08d", run);
    keys.insert(keys.end(), static_cast<std::size_t>(size), name);
  }
  testing::Rig rig;
  Numbers got = quicksorted(rig.sys, keys);
  for (auto [first, size] : runs) {
    Numbers run = plainsorted(Keys(static_cast<std::size_t>(size), "A"));
    for (long k = 0; k < size; ++k) ASSERT_EQ(got[first - 1 + k], first + run[k] - 1) << "run at " << first;
  }
}

}  // namespace
}  // namespace zem
