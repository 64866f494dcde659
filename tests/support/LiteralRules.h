// The engine's rules written out the plain way, as the reference the fast
// implementations are compared with bit for bit: the exchange passes of the
// sort, the walk of ApplyAnswer over every outcome, the full sum of
// UpdateSignificance, the reset to the priors, and a withdrawal that replays
// answer by answer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (h->Remaining < 1) continue;
    const TEvidence* entry = nullptr;
    for (const TEvidence& e : h->Rules) {
      if (e.Question == engine.CurrentQuestion()) {
        entry = &e;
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
  for (TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    q->Significance = 0.0f;
  }
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (h->Remaining <= 0) continue;
    for (const TEvidence& e : h->Rules) {
      TQuestion* q = e.Question;
      if (q == nullptr || !(q->State == Active || q->State == Nonactive)) continue;
      q->Significance += okb::DiscriminationTerm(e.ProbIfTrue, e.ProbIfFalse, h->Probability);
    }
  }
}

// The reset as written: outcomes and entries walked along the links, to the
// first entry without an evidence (then 1).
inline std::int32_t LiteralReset(TOstrel& engine) {
  for (TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) q->Significance = 0.0f;
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    h->Probability = h->Prior;
    h->Remaining = h->RemainingAtStart;
    for (TEvidence& e : h->Rules) {
      if (e.Question == nullptr) return 1;
      e.Question->Significance += okb::DiscriminationTerm(e.ProbIfTrue, e.ProbIfFalse, h->Prior);
      if (e.Question->State == Used) e.Question->State = Active;
    }
  }
  return 0;
}

// A restart as written: the reset and a fresh history.
inline std::int32_t LiteralRestart(TOstrel& engine) {
  const std::int32_t reset = LiteralReset(engine);
  if (reset == 0) engine.NewSteps();
  return reset;
}

// What the tests do by hand to a list, unseen by its versions: swaps item a
// with its next neighbour, links and First kept consistent.
inline void SwapByHand(TVoidList& list, TVoidItem* a) {
  TVoidItem* b = a->Next;
  if (b == nullptr) return;
  TVoidItem* p = a->Prev;
  TVoidItem* n = b->Next;
  if (p != nullptr) p->Next = b; else list.First = b;
  if (n != nullptr) n->Prev = a;
  b->Prev = p;
  b->Next = a;
  a->Prev = b;
  a->Next = n;
}

// Reset, then replay every kept answer one by one with a full update of the
// significances after each, recording each as a step.
inline void LiteralWithdraw(TOstrel& engine) {
  struct Kept {
    TQuestion* question;
    float answer;
    bool asCertainty;
  };
  std::vector<Kept> kept;
  for (auto* s = engine.Steps()->FirstItem(); s != nullptr; s = TConsultationStepsList::NextOf(s)) {
    if (s->Kept == 1) kept.push_back({s->Question, s->Answer, s->AsCertainty});
  }
  ASSERT_EQ(LiteralReset(engine), 0);
  engine.NewSteps();
  for (const Kept& s : kept) {
    engine.SetCurrentQuestion(s.question);
    engine.CurrentQuestion()->State = Used;
    LiteralApplyAnswer(engine, s.answer, s.asCertainty);
    auto* step = new TConsultationStep;
    step->Question = s.question;
    step->Answer = s.answer;
    step->AsCertainty = s.asCertainty;
    engine.Steps()->Append(step);
    LiteralUpdateSignificance(engine);
  }
}

}  // namespace okb::test
