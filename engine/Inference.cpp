#include "Inference.h"

#include <cfloat>
#include <cmath>

#include "Ostrel.h"

namespace okb {

namespace {

bool Representable(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

}  // namespace

float DiscriminationTerm(float b, float d, float c) {
  const double bb = b;
  const double dd = d;
  const double cc = c;
  const double xDenominator = bb * cc + (1.0 - cc) * dd;
  // Y deliberately has d where the probability of H given not E would have
  // 1 - b: this is the significance measure knowledge bases are tuned to.
  const double yDenominator = dd * cc + (1.0 - cc) * (1.0 - dd);
  if (xDenominator == 0.0 || yDenominator == 0.0) {
    return 0.0f;
  }
  const double x = bb * cc / xDenominator;
  const double y = dd * cc / yDenominator;
  if (!Representable(x) || !Representable(y)) {
    return 0.0f;
  }
  const float term = std::fabs(static_cast<float>(x) - static_cast<float>(y));
  return std::isfinite(term) ? term : 0.0f;
}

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
  if (!Representable(revised)) {
    return c;
  }
  return static_cast<float>(revised);
}

}  // namespace okb

using okb::DiscriminationTerm;

void TOstrel::SelectNextQuestion() {
  TQuestion* best = nullptr;
  float bestSignificance = 0.0f;
  if (Questions != nullptr) {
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

void TOstrel::ApplyAnswer(float answer, bool asCertainty) {
  if (CurrentQuestion == nullptr) {
    return;
  }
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
      --h->Remaining;
      h->Probability = okb::RevisedProbability(h->Probability, entry->ProbIfTrue,
                                               entry->ProbIfFalse, answer, asCertainty);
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

void TOstrel::UpdateSignificance() {
  if (Questions == nullptr) {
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

std::int32_t TOstrel::ResetToPriors() {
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
