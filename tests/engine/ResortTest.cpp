// A long list (compared in parts) that stands in the reverse of its order
// is sorted whole: the check that finds it almost sorted must not take it as
// sorted already.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "InParts.h"
#include "Ostrel.h"

namespace {

TEST(ResortTest, ALongListInReverseOrderIsSortedWhole) {
  const std::size_t n = 2 * okb::kLeastPerPart + 100;
  for (const int kind : {1, 2, 3, 4}) {
    SCOPED_TRACE(kind);
    // Every name and probability apart, so that the order is one.
    std::vector<THypotheses*> made;
    for (std::size_t i = 0; i < n; ++i) {
      auto* h = new THypotheses;
      char name[16];
      std::snprintf(name, sizeof name, "h%07zu", i);
      h->Name = name;
      h->Probability = static_cast<float>(i) / static_cast<float>(n);
      made.push_back(h);
    }
    std::vector<THypotheses*> expected = made;
    std::stable_sort(expected.begin(), expected.end(),
                     [kind](const THypotheses* a, const THypotheses* b) { return b->Compare(a, kind) != 0; });
    THypothesesList list;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) list.Append(*it);
    list.Sort(kind);
    std::vector<THypotheses*> actual;
    for (auto* h = list.FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) actual.push_back(h);
    ASSERT_EQ(actual.size(), n);
    EXPECT_TRUE(actual == expected);
  }
}

}  // namespace
