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

namespace {

// The rule of the choice: the first open evidence whose significance is above
// 0 and above that of every open one before it.
class TChoice {
 public:
  void Consider(TQuestion* q) {
    if (q->State == Active && q->Significance > best_) {
      chosen_ = q;
      best_ = q->Significance;
    }
  }
  // The choice becomes the question asked, from then on used.
  void Ask(TOstrel& engine) const {
    engine.CurrentQuestion = chosen_;
    if (chosen_ != nullptr) chosen_->State = Used;
  }

 private:
  TQuestion* chosen_ = nullptr;
  float best_ = 0.0f;
};

}  // namespace

void TOstrel::SelectNextQuestion() {
  TChoice choice;
  const std::vector<TVoidItem*>* inOrder = Questions != nullptr ? Questions->CheckedItemsInOrder() : nullptr;
  if (inOrder != nullptr) {
    const std::size_t n = inOrder->size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + okb::kAhead < n) __builtin_prefetch(&static_cast<const TQuestion*>((*inOrder)[k + okb::kAhead])->State);
      choice.Consider(static_cast<TQuestion*>((*inOrder)[k]));
    }
  } else if (Questions != nullptr) {
    for (TQuestion* q = Questions->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) choice.Consider(q);
  }
  if (Questions != nullptr) Questions->Current = nullptr;  // where a walk leaves it
  choice.Ask(*this);
}

void TOstrel::SelectNextQuestionFrom(const std::vector<TQuestion*>& openInOrder) {
  TChoice choice;
  const std::size_t n = openInOrder.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (k + okb::kAhead < n) __builtin_prefetch(&openInOrder[k + okb::kAhead]->State);
    choice.Consider(openInOrder[k]);
  }
  if (Questions != nullptr) Questions->Current = nullptr;  // where a walk leaves it
  choice.Ask(*this);
}

namespace okb {

// The rule entries in arrays, by outcome and by evidence, and what the last
// significances were computed from. It covers any lists, loaded or built by
// hand: evidences are known by ids (a listed evidence's id is its Number
// where that is in range and not taken, as in every loaded base), outcomes
// by their place in the list when the index was built. It stands while no
// item was appended to the lists it was built from (they share one counter
// with it, see CountAppendsIn); a reorder is followed, and a hand edit of a
// rule entry is seen by the next reset (EntriesAsIndexed).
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
  std::vector<const TEvidence*> entries;
  // What the sums read of each entry, together: they visit the entries of
  // one evidence, which lie far apart, and one line then holds it all.
  struct TEntryTerms {
    float ifTrue;           // P(E|H)
    float ifFalse;          // P(E|not H)
    std::int32_t question;  // evidence id, -1 for none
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

namespace {

bool Counts(std::int8_t state) { return state == Active || state == Nonactive; }

// How far ahead a scan over every rule entry asks for the entries.
constexpr std::size_t kEntriesAhead = 64;

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

}  // namespace

void TInferenceIndex::Build(TOstrel& engine) {
  *this = TInferenceIndex{};
  appends = std::make_shared<std::uint64_t>(0);
  withQuestions = engine.Questions != nullptr;
  withOutcomes = engine.Hypotheses != nullptr;
  std::vector<TQuestion*> inList;
  if (withQuestions) {
    engine.Questions->CountAppendsIn(appends);
    for (TQuestion* q = engine.Questions->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      inList.push_back(q);
    }
  }
  listed = inList.size();
  questions.assign(listed, nullptr);
  std::vector<TQuestion*> elsewhere;  // Number out of range or taken
  for (TQuestion* q : inList) {
    if (q->Number >= 0 && static_cast<std::size_t>(q->Number) < listed &&
        questions[static_cast<std::size_t>(q->Number)] == nullptr) {
      questions[static_cast<std::size_t>(q->Number)] = q;
    } else {
      elsewhere.push_back(q);
    }
  }
  std::size_t free = 0;
  for (TQuestion* q : elsewhere) {
    while (questions[free] != nullptr) ++free;
    questions[free] = q;
    otherIds.emplace(q, static_cast<std::int32_t>(free));
  }
  std::vector<std::int32_t> perQuestion(listed + 1, 0);
  if (withOutcomes) {
    engine.Hypotheses->CountAppendsIn(appends);
    // Counted first: arrays of millions grown by doubling would be copied
    // and fresh pages touched several times over.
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
        std::int32_t question = -1;
        if (e->Question == nullptr) {
          unresolved = true;
        } else {
          // The entry's own number names its evidence unless the entry was
          // changed by hand; reading it spares a visit to every evidence of
          // every entry, which for a large base are scattered in memory.
          const auto own = static_cast<std::size_t>(e->Number);
          question = e->Number >= 0 && own < questions.size() && questions[own] == e->Question ? e->Number
                                                                                                : IdOf(e->Question);
          if (question < 0) {
            question = static_cast<std::int32_t>(questions.size());
            questions.push_back(e->Question);
            otherIds.emplace(e->Question, question);
            perQuestion.push_back(0);
          }
          ++perQuestion[static_cast<std::size_t>(question) + 1];
        }
        entries.push_back(e);
        entryTerms.push_back({e->ProbIfTrue, e->ProbIfFalse, question, id});
      }
    }
  }
  entryBegin.push_back(static_cast<std::int32_t>(entries.size()));
  byAddress.resize(outcomes.size());
  for (std::size_t id = 0; id < outcomes.size(); ++id) byAddress[id] = static_cast<std::int32_t>(id);
  std::sort(byAddress.begin(), byAddress.end(), [this](std::int32_t a, std::int32_t b) {
    return std::less<const THypotheses*>()(outcomes[static_cast<std::size_t>(a)], outcomes[static_cast<std::size_t>(b)]);
  });
  const std::size_t n = questions.size();
  for (std::size_t q = 0; q < n; ++q) perQuestion[q + 1] += perQuestion[q];
  postingBegin = perQuestion;
  postings.assign(static_cast<std::size_t>(perQuestion[n]), 0);
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (entryTerms[e].question < 0) continue;
    postings[static_cast<std::size_t>(perQuestion[static_cast<std::size_t>(entryTerms[e].question)]++)] =
        static_cast<std::int32_t>(e);
  }
}

namespace {

const std::uint64_t* CounterOf(const TVoidList* list) { return list != nullptr ? list->AppendsCounter() : nullptr; }

// The index made again from the lists; null without the memory for it.
TInferenceIndex* Rebuilt(TOstrel& engine) {
  try {
    if (engine.InferenceIndex == nullptr) engine.InferenceIndex = std::make_shared<TInferenceIndex>();
    engine.InferenceIndex->Build(engine);
    return engine.InferenceIndex.get();
  } catch (const std::bad_alloc&) {
    engine.InferenceIndex.reset();
    return nullptr;
  }
}

// The index of the engine, built or rebuilt as needed; null without the
// memory for it.
TInferenceIndex* CurrentIndex(TOstrel& engine) {
  TInferenceIndex* index = engine.InferenceIndex.get();
  if (index != nullptr && index->appends != nullptr && *index->appends == 0 &&
      CounterOf(engine.Questions.get()) == (index->withQuestions ? index->appends.get() : nullptr) &&
      CounterOf(engine.Hypotheses.get()) == (index->withOutcomes ? index->appends.get() : nullptr)) {
    return index;
  }
  return Rebuilt(engine);
}

// Whether the outcome list, followed along its links from First, is the
// outcomes in order (ids).
bool LinksFollow(const TOstrel& engine, const TInferenceIndex& index, const std::vector<std::int32_t>& order) {
  const std::size_t n = order.size();
  const TVoidItem* first = engine.Hypotheses != nullptr ? engine.Hypotheses->First : nullptr;
  bool linked = first == (n > 0 ? index.outcomes[static_cast<std::size_t>(order[0])] : nullptr);
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(index.outcomes[static_cast<std::size_t>(order[k + kAhead])]);
    const TVoidItem* next = k + 1 < n ? index.outcomes[static_cast<std::size_t>(order[k + 1])] : nullptr;
    linked &= index.outcomes[static_cast<std::size_t>(order[k])]->Next == next;
  }
  return linked;
}

// The outcome ids in list order; false when the list no longer holds exactly
// the outcomes of the index.
bool OutcomeOrder(TOstrel& engine, TInferenceIndex& index, std::vector<std::int32_t>& order) {
  order.clear();
  const std::size_t n = index.outcomes.size();
  if (engine.Hypotheses == nullptr) return n == 0;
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
  // The list's own array while it agrees with the links, else the order a
  // caller noted (checked against the links below), else a walk.
  const std::vector<TVoidItem*>* listed = engine.Hypotheses->CheckedItemsInOrder();
  if (listed != nullptr && listed->size() != n) listed = nullptr;
  const bool noted = listed == nullptr && index.notedValid &&
                     index.notedVersion == engine.Hypotheses->OrderVersion() && index.noted.size() == n;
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
  if (order.size() != n) return false;
  if (noted && !LinksFollow(engine, index, order)) {
    // Relinked by hand since it was noted: the links decide.
    index.notedValid = false;
    return OutcomeOrder(engine, index, order);
  }
  return true;
}

// The order of the outcomes into the index's newOrder, with the index made
// again from the lists (rebuilt true) when they no longer hold its outcomes
// (relinked by hand); null without memory.
TInferenceIndex* OrderedIndex(TOstrel& engine, TInferenceIndex* index, std::vector<std::int32_t>*& order,
                              bool& rebuilt) {
  rebuilt = false;
  if (OutcomeOrder(engine, *index, index->newOrder)) {
    order = &index->newOrder;
    return index;
  }
  rebuilt = true;
  index = Rebuilt(engine);
  if (index == nullptr || !OutcomeOrder(engine, *index, index->newOrder)) return nullptr;
  order = &index->newOrder;
  return index;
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
    significance[static_cast<std::size_t>(t.question)] += DiscriminationTerm(t.ifTrue, t.ifFalse, weight(t.outcome));
  });
}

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
      kept &= entry->Question ==
              (terms.question >= 0 ? index.questions[static_cast<std::size_t>(terms.question)] : nullptr);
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

bool ReviseOutcomesByIndex(TOstrel& engine, float answer, bool asCertainty) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr) return false;
  const TQuestion* asked = engine.CurrentQuestion;
  std::int32_t id = index->IdOf(asked);
  if (id < 0) {
    // Not listed nor named by an entry as the index knows them, or its
    // Number changed by hand: the lists decide.
    index = Rebuilt(engine);
    if (index == nullptr) return false;
    id = index->IdOf(asked);
  }
  if (engine.Hypotheses != nullptr) engine.Hypotheses->Current = nullptr;  // where a walk over the outcomes leaves it
  if (id < 0) return true;  // no entry names it
  const auto q = static_cast<std::size_t>(id);
  std::int32_t lastOutcome = -1;
  for (std::int32_t k = index->postingBegin[q]; k < index->postingBegin[q + 1]; ++k) {
    const std::int32_t e = index->postings[static_cast<std::size_t>(k)];
    const std::int32_t outcome = index->entryTerms[static_cast<std::size_t>(e)].outcome;
    if (outcome == lastOutcome) continue;  // only the first entry of an outcome applies
    lastOutcome = outcome;
    THypotheses* h = index->outcomes[static_cast<std::size_t>(outcome)];
    if (h->Remaining < 1) continue;
    ReviseOutcome(h, index->entries[static_cast<std::size_t>(e)], answer, asCertainty);
  }
  return true;
}

std::int32_t ResetToPriorsByIndex(TOstrel& engine, bool sums) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr) return 1;
  std::vector<std::int32_t>* orderIn = nullptr;
  // A stop, as the walk makes one at the first entry without an evidence:
  // the outcome's place in the order and the entry.
  std::size_t stopAt = 0;
  std::int32_t stopEntry = -1;
  try {
    // A rule entry changed by hand since the index was made is seen here:
    // every entry's evidence is checked, and the probabilities too when the
    // sums are made from them.
    if (!EntriesAsIndexed(*index, sums)) {
      index = Rebuilt(engine);
      if (index == nullptr) return 1;
    }
    bool rebuilt = false;
    index = OrderedIndex(engine, index, orderIn, rebuilt);
    if (index == nullptr) return 1;
    const std::vector<std::int32_t>& order = *orderIn;
    stopAt = order.size();
    for (std::size_t k = 0; index->unresolved && k < order.size() && stopAt == order.size(); ++k) {
      const auto h = static_cast<std::size_t>(order[k]);
      for (std::int32_t e = index->entryBegin[h]; e < index->entryBegin[h + 1]; ++e) {
        if (index->entryTerms[static_cast<std::size_t>(e)].question < 0) {
          stopAt = k;
          stopEntry = e;
          break;
        }
      }
    }
    if (sums) {
      const std::size_t questionCount = index->questions.size();
      std::vector<float> significance(questionCount);
      for (std::size_t i = 0; i < questionCount; ++i) significance[i] = index->Base(i);
      AddTerms(
          *index, [index](std::int32_t h) { return index->outcomes[static_cast<std::size_t>(h)]->Prior; }, significance,
          [&](auto visit) {
            for (std::size_t k = 0; k < order.size() && k <= stopAt; ++k) {
              const auto h = static_cast<std::size_t>(order[k]);
              const std::int32_t end = k == stopAt ? stopEntry : index->entryBegin[h + 1];
              for (std::int32_t e = index->entryBegin[h]; e < end; ++e) visit(e);
            }
          });
      for (std::size_t i = 0; i < questionCount; ++i) index->questions[i]->Significance = significance[i];
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  const std::vector<std::int32_t>& order = *orderIn;
  const auto reset = [](THypotheses* h) {
    h->Probability = h->Prior;
    h->Remaining = h->RemainingAtStart;
  };
  const auto reopen = [](TQuestion* q) {
    if (q->State == Used) q->State = Active;
  };
  if (stopAt == order.size()) {
    for (const std::int32_t outcome : index->byAddress) reset(index->outcomes[static_cast<std::size_t>(outcome)]);
    for (std::size_t i = 0; i < index->questions.size(); ++i) {
      if (index->postingBegin[i + 1] > index->postingBegin[i]) reopen(index->questions[i]);
    }
  } else {
    for (std::size_t k = 0; k <= stopAt; ++k) {
      const auto h = static_cast<std::size_t>(order[k]);
      reset(index->outcomes[h]);
      const std::int32_t end = k == stopAt ? stopEntry : index->entryBegin[h + 1];
      for (std::int32_t e = index->entryBegin[h]; e < end; ++e) {
        reopen(index->questions[static_cast<std::size_t>(index->entryTerms[static_cast<std::size_t>(e)].question)]);
      }
    }
  }
  // Where the walks leave the cursors.
  if (engine.Questions != nullptr) engine.Questions->Current = nullptr;
  if (engine.Hypotheses != nullptr) {
    engine.Hypotheses->Current = stopAt == order.size() ? nullptr : index->outcomes[static_cast<std::size_t>(order[stopAt])];
  }
  return stopAt == order.size() ? 0 : 1;
}

bool NamesEvidencesOutside(TOstrel& engine) {
  const TInferenceIndex* index = CurrentIndex(engine);
  return index != nullptr && index->questions.size() > index->listed;
}

// write false: only the index learns the significances (ahead of the first
// answer); the evidences keep theirs.
bool UpdateSignificanceByIndex(TOstrel& engine, bool write) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr) return false;
  try {
    const std::size_t outcomeCount = index->outcomes.size();
    const std::size_t questionCount = index->questions.size();
    bool all = !index->sumsCurrent;
    std::vector<std::uint8_t>& changed = index->changed;
    changed.assign(outcomeCount, all ? 1 : 0);
    if (all) {
      index->probability.assign(outcomeCount, 0.0f);
      index->live.assign(outcomeCount, 0);
      index->position.assign(outcomeCount, 0);
      index->nextOf.assign(outcomeCount, nullptr);
      index->significance.assign(questionCount, 0.0f);
      index->counted.assign(questionCount, 0);
    }
    // One scan in memory order: which outcomes changed, and whether the
    // links still follow the order of the last sums (then the order is the
    // same, however the list was reordered in between).
    const TVoidItem* first = engine.Hypotheses != nullptr ? engine.Hypotheses->First : nullptr;
    bool sameOrder = index->sumsCurrent &&
                     first == (outcomeCount > 0 ? index->outcomes[static_cast<std::size_t>(index->order[0])] : nullptr);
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
      sameOrder &= h->Next == index->nextOf[id];
    }
    std::vector<std::int32_t>* newOrder = nullptr;
    if (!sameOrder) {
      bool rebuilt = false;
      TInferenceIndex* ordered = OrderedIndex(engine, index, newOrder, rebuilt);
      if (rebuilt) {
        // Made again (or lost for want of memory): every sum from scratch,
        // where the order is found at once.
        return ordered != nullptr && UpdateSignificanceByIndex(engine, write);
      }
    }
    const std::vector<std::int32_t>& order = sameOrder ? index->order : *newOrder;
    if (!all && !sameOrder && order != index->order) MarkMovedOutcomes(order, index->position, changed);
    if (!sameOrder) {
      for (std::size_t k = 0; k < outcomeCount; ++k) {
        const auto id = static_cast<std::size_t>(order[k]);
        index->position[id] = static_cast<std::int32_t>(k);
        index->nextOf[id] = k + 1 < outcomeCount ? index->outcomes[static_cast<std::size_t>(order[k + 1])] : nullptr;
      }
    }
    // After a reset or a withdrawal most outcomes changed: every sum is made
    // again, which is then cheaper than one evidence at a time.
    if (!all && static_cast<std::size_t>(std::count(changed.begin(), changed.end(), 1)) * 8 > outcomeCount) {
      all = true;
    }
    const auto weight = [index](std::int32_t h) { return index->probability[static_cast<std::size_t>(h)]; };
    if (all) {
      for (std::size_t i = 0; i < questionCount; ++i) {
        index->counted[i] = Counts(index->questions[i]->State) ? 1 : 0;
        index->significance[i] = index->Base(i);
      }
      AddTerms(*index, weight, index->significance, [&](auto visit) {
        for (const std::int32_t id : order) {
          const auto h = static_cast<std::size_t>(id);
          if (index->live[h] == 0) continue;
          for (std::int32_t e = index->entryBegin[h]; e < index->entryBegin[h + 1]; ++e) {
            const std::int32_t q = index->entryTerms[static_cast<std::size_t>(e)].question;
            if (q >= 0 && index->counted[static_cast<std::size_t>(q)] != 0) visit(e);
          }
        }
      });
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
      const auto place = [index](std::int32_t e) {
        return index->position[static_cast<std::size_t>(index->entryTerms[static_cast<std::size_t>(e)].outcome)];
      };
      for (std::size_t i = 0; i < questionCount; ++i) {
        if (i + kAhead < questionCount) __builtin_prefetch(&index->questions[i + kAhead]->State);
        TQuestion* q = index->questions[i];
        const std::uint8_t counted = Counts(q->State) ? 1 : 0;
        // An evidence outside the list grows from what it holds: always made.
        if (i >= index->listed || dirty[i] != 0 || counted != index->counted[i]) {
          index->significance[i] = index->Base(i);
          if (counted != 0) {
            // The terms in list order of their outcomes, entries in order.
            terms.clear();
            for (std::int32_t k = index->postingBegin[i]; k < index->postingBegin[i + 1]; ++k) {
              const std::int32_t e = index->postings[static_cast<std::size_t>(k)];
              if (index->live[static_cast<std::size_t>(index->entryTerms[static_cast<std::size_t>(e)].outcome)] != 0) {
                terms.push_back(e);
              }
            }
            std::sort(terms.begin(), terms.end(), [&place](std::int32_t a, std::int32_t b) {
              const std::int32_t pa = place(a);
              const std::int32_t pb = place(b);
              return pa != pb ? pa < pb : a < b;
            });
            AddTerms(*index, weight, index->significance, [&terms](auto visit) {
              for (const std::int32_t e : terms) visit(e);
            });
          }
          index->counted[i] = counted;
        }
        // A significance written elsewhere (a reset) is put right as well.
        if (write && Bits(q->Significance) != Bits(index->significance[i])) q->Significance = index->significance[i];
      }
    }
    if (!sameOrder) index->order.swap(*newOrder);
    index->sumsCurrent = true;
  } catch (const std::bad_alloc&) {
    engine.InferenceIndex.reset();
    return false;
  }
  if (write) {
    if (engine.Questions != nullptr) engine.Questions->Current = nullptr;
    if (engine.Hypotheses != nullptr) engine.Hypotheses->Current = nullptr;
  }
  return true;
}

}  // namespace okb

void TOstrel::ApplyAnswer(float answer, bool asCertainty) {
  if (CurrentQuestion == nullptr) {
    return;
  }
  // Without memory for the index nothing is applied, and nothing recorded.
  if (!okb::ReviseOutcomesByIndex(*this, answer, asCertainty)) return;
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

// Each evidence receives its terms in the order of a walk over the lists
// (outcomes in list order, entries in order), so the single-precision sums
// are the walk's to the bit.
void TOstrel::UpdateSignificance() {
  if (Questions == nullptr) {
    return;
  }
  okb::UpdateSignificanceByIndex(*this, true);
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

std::int32_t TOstrel::ResetToPriors() { return okb::ResetToPriorsByIndex(*this, true); }
