// Restarting a consultation and withdrawing answers. There is no inverse of an
// update: a withdrawal restarts from the priors and replays the kept answers.
#include <cstdint>
#include <cstddef>
#include <vector>
#include <memory>
#include <new>
#include <utility>

#include "Inference.h"
#include "InferenceIndex.h"
#include "Ostrel.h"

namespace okb {

std::int32_t ResetToPriorsByIndex(TOstrel& engine, bool sums) {
  TInferenceIndex* index = CurrentIndex(engine);
  if (index == nullptr) return 1;
  std::vector<std::int32_t>* orderIn = nullptr;
  // A stop, as the walk makes one at the first entry without an evidence:
  // the outcome's place in the order and the entry.
  std::size_t stopAt = 0;
  std::int32_t stopEntry = -1;
  try {
    // A rule entry given another evidence by hand since the index was made
    // is seen here.
    if (!EntriesAsIndexed(*index)) {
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
  // The index reads the entries' probabilities as they are: one changed by
  // hand since the last sums shows only in sums made afresh.
  index->sumsCurrent = false;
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
  if (engine.Questions() != nullptr) engine.Questions()->Current = nullptr;
  if (engine.Hypotheses() != nullptr) {
    engine.Hypotheses()->Current = stopAt == order.size() ? nullptr : index->outcomes[static_cast<std::size_t>(order[stopAt])];
  }
  return stopAt == order.size() ? 0 : 1;
}

}  // namespace okb

std::int32_t TOstrel::ResetToPriors() { return okb::ResetToPriorsByIndex(*this, true); }

std::int32_t TOstrel::RestartConsultation() {
  if (ResetToPriors() != 0) {
    return 1;
  }
  auto fresh = std::unique_ptr<TConsultationStepsList>(new (std::nothrow) TConsultationStepsList);
  if (fresh == nullptr) {
    return 1;
  }
  steps_ = std::move(fresh);
  return 0;
}

// Each kept answer is applied again in its order, as ApplyAnswer applies it;
// the significances are read by none of that, so they are recomputed once,
// at the end, unless an evidence outside the list makes every sum count.
// On a fault the steps stay as they were.
void TOstrel::WithdrawAnswers() {
  std::unique_ptr<TConsultationStepsList> detached = std::move(steps_);
  bool keepsAny = false;
  if (detached != nullptr) {
    for (const TConsultationStep* step = detached->FirstItem(); step != nullptr;
         step = TConsultationStepsList::NextOf(step)) {
      if (step->Kept == 1) keepsAny = true;
    }
  }
  const bool everySum = okb::NamesEvidencesOutside(*this);
  auto fresh = std::unique_ptr<TConsultationStepsList>(new (std::nothrow) TConsultationStepsList);
  // With a kept answer the significances are recomputed at the end, so the
  // restart need not sum them at the priors first.
  if (fresh == nullptr || okb::ResetToPriorsByIndex(*this, !keepsAny || everySum) != 0) {
    steps_ = std::move(detached);
    return;
  }
  steps_ = std::move(fresh);
  if (!keepsAny) {
    return;
  }
  for (detached->Current = detached->First; detached->Current != nullptr;
       detached->Current = detached->Current->Next) {
    const auto* step = detached->CurrentItem();
    if (step->Kept != 1) {
      continue;
    }
    currentQuestion_ = step->Question;
    if (currentQuestion_ == nullptr) {
      continue;  // ApplyAnswer would do nothing and record nothing
    }
    currentQuestion_->State = Used;
    ApplyAnswer(step->Answer, step->AsCertainty);
    if (everySum) UpdateSignificance();
  }
  if (!everySum) UpdateSignificance();
}
