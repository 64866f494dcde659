// The engine's rules written out the plain way, as the reference the fast
// implementations are compared with bit for bit: the exchange passes of the
// sort, the walk of ApplyAnswer over every outcome, the full sum of
// UpdateSignificance, and a withdrawal that replays answer by answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Inference.h"
#include "Ostrel.h"

namespace okb::test {

// The exchange passes: for a pass length from n - 1 down to 1, every pass to
// its full length.
inline void PassSort(TVoidList& list, int kind) {
  const std::int32_t n = list.Count();
  for (std::int32_t length = n - 1; length >= 1; --length) {
    list.Current = list.First;
    for (std::int32_t i = 0; i < length; ++i) {
      if (list.Current->Compare(list.Current->Next, kind) != 0) {
        list.Exchange(list.Current, list.Current->Next);
      } else {
        list.Current = list.Current->Next;
      }
    }
  }
}

inline void LiteralApplyAnswer(TOstrel& engine, float answer, bool asCertainty) {
  for (THypotheses* h = engine.Hypotheses->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (h->Remaining < 1) continue;
    const TEvidence* entry = nullptr;
    for (const TEvidence* e = h->Rules->FirstItem(); e != nullptr; e = TEvidencesList::NextOf(e)) {
      if (e->Question == engine.CurrentQuestion) {
        entry = e;
        break;
      }
    }
    if (entry == nullptr) continue;
    --h->Remaining;
    h->Probability = okb::RevisedProbability(h->Probability, entry->ProbIfTrue, entry->ProbIfFalse,
                                             answer, asCertainty);
    if (static_cast<double>(h->Probability) >= okb::kSettledTrue) {
      h->Probability = 1.0f;
      h->Remaining = 0;
    }
    if (static_cast<double>(h->Probability) <= okb::kSettledFalse) {
      h->Probability = 0.0f;
      h->Remaining = 0;
    }
  }
}

inline void LiteralUpdateSignificance(TOstrel& engine) {
  for (TQuestion* q = engine.Questions->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    q->Significance = 0.0f;
  }
  for (THypotheses* h = engine.Hypotheses->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (h->Remaining <= 0) continue;
    for (const TEvidence* e = h->Rules->FirstItem(); e != nullptr; e = TEvidencesList::NextOf(e)) {
      TQuestion* q = e->Question;
      if (q == nullptr || !(q->State == Active || q->State == Nonactive)) continue;
      q->Significance += okb::DiscriminationTerm(e->ProbIfTrue, e->ProbIfFalse, h->Probability);
    }
  }
}

// Restart, then replay every kept answer one by one with a full update of
// the significances after each.
inline void LiteralWithdraw(TOstrel& engine) {
  struct Kept {
    TQuestion* question;
    float answer;
    bool asCertainty;
  };
  std::vector<Kept> kept;
  for (auto* s = engine.Steps->FirstItem(); s != nullptr; s = TConsultationStepsList::NextOf(s)) {
    if (s->Kept == 1) kept.push_back({s->Question, s->Answer, s->AsCertainty});
  }
  ASSERT_EQ(engine.RestartConsultation(), 0);
  for (const Kept& s : kept) {
    engine.CurrentQuestion = s.question;
    engine.CurrentQuestion->State = Used;
    engine.ApplyAnswer(s.answer, s.asCertainty);
    LiteralUpdateSignificance(engine);
  }
}

}  // namespace okb::test
