// Rule entries share blocks; entries freed in any order, with new ones made
// in between, must keep every survivor's fields and never overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <type_traits>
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

TEST(RuleEntryStorageTest, ALargeBasesEntriesKeepTheirFields) {
  // Tens of megabytes of entries, as a large base holds: they reach the
  // stretches of memory a large base takes, and one in a thousand outlives
  // the rest and the entries made after them in the room of the others.
  std::vector<std::unique_ptr<TEvidence>> entries(600000);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries[i] = std::make_unique<TEvidence>();
    entries[i]->Number = static_cast<std::int32_t>(i);
    entries[i]->ProbIfFalse = static_cast<float>(i % 1000) / 1000.0f;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i % 1000 != 7) entries[i].reset();
  }
  std::vector<std::unique_ptr<TEvidence>> later(400000);
  for (auto& entry : later) {
    entry = std::make_unique<TEvidence>();
    entry->Number = -1;
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == nullptr) continue;
    ++kept;
    ASSERT_EQ(entries[i]->Number, static_cast<std::int32_t>(i));
    ASSERT_EQ(entries[i]->ProbIfFalse, 0.007f);
  }
  EXPECT_EQ(kept, 600u);
  for (const auto& entry : later) ASSERT_EQ(entry->Number, -1);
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

namespace {

// The evidences, outcomes and outcome rule lists come from blocks of their
// own size: freed in any order, the survivors keep their fields, also when
// they outlive the thread that made them.
template <class T>
class ItemStorageTest : public ::testing::Test {};

using BlockItems = ::testing::Types<TQuestion, THypotheses, TEvidencesList>;
TYPED_TEST_SUITE(ItemStorageTest, BlockItems);

// A field each item keeps; a list keeps its number of members.
void SetMark(TQuestion& item, std::int32_t mark) { item.Number = mark; }
void SetMark(THypotheses& item, std::int32_t mark) { item.Remaining = mark; }
void SetMark(TEvidencesList& item, std::int32_t mark) {
  for (std::int32_t k = 0; k < mark % 3; ++k) item.Append(new TEvidence);
}
std::int32_t MarkOf(TQuestion& item) { return item.Number; }
std::int32_t MarkOf(THypotheses& item) { return item.Remaining; }
std::int32_t MarkOf(TEvidencesList& item) { return item.Count(); }

TYPED_TEST(ItemStorageTest, SurvivorsKeepTheirFieldsAndPlaces) {
  std::mt19937 random(5);
  std::vector<std::unique_ptr<TypeParam>> items;
  std::vector<std::unique_ptr<TypeParam>> fromThread;
  std::int32_t made = 0;
  auto make = [&made](std::vector<std::unique_ptr<TypeParam>>& into) {
    auto item = std::make_unique<TypeParam>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(item.get()) % alignof(TypeParam), 0u);
    SetMark(*item, made++);
    into.push_back(std::move(item));
  };
  std::thread maker([&] {
    for (int i = 0; i < 1500; ++i) make(fromThread);
  });
  maker.join();
  for (int i = 0; i < 4000; ++i) make(items);
  for (auto& item : fromThread) items.push_back(std::move(item));
  for (int round = 0; round < 3; ++round) {
    std::shuffle(items.begin(), items.end(), random);
    items.resize(items.size() / 2);
    for (int i = 0; i < 2000; ++i) make(items);
    std::set<const TypeParam*> places;
    for (const auto& item : items) ASSERT_TRUE(places.insert(item.get()).second);
    const TypeParam* previous = nullptr;
    for (const TypeParam* at : places) {
      if (previous != nullptr) {
        EXPECT_GE(reinterpret_cast<std::uintptr_t>(at), reinterpret_cast<std::uintptr_t>(previous) + sizeof(TypeParam));
      }
      previous = at;
    }
  }
  std::set<std::int32_t> marks;
  for (const auto& item : items) {
    const std::int32_t mark = MarkOf(*item);
    if constexpr (std::is_same_v<TypeParam, TEvidencesList>) {
      EXPECT_LT(mark, 3);
    } else {
      EXPECT_TRUE(marks.insert(mark).second);
    }
  }
}

}  // namespace
