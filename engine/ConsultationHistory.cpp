// Restarting a consultation and withdrawing answers. There is no inverse of an
// update: a withdrawal restarts from the priors and replays the kept answers.
#include <memory>
#include <new>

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

void TOstrel::WithdrawAnswers() {
  std::unique_ptr<TConsultationStepsList> detached = std::move(Steps);
  if (RestartConsultation() != 0) {
    Steps = std::move(detached);
    return;
  }
  if (detached == nullptr) {
    return;
  }
  for (detached->Current = detached->First; detached->Current != nullptr;
       detached->Current = detached->Current->Next) {
    const auto* step = detached->CurrentItem();
    if (step->Kept != 1) {
      continue;
    }
    CurrentQuestion = step->Question;
    if (CurrentQuestion != nullptr) {
      CurrentQuestion->State = Used;
    }
    ApplyAnswer(step->Answer, step->AsCertainty);
    UpdateSignificance();
  }
}
