#include "InferenceIndex.h"

#include <algorithm>
#include <functional>
#include <new>


namespace okb {

void TInferenceIndex::Build(TOstrel& engine) {
  *this = TInferenceIndex{};
  appends = std::make_shared<std::uint64_t>(0);
  withQuestions = engine.Questions() != nullptr;
  withOutcomes = engine.Hypotheses() != nullptr;
  std::vector<TQuestion*> inList;
  if (withQuestions) {
    engine.Questions()->CountAppendsIn(appends);
    for (TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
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
    engine.Hypotheses()->CountAppendsIn(appends);
    // Counted first: arrays of millions grown by doubling would be copied
    // and fresh pages touched several times over.
    std::size_t outcomeCount = 0;
    std::size_t entryCount = 0;
    for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      ++outcomeCount;
      entryCount += static_cast<std::size_t>(h->Rules.Count());
    }
    outcomes.reserve(outcomeCount);
    entryBegin.reserve(outcomeCount + 1);
    entryTerms.reserve(entryCount);
    for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      const auto id = static_cast<std::int32_t>(outcomes.size());
      outcomes.push_back(h);
      h->Rules.CountAppendsIn(appends);
      entryBegin.push_back(static_cast<std::int32_t>(entryTerms.size()));
      for (const TEvidence& entry : h->Rules) {
        const TEvidence* e = &entry;
        std::int32_t question = -1;
        if (e->Question == nullptr) {
          unresolved = true;
        } else {
          question = IdOf(e->Question);
          if (question < 0) {
            question = static_cast<std::int32_t>(questions.size());
            questions.push_back(e->Question);
            otherIds.emplace(e->Question, question);
            perQuestion.push_back(0);
          }
          ++perQuestion[static_cast<std::size_t>(question) + 1];
        }
        entryTerms.push_back({e, question, id});
      }
    }
  }
  entryBegin.push_back(static_cast<std::int32_t>(entryTerms.size()));
  byAddress.resize(outcomes.size());
  for (std::size_t id = 0; id < outcomes.size(); ++id) byAddress[id] = static_cast<std::int32_t>(id);
  std::sort(byAddress.begin(), byAddress.end(), [this](std::int32_t a, std::int32_t b) {
    return std::less<const THypotheses*>()(outcomes[static_cast<std::size_t>(a)], outcomes[static_cast<std::size_t>(b)]);
  });
  const std::size_t n = questions.size();
  for (std::size_t q = 0; q < n; ++q) perQuestion[q + 1] += perQuestion[q];
  postingBegin = perQuestion;
  postings.assign(static_cast<std::size_t>(perQuestion[n]), 0);
  for (std::size_t e = 0; e < entryTerms.size(); ++e) {
    if (entryTerms[e].question < 0) continue;
    postings[static_cast<std::size_t>(perQuestion[static_cast<std::size_t>(entryTerms[e].question)]++)] =
        static_cast<std::int32_t>(e);
  }
}

namespace {

const std::uint64_t* CounterOf(const TVoidList* list) { return list != nullptr ? list->AppendsCounter() : nullptr; }

}  // namespace

// The index made again from the lists; null without the memory for it.
TInferenceIndex* Rebuilt(TOstrel& engine) {
  try {
    if (engine.InferenceIndex() == nullptr) engine.InferenceIndex() = std::make_shared<TInferenceIndex>();
    engine.InferenceIndex()->Build(engine);
    return engine.InferenceIndex().get();
  } catch (const std::bad_alloc&) {
    engine.InferenceIndex().reset();
    return nullptr;
  }
}

// The index of the engine, built or rebuilt as needed; null without the
// memory for it.
TInferenceIndex* CurrentIndex(TOstrel& engine) {
  TInferenceIndex* index = engine.InferenceIndex().get();
  if (index != nullptr && index->appends != nullptr && *index->appends == 0 &&
      CounterOf(engine.Questions()) == (index->withQuestions ? index->appends.get() : nullptr) &&
      CounterOf(engine.Hypotheses()) == (index->withOutcomes ? index->appends.get() : nullptr)) {
    return index;
  }
  return Rebuilt(engine);
}

// The outcome ids in list order; false when the list no longer holds exactly
// the outcomes of the index.
bool OutcomeOrder(TOstrel& engine, TInferenceIndex& index, std::vector<std::int32_t>& order) {
  order.clear();
  const std::size_t n = index.outcomes.size();
  if (engine.Hypotheses() == nullptr) return n == 0;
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
  // The list's own array while it agrees with the links, else a walk.
  const std::vector<TVoidItem*>* listed = engine.Hypotheses()->CheckedItemsInOrder();
  if (listed != nullptr && listed->size() != n) listed = nullptr;
  std::size_t at = 0;
  const auto first = [&]() -> THypotheses* {
    if (listed == nullptr) return engine.Hypotheses()->FirstItem();
    return n > 0 ? static_cast<THypotheses*>((*listed)[0]) : nullptr;
  };
  const auto next = [&](THypotheses* h) -> THypotheses* {
    if (listed == nullptr) return THypothesesList::NextOf(h);
    ++at;
    return at < n ? static_cast<THypotheses*>((*listed)[at]) : nullptr;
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

// Whether every rule entry still names the evidence the index gave it.
bool EntriesAsIndexed(const TInferenceIndex& index) {
  bool kept = true;
  const std::size_t count = index.entryTerms.size();
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t question = index.entryTerms[k].question;
    kept &= index.entryTerms[k].entry->Question ==
            (question >= 0 ? index.questions[static_cast<std::size_t>(question)] : nullptr);
  }
  return kept;
}

bool NamesEvidencesOutside(TOstrel& engine) {
  const TInferenceIndex* index = CurrentIndex(engine);
  return index != nullptr && index->questions.size() > index->listed;
}

}  // namespace okb
