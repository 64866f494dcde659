// The index of the rule entries the inference works from: shared by the
// answer, the sums, the reset and the withdrawal, private to the engine.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Inference.h"
#include "Ostrel.h"

namespace okb {

// How far ahead a scan over every outcome or evidence asks for the items.
constexpr std::size_t kAhead = 64;

// How far ahead a scan over every rule entry asks for the entries.
constexpr std::size_t kEntriesAhead = 64;

inline bool Counts(std::int8_t state) { return state == Active || state == Nonactive; }

inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Where the rule entries lie, by outcome and by evidence, and what the last
// significances were computed from. The entries themselves are read where
// the outcomes' lists hold them. It covers any lists, loaded or built by
// hand: evidences are known by ids (a listed evidence's id is its Number
// where that is in range and not taken, as in every loaded base), outcomes
// by their place in the list when the index was built. It stands while no
// item was appended to the lists it was built from (they share one counter
// with it, see CountAppendsIn); a reorder is followed, a hand edit of an
// entry's probabilities is read as it is made, and one of its evidence is
// seen by the next reset (EntriesAsIndexed).
struct TInferenceIndex {
  // Items appended since the build to the lists it was built from: the
  // evidences, the outcomes and every outcome's rule entries.
  std::shared_ptr<std::uint64_t> appends;
  bool withQuestions = false;
  bool withOutcomes = false;
  // Evidences by id: the listed ones below listed, then those that rule
  // entries name outside the list. The walk over the lists clears the sums
  // of the listed ones only; the others' sums grow from what they hold.
  std::vector<TQuestion*> questions;
  std::size_t listed = 0;
  // The ids that are not the evidence's Number.
  std::unordered_map<const TQuestion*, std::int32_t> otherIds;
  std::vector<THypotheses*> outcomes;  // by outcome id
  // Rule entries of outcome h: entryBegin[h] .. entryBegin[h + 1] - 1.
  std::vector<std::int32_t> entryBegin;
  // What the sums read of each entry, together: they visit the entries of
  // one evidence, which lie far apart, and one line then tells where it is.
  struct TEntryTerms {
    const TEvidence* entry;  // where the outcome's list holds it
    std::int32_t question;   // evidence id, -1 for none
    std::int32_t outcome;
  };
  std::vector<TEntryTerms> entryTerms;
  // Entries naming evidence q: postings[postingBegin[q] ..], by outcome id,
  // then entry order.
  std::vector<std::int32_t> postingBegin;
  std::vector<std::int32_t> postings;
  // Outcome ids by item, made when first needed.
  std::unordered_map<const THypotheses*, std::int32_t> outcomeIds;
  // Outcome ids by the items' addresses: a scan over every outcome in this
  // order steps forward through memory instead of jumping about.
  std::vector<std::int32_t> byAddress;
  // Some entry has no evidence.
  bool unresolved = false;

  // The state of the last significances.
  bool sumsCurrent = false;
  std::vector<std::int32_t> order;        // outcome ids in list order
  std::vector<std::int32_t> position;     // list position by outcome id
  std::vector<const TVoidItem*> nextOf;   // the next outcome in that order, by outcome id
  std::vector<float> probability;         // by outcome id
  std::vector<std::uint8_t> live;         // Remaining > 0, by outcome id
  std::vector<float> significance;        // by evidence id
  std::vector<std::uint8_t> counted;      // Active or Nonactive, by evidence id
  // Work vectors, kept so that an answer allocates nothing.
  std::vector<std::int32_t> newOrder;
  std::vector<std::uint8_t> changed;
  std::vector<std::uint8_t> dirty;
  std::vector<std::int32_t> terms;

  // Throws only std::bad_alloc.
  void Build(TOstrel& engine);
  // The evidence's id, or -1 when no list or entry the index was built
  // from names it.
  std::int32_t IdOf(const TQuestion* q) const {
    const std::int32_t number = q->Number;
    if (number >= 0 && static_cast<std::size_t>(number) < questions.size() &&
        questions[static_cast<std::size_t>(number)] == q) {
      return number;
    }
    if (otherIds.empty()) return -1;
    const auto it = otherIds.find(q);
    return it == otherIds.end() ? -1 : it->second;
  }
  // What a sum of evidence id starts from, as the walk leaves it.
  float Base(std::size_t id) const { return id < listed ? 0.0f : questions[id]->Significance; }
};

// The index made again from the lists; null without the memory for it.
TInferenceIndex* Rebuilt(TOstrel& engine);

// The index of the engine, built or rebuilt as needed; null without the
// memory for it.
TInferenceIndex* CurrentIndex(TOstrel& engine);

// The outcome ids in list order; false when the list no longer holds exactly
// the outcomes of the index.
bool OutcomeOrder(TOstrel& engine, TInferenceIndex& index, std::vector<std::int32_t>& order);

// The order of the outcomes into the index's newOrder, with the index made
// again from the lists (rebuilt true) when they no longer hold its outcomes
// (relinked by hand); null without memory.
TInferenceIndex* OrderedIndex(TOstrel& engine, TInferenceIndex* index, std::vector<std::int32_t>*& order,
                              bool& rebuilt);

// Whether every rule entry still names the evidence the index gave it.
bool EntriesAsIndexed(const TInferenceIndex& index);

// The one place terms of significance are added. forEach(visit) calls
// visit(e) for the rule entries whose terms are wanted, in the order they
// are to be added: outcomes in list order, each one's entries in order, as
// the walk over the lists adds them; that order decides the bits of every
// single-precision sum. Each term, weighed with weight(outcome id), goes
// into the sum of its entry's evidence.
template <class Weight, class ForEach>
void AddTerms(const TInferenceIndex& index, Weight weight, std::vector<float>& significance, ForEach forEach) {
  forEach([&](std::int32_t e) {
    const TInferenceIndex::TEntryTerms& t = index.entryTerms[static_cast<std::size_t>(e)];
    const TEvidence& entry = *t.entry;
    significance[static_cast<std::size_t>(t.question)] +=
        DiscriminationTerm(entry.ProbIfTrue, entry.ProbIfFalse, weight(t.outcome));
  });
}

}  // namespace okb
