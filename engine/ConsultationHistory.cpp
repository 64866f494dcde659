// Restarting a consultation and withdrawing answers. There is no inverse of an
// update: a withdrawal restarts from the priors and replays the kept answers.
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "Inference.h"
#include "Ostrel.h"

std::int32_t TOstrel::RestartConsultation() {
  if (ResetToPriors() != 0) {
    return 1;
  }
  auto fresh = std::unique_ptr<TConsultationStepsList>(new (std::nothrow) TConsultationStepsList);
  if (fresh == nullptr) {
    return 1;
  }
  Steps = std::move(fresh);
  return 0;
}

// Each kept answer is applied again in its order, as ApplyAnswer applies it;
// the significances are read by none of that, so they are recomputed once,
// at the end, unless an evidence outside the list makes every sum count.
// On a fault the steps stay as they were.
void TOstrel::WithdrawAnswers() {
  std::unique_ptr<TConsultationStepsList> detached = std::move(Steps);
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
    Steps = std::move(detached);
    return;
  }
  Steps = std::move(fresh);
  if (!keepsAny) {
    return;
  }
  for (detached->Current = detached->First; detached->Current != nullptr;
       detached->Current = detached->Current->Next) {
    const auto* step = detached->CurrentItem();
    if (step->Kept != 1) {
      continue;
    }
    CurrentQuestion = step->Question;
    if (CurrentQuestion == nullptr) {
      continue;  // ApplyAnswer would do nothing and record nothing
    }
    CurrentQuestion->State = Used;
    ApplyAnswer(step->Answer, step->AsCertainty);
    if (everySum) UpdateSignificance();
  }
  if (!everySum) UpdateSignificance();
}
