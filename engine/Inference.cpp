#include "Inference.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <functional>
#include <new>
#include <unordered_map>
#include <vector>

#include "InParts.h"
#include "Ostrel.h"

namespace okb {


// How far ahead a scan over every outcome or evidence asks for the items.
constexpr std::size_t kAhead = 64;


float RevisedProbability(float c, float b, float d, float a, bool asCertainty) {
  if (b == d) {
    return c;
  }
  const double bb = b;
  const double dd = d;
  const double cc = c;
  const double aa = a;
  double revised;
  if (!asCertainty) {
    const double xDenominator = bb * cc + (1.0 - cc) * dd;
    const double zDenominator = (1.0 - bb) * cc + (1.0 - dd) * (1.0 - cc);
    if (xDenominator == 0.0 || zDenominator == 0.0) {
      return c;
    }
    const double x = bb * cc / xDenominator;
    const double z = (1.0 - bb) * cc / zDenominator;
    revised = aa * x + (1.0 - aa) * z;
  } else {
    // The probability of the evidence, kept in single precision.
    const double f = static_cast<float>(cc * bb + (1.0 - cc) * dd);
    if (aa >= 0.5) {
      if (f == 0.0) {
        return c;
      }
      revised = cc * (1.0 + 2.0 * (aa - 0.5) * (bb / f - 1.0));
    } else {
      if (f == 1.0) {
        return c;
      }
      revised = cc * (1.0 + 2.0 * (aa - 0.5) * (bb - (1.0 - bb) * f / (1.0 - f)));
    }
  }
  if (!RepresentableAsSingle(revised)) {
    return c;
  }
  return static_cast<float>(revised);
}

void ReviseOutcome(THypotheses* h, const TEvidence* entry, float answer, bool asCertainty) {
  --h->Remaining;
  h->Probability = RevisedProbability(h->Probability, entry->ProbIfTrue, entry->ProbIfFalse, answer, asCertainty);
  if (static_cast<double>(h->Probability) >= kSettledTrue) {
    h->Probability = 1.0f;
    h->Remaining = 0;
  }
  if (static_cast<double>(h->Probability) <= kSettledFalse) {
    h->Probability = 0.0f;
    h->Remaining = 0;
  }
}

}  // namespace okb

using okb::DiscriminationTerm;

void TOstrel::SelectNextQuestion() {
  TQuestion* best = nullptr;
  float bestSignificance = 0.0f;
  const std::vector<TVoidItem*>* inOrder = Questions != nullptr ? Questions->CheckedItemsInOrder() : nullptr;
  if (inOrder != nullptr) {
    const std::size_t n = inOrder->size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + okb::kAhead < n) __builtin_prefetch(&static_cast<const TQuestion*>((*inOrder)[k + okb::kAhead])->State);
      auto* q = static_cast<TQuestion*>((*inOrder)[k]);
      if (q->State == Active && q->Significance > bestSignificance) {
        best = q;
        bestSignificance = q->Significance;
      }
    }
    Questions->Current = nullptr;  // where the walk leaves it
  } else if (Questions != nullptr) {
    for (Questions->Current = Questions->First; Questions->Current != nullptr;
         Questions->Current = Questions->Current->Next) {
      auto* q = Questions->CurrentItem();
      if (q->State == Active && q->Significance > bestSignificance) {
        best = q;
        bestSignificance = q->Significance;
      }
    }
  }
  CurrentQuestion = best;
  if (best != nullptr) {
    best->State = Used;
  }
}

namespace {

void ReviseOutcomesByWalk(THypothesesList* Hypotheses, TQuestion* CurrentQuestion, float answer,
                          bool asCertainty) {
  if (Hypotheses != nullptr) {
    for (Hypotheses->Current = Hypotheses->First; Hypotheses->Current != nullptr;
         Hypotheses->Current = Hypotheses->Current->Next) {
      auto* h = Hypotheses->CurrentItem();
      if (h->Remaining < 1) {
        continue;
      }
      TEvidence* entry = nullptr;
      for (h->Rules->Current = h->Rules->First; h->Rules->Current != nullptr;
           h->Rules->Current = h->Rules->Current->Next) {
        if (h->Rules->CurrentItem()->Question == CurrentQuestion) {
          entry = h->Rules->CurrentItem();
          break;
        }
      }
      if (entry == nullptr) {
        continue;
      }
      okb::ReviseOutcome(h, entry, answer, asCertainty);
    }
  }
}

}  // namespace

void TEvidencesList::Append(TVoidItem* item) {
  if (appends_ != nullptr) ++*appends_;
  TVoidList::Append(item);
}

void TEvidencesList::AppendChain(TEvidence* first, TEvidence* last, std::uint64_t count) {
  if (first == nullptr) return;
  if (appends_ != nullptr) *appends_ += count;
  TVoidList::AppendChain(first, last, count);
}

namespace okb {

// The rule entries in arrays, by outcome and by evidence, and what the last
// significances were computed from. Evidences are known by their numbers
// (0 .. n - 1 in a loaded base), outcomes by their place in the list when the
// index was built. It stands while both lists are the same lists with the
// same items and no rule entry was appended to the rule lists it was built
// from; a base not laid out that way is left to the plain walks.
struct TInferenceIndex {
  // Entries appended since the build to the rule lists of the outcomes it
  // was built from (shared with those lists; see CountAppendsIn).
  std::shared_ptr<std::uint64_t> appends;
  std::uint64_t questionsSerial = 0;
  std::uint64_t questionsMembers = 0;
  std::uint64_t outcomesSerial = 0;
  std::uint64_t outcomesMembers = 0;
  std::vector<TQuestion*> questions;  // by number
  std::vector<THypotheses*> outcomes;  // by outcome id
  // Rule entries of outcome h: entryBegin[h] .. entryBegin[h + 1] - 1.
  std::vector<std::int32_t> entryBegin;
  std::vector<const TEvidence*> entries;
  // What the sums read of each entry, together: they visit the entries of
  // one evidence, which lie far apart, and one line then holds it all.
  struct TEntryTerms {
    float ifTrue;           // P(E|H)
    float ifFalse;          // P(E|not H)
    std::int32_t question;  // evidence number, -1 for none
    std::int32_t outcome;
  };
  std::vector<TEntryTerms> entryTerms;
  // Entries naming evidence q: postings[postingBegin[q] ..], by outcome id,
  // then entry order.
  std::vector<std::int32_t> postingBegin;
  std::vector<std::int32_t> postings;
  // The outcome list's order as a caller last saw it, with the list's order
  // version then.
  std::vector<THypotheses*> noted;
  std::uint64_t notedVersion = 0;
  bool notedValid = false;
  // Outcome ids by item, made when first needed.
  std::unordered_map<const THypotheses*, std::int32_t> outcomeIds;
  // Outcome ids by the items' addresses: a scan over every outcome in this
  // order steps forward through memory instead of jumping about.
  std::vector<std::int32_t> byAddress;
  // Some entry has no evidence.
  bool unresolved = false;

  // The state of the last significances.
  bool sumsCurrent = false;
  std::uint64_t orderVersion = 0;      // of the outcome list when order was taken
  std::vector<std::int32_t> order;     // outcome ids in list order
  std::vector<std::int32_t> position;  // list position by outcome id
  std::vector<float> probability;      // by outcome id
  std::vector<std::uint8_t> live;      // Remaining > 0, by outcome id
  std::vector<float> significance;     // by number
  std::vector<std::uint8_t> counted;   // Active or Nonactive, by number
  // Work vectors, kept so that an answer allocates nothing.
  std::vector<std::int32_t> newOrder;
  std::vector<std::uint8_t> changed;
  std::vector<std::uint8_t> dirty;
  std::vector<std::int32_t> terms;

  bool Build(TOstrel& engine);
};

namespace {

bool Counts(std::int8_t state) { return state == Active || state == Nonactive; }

// How far ahead a scan over every rule entry asks for the entries.
constexpr std::size_t kEntriesAhead = 64;

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

bool TInferenceIndex::Build(TOstrel& engine) {
  *this = TInferenceIndex{};
  appends = std::make_shared<std::uint64_t>(0);
  questionsSerial = engine.Questions->Serial();
  questionsMembers = engine.Questions->MembersVersion();
  outcomesSerial = engine.Hypotheses->Serial();
  outcomesMembers = engine.Hypotheses->MembersVersion();
  for (TQuestion* q = engine.Questions->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    questions.push_back(q);
  }
  const std::size_t n = questions.size();
  std::vector<TQuestion*> byNumber(n, nullptr);
  for (TQuestion* q : questions) {
    if (q->Number < 0 || static_cast<std::size_t>(q->Number) >= n) return false;
    TQuestion*& slot = byNumber[static_cast<std::size_t>(q->Number)];
    if (slot != nullptr) return false;
    slot = q;
  }
  questions = std::move(byNumber);
  std::vector<std::int32_t> perQuestion(n + 1, 0);
  // Counted first: arrays of millions grown by doubling would be copied and
  // fresh pages touched several times over.
  std::size_t outcomeCount = 0;
  std::size_t entryCount = 0;
  for (THypotheses* h = engine.Hypotheses->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    ++outcomeCount;
    for (const TEvidence* e = h->Rules->FirstItem(); e != nullptr; e = TEvidencesList::NextOf(e)) ++entryCount;
  }
  outcomes.reserve(outcomeCount);
  entryBegin.reserve(outcomeCount + 1);
  entries.reserve(entryCount);
  entryTerms.reserve(entryCount);
  for (THypotheses* h = engine.Hypotheses->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    const auto id = static_cast<std::int32_t>(outcomes.size());
    outcomes.push_back(h);
    h->Rules->CountAppendsIn(appends);
    entryBegin.push_back(static_cast<std::int32_t>(entries.size()));
    for (const TEvidence* e = h->Rules->FirstItem(); e != nullptr; e = TEvidencesList::NextOf(e)) {
      std::int32_t number = -1;
      if (e->Question == nullptr) unresolved = true;
      if (e->Question != nullptr) {
        // The entry's own number names its evidence unless the entry was
        // changed by hand; reading it spares a visit to every evidence of
        // every entry, which for a large base are scattered in memory.
        const auto own = static_cast<std::size_t>(e->Number);
        number = e->Number >= 0 && own < n && questions[own] == e->Question ? e->Number : e->Question->Number;
        // An entry for an evidence outside the list is summed into that
        // evidence by the plain walk; the index does not follow it.
        if (number < 0 || static_cast<std::size_t>(number) >= n ||
            questions[static_cast<std::size_t>(number)] != e->Question) {
          return false;
        }
        ++perQuestion[static_cast<std::size_t>(number) + 1];
      }
      entries.push_back(e);
      entryTerms.push_back({e->ProbIfTrue, e->ProbIfFalse, number, id});
    }
  }
  entryBegin.push_back(static_cast<std::int32_t>(entries.size()));
  byAddress.resize(outcomes.size());
  for (std::size_t id = 0; id < outcomes.size(); ++id) byAddress[id] = static_cast<std::int32_t>(id);
  std::sort(byAddress.begin(), byAddress.end(), [this](std::int32_t a, std::int32_t b) {
    return std::less<const THypotheses*>()(outcomes[static_cast<std::size_t>(a)], outcomes[static_cast<std::size_t>(b)]);
  });
  for (std::size_t q = 0; q < n; ++q) perQuestion[q + 1] += perQuestion[q];
  postingBegin = perQuestion;
  postings.assign(static_cast<std::size_t>(perQuestion[n]), 0);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entryTerms[e].question < 0) continue;
    postings[static_cast<std::size_t>(perQuestion[static_cast<std::size_t>(entryTerms[e].question)]++)] =
        static_cast<std::int32_t>(e);
  }
  return true;
}

namespace {

// The outcome ids in list order; false when the list no longer holds exactly
// the outcomes of the index.
bool OutcomeOrder(TOstrel& engine, TInferenceIndex& index, std::vector<std::int32_t>& order) {
  order.clear();
  const std::size_t n = index.outcomes.size();
  // Between answers most outcomes keep their order: a cursor over the
  // previous order meets them, stepping over those already placed and over
  // one that moved; the others are looked up.
  const bool previous = index.sumsCurrent && index.order.size() == n;
  const auto previousAt = [&index, previous](std::size_t j) {
    return previous ? index.order[j] : static_cast<std::int32_t>(j);
  };
  std::vector<std::uint8_t> seen(n, 0);
  auto& ids = index.outcomeIds;
  std::size_t j = 0;
  const bool noted = index.notedValid && index.notedVersion == engine.Hypotheses->OrderVersion() &&
                     index.noted.size() == n;
  // The list's own array while it agrees with the links, else the order a
  // caller noted, else a walk.
  const std::vector<TVoidItem*>* listed = engine.Hypotheses->CheckedItemsInOrder();
  if (listed != nullptr && listed->size() != n) listed = nullptr;
  std::size_t at = 0;
  const auto first = [&]() -> THypotheses* {
    if (listed != nullptr) return n > 0 ? static_cast<THypotheses*>((*listed)[0]) : nullptr;
    return noted ? (n > 0 ? index.noted[0] : nullptr) : engine.Hypotheses->FirstItem();
  };
  const auto next = [&](THypotheses* h) -> THypotheses* {
    if (listed != nullptr) {
      ++at;
      return at < n ? static_cast<THypotheses*>((*listed)[at]) : nullptr;
    }
    if (!noted) return THypothesesList::NextOf(h);
    ++at;
    return at < n ? index.noted[at] : nullptr;
  };
  for (THypotheses* h = first(); h != nullptr; h = next(h)) {
    while (j < n && seen[static_cast<std::size_t>(previousAt(j))] != 0) ++j;
    std::int32_t id = -1;
    if (j < n && index.outcomes[static_cast<std::size_t>(previousAt(j))] == h) {
      id = previousAt(j);
      ++j;
    } else if (j + 1 < n && index.outcomes[static_cast<std::size_t>(previousAt(j + 1))] == h) {
      id = previousAt(j + 1);
      j += 2;
    } else {
      if (ids.empty()) {
        for (std::size_t i = 0; i < n; ++i) ids.emplace(index.outcomes[i], static_cast<std::int32_t>(i));
      }
      const auto it = ids.find(h);
      if (it == ids.end()) return false;
      id = it->second;
    }
    if (seen[static_cast<std::size_t>(id)] != 0) return false;
    seen[static_cast<std::size_t>(id)] = 1;
    order.push_back(id);
  }
  return order.size() == n;
}

// The index of the engine, built or rebuilt as needed; null when the lists
// must be walked.
TInferenceIndex* CurrentIndex(TOstrel& engine) {
  if (engine.Questions == nullptr || engine.Hypotheses == nullptr) return nullptr;
  TInferenceIndex* index = engine.InferenceIndex.get();
  if (index != nullptr && index->appends != nullptr && *index->appends == 0 &&
      index->questionsSerial == engine.Questions->Serial() &&
      index->questionsMembers == engine.Questions->MembersVersion() &&
      index->outcomesSerial == engine.Hypotheses->Serial() &&
      index->outcomesMembers == engine.Hypotheses->MembersVersion()) {
    return index;
  }
  try {
    if (index == nullptr) {
      engine.InferenceIndex = std::make_shared<TInferenceIndex>();
      index = engine.InferenceIndex.get();
    }
    if (index->Build(engine)) return index;
  } catch (const std::bad_alloc&) {
  }
  engine.InferenceIndex.reset();
  return nullptr;
}

// Marks the outcomes outside one longest run that kept its relative order
// (a longest increasing subsequence of the old positions): the order of the
// terms changes only for evidences that have an entry in a marked outcome.
void MarkMovedOutcomes(const std::vector<std::int32_t>& order, const std::vector<std::int32_t>& oldPosition,
                       std::vector<std::uint8_t>& moved) {
  const std::size_t n = order.size();
  std::vector<std::int32_t> tailPosition;  // smallest old position ending a run of length i + 1
  std::vector<std::int32_t> tailIndex;
  std::vector<std::int32_t> previous(n, -1);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t p = oldPosition[static_cast<std::size_t>(order[i])];
    // Mostly each outcome follows the last one kept: no search then.
    const auto at = !tailPosition.empty() && p > tailPosition.back()
                        ? tailPosition.size()
                        : static_cast<std::size_t>(std::lower_bound(tailPosition.begin(), tailPosition.end(), p) -
                                                   tailPosition.begin());
    if (at > 0) previous[i] = tailIndex[at - 1];
    if (at == tailPosition.size()) {
      tailPosition.push_back(p);
      tailIndex.push_back(static_cast<std::int32_t>(i));
    } else {
      tailPosition[at] = p;
      tailIndex[at] = static_cast<std::int32_t>(i);
    }
  }
  std::vector<std::uint8_t> kept(n, 0);
  for (std::int32_t i = tailIndex.empty() ? -1 : tailIndex.back(); i >= 0; i = previous[static_cast<std::size_t>(i)]) {
    kept[static_cast<std::size_t>(i)] = 1;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (kept[i] == 0) moved[static_cast<std::size_t>(order[i])] = 1;
  }
}

}  // namespace

bool ReviseOutcomesByIndex(TOstrel& engine, float answer, bool asCertainty) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr) return false;
  const TQuestion* asked = engine.CurrentQuestion;
  const std::int32_t number = asked->Number;
  engine.Hypotheses->Current = nullptr;  // where the walk over the outcomes leaves it
  if (number < 0 || static_cast<std::size_t>(number) >= index->questions.size() ||
      index->questions[static_cast<std::size_t>(number)] != asked) {
    return true;  // not an evidence of the list: no entry names it
  }
  const auto q = static_cast<std::size_t>(number);
  std::int32_t lastOutcome = -1;
  for (std::int32_t k = index->postingBegin[q]; k < index->postingBegin[q + 1]; ++k) {
    const std::int32_t e = index->postings[static_cast<std::size_t>(k)];
    const std::int32_t id = index->entryTerms[static_cast<std::size_t>(e)].outcome;
    if (id == lastOutcome) continue;  // only the first entry of an outcome applies
    lastOutcome = id;
    THypotheses* h = index->outcomes[static_cast<std::size_t>(id)];
    if (h->Remaining < 1) continue;
    ReviseOutcome(h, index->entries[static_cast<std::size_t>(e)], answer, asCertainty);
  }
  return true;
}

namespace {

// Whether every rule entry still names the evidence the index gave it, and,
// with probabilities, still has the ones the sums read. The millions of
// entries of a large base are checked in parts side by side.
bool EntriesAsIndexed(const TInferenceIndex& index, bool probabilities) {
  std::uint8_t same[kMostParts] = {};  // each part writes its own
  const std::size_t parts = InParts(index.entries.size(), [&](std::size_t part, std::size_t from, std::size_t to) {
    bool kept = true;
    for (std::size_t k = from; k < to; ++k) {
      // An outcome's entries lie together, the outcomes apart.
      if (k + kEntriesAhead < to) __builtin_prefetch(index.entries[k + kEntriesAhead]);
      const TEvidence* entry = index.entries[k];
      const TInferenceIndex::TEntryTerms& terms = index.entryTerms[k];
      kept &= terms.question >= 0 && entry->Question == index.questions[static_cast<std::size_t>(terms.question)];
      if (probabilities) {
        kept &= Bits(entry->ProbIfTrue) == Bits(terms.ifTrue);
        kept &= Bits(entry->ProbIfFalse) == Bits(terms.ifFalse);
      }
    }
    same[part] = kept ? 1 : 0;
  });
  return std::all_of(same, same + parts, [](std::uint8_t s) { return s != 0; });
}

}  // namespace

namespace {

// Adds the terms of the outcomes in order, each one's entries in their
// order, into significance by evidence number: the one place the index sums
// whole lists of terms, in the walk's order so that the sums are the walk's
// to the bit. weight(h) is the probability outcome h's terms are weighed
// with; an outcome whose live is 0, an entry without an evidence and an
// evidence whose counted is 0 add nothing (null: all count).
template <class Weight>
void AddTerms(const TInferenceIndex& index, const std::vector<std::int32_t>& order, Weight weight,
              const std::uint8_t* live, const std::uint8_t* counted, std::vector<float>& significance) {
  for (const std::int32_t id : order) {
    const auto h = static_cast<std::size_t>(id);
    if (live != nullptr && live[h] == 0) continue;
    const float c = weight(h);
    for (std::int32_t e = index.entryBegin[h]; e < index.entryBegin[h + 1]; ++e) {
      const TInferenceIndex::TEntryTerms& t = index.entryTerms[static_cast<std::size_t>(e)];
      if (t.question < 0) continue;
      const auto i = static_cast<std::size_t>(t.question);
      if (counted != nullptr && counted[i] == 0) continue;
      significance[i] += DiscriminationTerm(t.ifTrue, t.ifFalse, c);
    }
  }
}

}  // namespace

std::int32_t ResetToPriorsByIndex(TOstrel& engine, bool sums) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr || index->unresolved) return -1;
  const std::size_t questionCount = index->questions.size();
  // The walk would see a rule entry changed by hand since the index was
  // made: every entry's evidence (where the walk stops at none) is checked,
  // and the probabilities too when the sums are made from them.
  const bool same = EntriesAsIndexed(*index, sums);
  if (!same) {
    // Made again from the lists when next needed, so that it sees the edit.
    engine.InferenceIndex.reset();
    return -1;
  }
  try {
    if (sums) {
      // The sums go in the order of the walk: outcomes in list order.
      std::vector<std::int32_t>& order = index->newOrder;
      if (!OutcomeOrder(engine, *index, order)) return -1;
      std::vector<float> significance(questionCount, 0.0f);
      AddTerms(
          *index, order, [index](std::size_t h) { return index->outcomes[h]->Prior; }, nullptr, nullptr,
          significance);
      for (std::size_t i = 0; i < questionCount; ++i) index->questions[i]->Significance = significance[i];
    }
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (const std::int32_t outcome : index->byAddress) {
    THypotheses* h = index->outcomes[static_cast<std::size_t>(outcome)];
    h->Probability = h->Prior;
    h->Remaining = h->RemainingAtStart;
  }
  for (std::size_t i = 0; i < questionCount; ++i) {
    TQuestion* q = index->questions[i];
    if (q->State == Used && index->postingBegin[i + 1] > index->postingBegin[i]) q->State = Active;
  }
  // Where the walks leave the cursors.
  engine.Questions->Current = nullptr;
  engine.Hypotheses->Current = nullptr;
  return 0;
}

// write false: only the index learns the significances (ahead of the first
// answer); the evidences keep theirs.
bool UpdateSignificanceByIndex(TOstrel& engine, bool write) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr) return false;
  try {
    // The outcomes' order is read again only when the list was reordered.
    const std::uint64_t orderVersion = engine.Hypotheses->OrderVersion();
    const bool sameOrder = index->sumsCurrent && orderVersion == index->orderVersion;
    if (!sameOrder && !OutcomeOrder(engine, *index, index->newOrder)) {
      engine.InferenceIndex.reset();
      return false;
    }
    const std::vector<std::int32_t>& order = sameOrder ? index->order : index->newOrder;
    const std::size_t outcomeCount = index->outcomes.size();
    const std::size_t questionCount = index->questions.size();
    bool all = !index->sumsCurrent;
    std::vector<std::uint8_t>& changed = index->changed;
    changed.assign(outcomeCount, all ? 1 : 0);
    if (!all && !sameOrder && order != index->order) MarkMovedOutcomes(order, index->position, changed);
    if (all) {
      index->probability.assign(outcomeCount, 0.0f);
      index->live.assign(outcomeCount, 0);
      index->position.assign(outcomeCount, 0);
      index->significance.assign(questionCount, 0.0f);
      index->counted.assign(questionCount, 0);
    }
    if (!sameOrder) {
      for (std::size_t k = 0; k < outcomeCount; ++k) index->position[static_cast<std::size_t>(order[k])] = static_cast<std::int32_t>(k);
    }
    for (std::size_t k = 0; k < outcomeCount; ++k) {
      if (k + kAhead < outcomeCount) {
        const THypotheses* ahead = index->outcomes[static_cast<std::size_t>(index->byAddress[k + kAhead])];
        __builtin_prefetch(&ahead->Probability);
        __builtin_prefetch(&ahead->Remaining);
      }
      const auto id = static_cast<std::size_t>(index->byAddress[k]);
      const THypotheses* h = index->outcomes[id];
      const std::uint8_t live = h->Remaining > 0 ? 1 : 0;
      if (Bits(h->Probability) != Bits(index->probability[id]) || live != index->live[id]) changed[id] = 1;
      index->probability[id] = h->Probability;
      index->live[id] = live;
    }
    // After a reset or a withdrawal most outcomes changed: every sum is made
    // again, which is then cheaper than one evidence at a time.
    if (!all && static_cast<std::size_t>(std::count(changed.begin(), changed.end(), 1)) * 8 > outcomeCount) {
      all = true;
      index->significance.assign(questionCount, 0.0f);
    }
    if (all) {
      for (std::size_t i = 0; i < questionCount; ++i) index->counted[i] = Counts(index->questions[i]->State) ? 1 : 0;
      // Every sum from scratch, in the order of the walk over the lists.
      AddTerms(
          *index, order, [index](std::size_t h) { return index->probability[h]; }, index->live.data(),
          index->counted.data(), index->significance);
      for (std::size_t i = 0; i < questionCount; ++i) {
        if (write) index->questions[i]->Significance = index->significance[i];
      }
    } else {
      std::vector<std::uint8_t>& dirty = index->dirty;
      dirty.assign(questionCount, 0);
      for (std::size_t id = 0; id < outcomeCount; ++id) {
        if (changed[id] == 0) continue;
        for (std::int32_t e = index->entryBegin[id]; e < index->entryBegin[id + 1]; ++e) {
          const std::int32_t q = index->entryTerms[static_cast<std::size_t>(e)].question;
          if (q >= 0) dirty[static_cast<std::size_t>(q)] = 1;
        }
      }
      std::vector<std::int32_t>& terms = index->terms;
      for (std::size_t i = 0; i < questionCount; ++i) {
        if (i + kAhead < questionCount) __builtin_prefetch(&index->questions[i + kAhead]->State);
        TQuestion* q = index->questions[i];
        const std::uint8_t counted = Counts(q->State) ? 1 : 0;
        if (dirty[i] != 0 || counted != index->counted[i]) {
          float sum = 0.0f;
          if (counted != 0) {
            // The terms in list order of their outcomes, entries in order.
            terms.clear();
            for (std::int32_t k = index->postingBegin[i]; k < index->postingBegin[i + 1]; ++k) {
              const std::int32_t e = index->postings[static_cast<std::size_t>(k)];
              if (index->live[static_cast<std::size_t>(index->entryTerms[static_cast<std::size_t>(e)].outcome)] != 0) {
                terms.push_back(e);
              }
            }
            const auto place = [index](std::int32_t e) {
              return index->position[static_cast<std::size_t>(index->entryTerms[static_cast<std::size_t>(e)].outcome)];
            };
            std::sort(terms.begin(), terms.end(), [&place](std::int32_t a, std::int32_t b) {
              const std::int32_t pa = place(a);
              const std::int32_t pb = place(b);
              return pa != pb ? pa < pb : a < b;
            });
            for (const std::int32_t e : terms) {
              const auto k = static_cast<std::size_t>(e);
              sum += DiscriminationTerm(index->entryTerms[k].ifTrue, index->entryTerms[k].ifFalse,
                                        index->probability[static_cast<std::size_t>(index->entryTerms[k].outcome)]);
            }
          }
          index->significance[i] = sum;
          index->counted[i] = counted;
        }
        // A significance written elsewhere (a reset) is put right as well.
        if (write && Bits(q->Significance) != Bits(index->significance[i])) q->Significance = index->significance[i];
      }
    }
    if (!sameOrder) index->order.swap(index->newOrder);
    index->orderVersion = orderVersion;
    index->sumsCurrent = true;
  } catch (const std::bad_alloc&) {
    engine.InferenceIndex.reset();
    return false;
  }
  if (write) {
    engine.Questions->Current = nullptr;
    engine.Hypotheses->Current = nullptr;
  }
  return true;
}

}  // namespace okb

void TOstrel::SelectNextQuestionFrom(const std::vector<TQuestion*>& openInOrder) {
  TQuestion* best = nullptr;
  float bestSignificance = 0.0f;
  const std::size_t n = openInOrder.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + okb::kAhead < n) __builtin_prefetch(&openInOrder[k + okb::kAhead]->State);
    TQuestion* q = openInOrder[k];
    if (q->State == Active && q->Significance > bestSignificance) {
      best = q;
      bestSignificance = q->Significance;
    }
  }
  if (Questions != nullptr) Questions->Current = nullptr;  // where the walk leaves it
  CurrentQuestion = best;
  if (best != nullptr) {
    best->State = Used;
  }
}

void TOstrel::ApplyAnswer(float answer, bool asCertainty) {
  if (CurrentQuestion == nullptr) {
    return;
  }
  if (!okb::ReviseOutcomesByIndex(*this, answer, asCertainty)) {
    ReviseOutcomesByWalk(Hypotheses.get(), CurrentQuestion, answer, asCertainty);
  }
  try {
    if (Steps == nullptr) {
      Steps = std::make_unique<TConsultationStepsList>();
    }
    auto* step = new TConsultationStep;
    step->Question = CurrentQuestion;
    step->Kept = 1;
    step->Answer = answer;
    step->AsCertainty = asCertainty;
    Steps->Append(step);
  } catch (...) {
    // Out of memory: the answer is applied but cannot be recorded.
  }
}

// Each evidence receives its terms in the same order as the index sums them
// (outcomes in list order, entries in order), so the single-precision sums
// are the same to the bit. The walk serves lists the index does not cover.
void TOstrel::UpdateSignificance() {
  if (Questions == nullptr) {
    return;
  }
  if (okb::UpdateSignificanceByIndex(*this, true)) {
    return;
  }
  for (Questions->Current = Questions->First; Questions->Current != nullptr;
       Questions->Current = Questions->Current->Next) {
    Questions->CurrentItem()->Significance = 0.0f;
  }
  if (Hypotheses == nullptr) {
    return;
  }
  for (Hypotheses->Current = Hypotheses->First; Hypotheses->Current != nullptr;
       Hypotheses->Current = Hypotheses->Current->Next) {
    auto* h = Hypotheses->CurrentItem();
    if (h->Remaining <= 0) {
      continue;
    }
    for (h->Rules->Current = h->Rules->First; h->Rules->Current != nullptr;
         h->Rules->Current = h->Rules->Current->Next) {
      auto* entry = h->Rules->CurrentItem();
      TQuestion* q = entry->Question;
      if (q != nullptr && (q->State == Active || q->State == Nonactive)) {
        q->Significance += DiscriminationTerm(entry->ProbIfTrue, entry->ProbIfFalse, h->Probability);
      }
    }
  }
}

void TOstrel::NoteOutcomeOrder(const std::vector<THypotheses*>& order) {
  okb::TInferenceIndex* index = InferenceIndex.get();
  if (index == nullptr || Hypotheses == nullptr) return;
  try {
    index->noted = order;
    index->notedVersion = Hypotheses->OrderVersion();
    index->notedValid = true;
  } catch (const std::bad_alloc&) {
    index->notedValid = false;
  }
}

void TOstrel::PrepareInference() { okb::UpdateSignificanceByIndex(*this, false); }

std::int32_t TOstrel::ResetToPriors() {
  if (okb::ResetToPriorsByIndex(*this, true) == 0) return 0;
  if (Questions != nullptr) {
    for (Questions->Current = Questions->First; Questions->Current != nullptr;
         Questions->Current = Questions->Current->Next) {
      Questions->CurrentItem()->Significance = 0.0f;
    }
  }
  if (Hypotheses == nullptr) {
    return 0;
  }
  for (Hypotheses->Current = Hypotheses->First; Hypotheses->Current != nullptr;
       Hypotheses->Current = Hypotheses->Current->Next) {
    auto* h = Hypotheses->CurrentItem();
    h->Probability = h->Prior;
    h->Remaining = h->RemainingAtStart;
    for (h->Rules->Current = h->Rules->First; h->Rules->Current != nullptr;
         h->Rules->Current = h->Rules->Current->Next) {
      auto* entry = h->Rules->CurrentItem();
      TQuestion* q = entry->Question;
      if (q == nullptr) {
        return 1;
      }
      q->Significance += DiscriminationTerm(entry->ProbIfTrue, entry->ProbIfFalse, h->Prior);
      if (q->State == Used) {
        q->State = Active;
      }
    }
  }
  return 0;
}
