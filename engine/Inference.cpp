#include "Inference.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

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

namespace {

// The evidences of a list by their numbers, with a copy of each one's state
// and a running sum, side by side in small arrays: summing two million terms
// then touches a few hundred kilobytes instead of every evidence item, and
// the items themselves are visited twice, once to read and once to write.
struct TSignificanceSums {
  struct TRead {
    TQuestion* question;
    std::int32_t number;
  };
  std::vector<TRead> inOrder;
  std::vector<TQuestion*> byNumber;
  std::vector<std::int8_t> states;
  std::vector<float> sums;

  // False when the numbers are not 0 .. n - 1 each once (a list built by
  // hand); the caller then sums into the items directly.
  bool Build(TQuestionsList& questions) {
    for (TQuestion* q = questions.FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      inOrder.push_back({q, q->Number});
      states.push_back(q->State);
    }
    const std::size_t n = inOrder.size();
    byNumber.assign(n, nullptr);
    sums.assign(n, 0.0f);
    std::vector<std::int8_t> listed = std::move(states);
    states.assign(n, Ignored);
    for (std::size_t k = 0; k < n; ++k) {
      const std::int32_t number = inOrder[k].number;
      if (number < 0 || static_cast<std::size_t>(number) >= n) return false;
      const auto i = static_cast<std::size_t>(number);
      if (byNumber[i] != nullptr) return false;
      byNumber[i] = inOrder[k].question;
      states[i] = listed[k];
    }
    return true;
  }

  // Every evidence of the list gets its sum, in list order.
  void WriteBack() const {
    for (const TRead& r : inOrder) r.question->Significance = sums[static_cast<std::size_t>(r.number)];
  }
};

bool CountsForSignificance(std::int8_t state) { return state == Active || state == Nonactive; }

}  // namespace

// Each evidence receives its terms in the same order as by a walk that adds
// to the items themselves (outcomes in list order, entries in order), so the
// single-precision sums are the same to the bit.
void TOstrel::UpdateSignificance() {
  if (Questions == nullptr) {
    return;
  }
  TSignificanceSums sums;
  bool indexed = false;
  if (Hypotheses != nullptr) {
    try {
      indexed = sums.Build(*Questions);
    } catch (const std::bad_alloc&) {
      indexed = false;
    }
  }
  if (indexed) {
    Questions->Current = nullptr;  // where the walk that clears them leaves it
  } else {
    for (Questions->Current = Questions->First; Questions->Current != nullptr;
         Questions->Current = Questions->Current->Next) {
      Questions->CurrentItem()->Significance = 0.0f;
    }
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
      if (q == nullptr) {
        continue;
      }
      // The entry's own number finds its evidence without reading the item;
      // an entry whose number does not lead back to it (or an evidence that
      // is not in the list) is summed into the item.
      const auto i = static_cast<std::size_t>(entry->Number);
      if (indexed && entry->Number >= 0 && i < sums.byNumber.size() && sums.byNumber[i] == q) {
        if (CountsForSignificance(sums.states[i])) {
          sums.sums[i] += DiscriminationTerm(entry->ProbIfTrue, entry->ProbIfFalse, h->Probability);
        }
      } else if (indexed && q->Number >= 0 &&
                 static_cast<std::size_t>(q->Number) < sums.byNumber.size() &&
                 sums.byNumber[static_cast<std::size_t>(q->Number)] == q) {
        const auto j = static_cast<std::size_t>(q->Number);
        if (CountsForSignificance(sums.states[j])) {
          sums.sums[j] += DiscriminationTerm(entry->ProbIfTrue, entry->ProbIfFalse, h->Probability);
        }
      } else if (CountsForSignificance(q->State)) {
        q->Significance += DiscriminationTerm(entry->ProbIfTrue, entry->ProbIfFalse, h->Probability);
      }
    }
  }
  if (indexed) {
    sums.WriteBack();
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
