#include "Inference.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "InferenceIndex.h"
#include "Ostrel.h"

namespace okb {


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

void ReviseOutcome(THypotheses* h, const TEvidence* entry, float answer, bool asCertainty, bool settle) {
  --h->Remaining;
  h->Probability = RevisedProbability(h->Probability, entry->ProbIfTrue, entry->ProbIfFalse, answer, asCertainty);
  if (!settle) return;
  if (static_cast<double>(h->Probability) >= kSettledTrue) {
    h->Probability = 1.0f;
    h->Remaining = 0;
  }
  if (static_cast<double>(h->Probability) <= kSettledFalse) {
    h->Probability = 0.0f;
    h->Remaining = 0;
  }
}

namespace {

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
  const TQuestion* asked = engine.CurrentQuestion();
  std::int32_t id = index->IdOf(asked);
  if (id < 0) {
    // Not listed nor named by an entry as the index knows them, or its
    // Number changed by hand: the lists decide.
    index = Rebuilt(engine);
    if (index == nullptr) return false;
    id = index->IdOf(asked);
  }
  if (engine.Hypotheses() != nullptr) engine.Hypotheses()->Current = nullptr;  // where a walk over the outcomes leaves it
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
    ReviseOutcome(h, index->entryTerms[static_cast<std::size_t>(e)].entry, answer, asCertainty, engine.SettleOutcomes());
  }
  return true;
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
    const TVoidItem* first = engine.Hypotheses() != nullptr ? engine.Hypotheses()->First : nullptr;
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
    engine.InferenceIndex().reset();
    return false;
  }
  if (write) {
    if (engine.Questions() != nullptr) engine.Questions()->Current = nullptr;
    if (engine.Hypotheses() != nullptr) engine.Hypotheses()->Current = nullptr;
  }
  return true;
}

}  // namespace okb

void TOstrel::ApplyAnswer(float answer, bool asCertainty) {
  if (currentQuestion_ == nullptr) {
    return;
  }
  // Without memory for the index nothing is applied, and nothing recorded.
  if (!okb::ReviseOutcomesByIndex(*this, answer, asCertainty)) return;
  try {
    if (steps_ == nullptr) {
      steps_ = std::make_unique<TConsultationStepsList>();
    }
    auto* step = new TConsultationStep;
    step->Question = currentQuestion_;
    step->Kept = 1;
    step->Answer = answer;
    step->AsCertainty = asCertainty;
    steps_->Append(step);
  } catch (...) {
    // Out of memory: the answer is applied but cannot be recorded.
  }
}

// Each evidence receives its terms in the order of a walk over the lists
// (outcomes in list order, entries in order), so the single-precision sums
// are the walk's to the bit.
void TOstrel::UpdateSignificance() {
  if (questions_ == nullptr) {
    return;
  }
  okb::UpdateSignificanceByIndex(*this, true);
}

void TOstrel::PrepareInference() { okb::UpdateSignificanceByIndex(*this, false); }
