// An outcome's rule entries live in its list: outcomes destroyed in any order,
// with new ones made in between and on other threads, leave every survivor's
// entries whole, in order and apart from each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Ostrel.h"

namespace {

// An outcome whose entries tell its mark: count mark % 7 + 1, P(E|H) from
// mark on.
std::unique_ptr<THypotheses> MarkedOutcome(std::int32_t mark) {
  auto h = std::make_unique<THypotheses>();
  h->Remaining = mark;
  for (std::int32_t k = 0; k <= mark % 7; ++k) {
    h->Rules.Append({nullptr, static_cast<float>(mark + k), static_cast<float>(mark % 1000) / 1000.0f});
  }
  return h;
}

void ExpectMarked(const THypotheses& h) {
  const std::int32_t mark = h.Remaining;
  ASSERT_EQ(h.Rules.Count(), mark % 7 + 1);
  std::int32_t k = 0;
  for (const TEvidence& e : h.Rules) {
    EXPECT_EQ(e.ProbIfTrue, static_cast<float>(mark + k));
    EXPECT_EQ(e.ProbIfFalse, static_cast<float>(mark % 1000) / 1000.0f);
    ++k;
  }
}

TEST(RuleEntryStoreTest, SurvivorsKeepTheirEntries) {
  std::mt19937 random(5);
  std::vector<std::unique_ptr<THypotheses>> outcomes;
  std::int32_t made = 0;
  std::thread maker([&outcomes, &made] {
    for (int i = 0; i < 1500; ++i) outcomes.push_back(MarkedOutcome(made++));
  });
  maker.join();
  for (int i = 0; i < 4000; ++i) outcomes.push_back(MarkedOutcome(made++));
  for (int round = 0; round < 3; ++round) {
    std::shuffle(outcomes.begin(), outcomes.end(), random);
    outcomes.resize(outcomes.size() / 2);
    for (int i = 0; i < 2000; ++i) outcomes.push_back(MarkedOutcome(made++));
    for (const auto& h : outcomes) ExpectMarked(*h);
  }
  // A large base's worth of entries in one list: they keep their fields too.
  TEvidencesList large;
  for (std::int32_t i = 0; i < 600000; ++i) {
    large.Append({nullptr, static_cast<float>(i), static_cast<float>(i % 1000) / 1000.0f});
  }
  std::int32_t i = 0;
  for (const TEvidence& e : large) {
    ASSERT_EQ(e.ProbIfTrue, static_cast<float>(i));
    ASSERT_EQ(e.ProbIfFalse, static_cast<float>(i % 1000) / 1000.0f);
    ++i;
  }
}

}  // namespace
