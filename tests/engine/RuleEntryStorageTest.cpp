// Rule entries share blocks; entries freed in any order, with new ones made
// in between, must keep every survivor's fields and never overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Ostrel.h"

namespace {

TEST(RuleEntryStorageTest, EntriesFreedInAnyOrderKeepTheOthers) {
  std::mt19937 random(3);
  std::vector<std::unique_ptr<TEvidence>> entries;
  std::int32_t made = 0;
  auto make = [&]() {
    auto entry = std::make_unique<TEvidence>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entry.get()) % alignof(TEvidence), 0u);
    entry->Number = made;
    entry->ProbIfTrue = static_cast<float>(made) * 0.5f;
    ++made;
    entries.push_back(std::move(entry));
  };
  for (int i = 0; i < 5000; ++i) make();  // several blocks
  for (int round = 0; round < 4; ++round) {
    std::shuffle(entries.begin(), entries.end(), random);
    entries.resize(entries.size() / 3);
    for (int i = 0; i < 3000; ++i) make();
    std::set<const TEvidence*> places;
    for (const auto& e : entries) {
      EXPECT_EQ(e->ProbIfTrue, static_cast<float>(e->Number) * 0.5f);
      const auto at = reinterpret_cast<std::uintptr_t>(e.get());
      EXPECT_TRUE(places.insert(e.get()).second);
      auto next = places.upper_bound(e.get());
      if (next != places.end()) {
        EXPECT_GE(reinterpret_cast<std::uintptr_t>(*next), at + sizeof(TEvidence));
      }
    }
  }
  entries.clear();
  make();  // a fresh entry after every block was given back
  EXPECT_EQ(entries.back()->Number, made - 1);
}

TEST(RuleEntryStorageTest, EntriesOutliveTheThreadThatMadeThem) {
  // A thread's current block is handed back when the thread ends; entries
  // cut from it stay good until they are freed, here or there.
  std::vector<std::unique_ptr<TEvidence>> kept;
  std::thread maker([&kept] {
    std::vector<std::unique_ptr<TEvidence>> local;
    for (std::int32_t i = 0; i < 3000; ++i) {
      auto entry = std::make_unique<TEvidence>();
      entry->Number = i;
      (i % 2 == 0 ? kept : local).push_back(std::move(entry));
    }
  });
  maker.join();
  ASSERT_EQ(kept.size(), 1500u);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->Number, static_cast<std::int32_t>(2 * i));
  kept.clear();
  auto fresh = std::make_unique<TEvidence>();
  EXPECT_EQ(fresh->Number, 0);
}

}  // namespace
