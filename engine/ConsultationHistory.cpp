// Restarting a consultation and withdrawing answers. There is no inverse of an
// update: a withdrawal restarts from the priors and replays the kept answers.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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

namespace {

// A kept step's evidence with the step's place among the replayed ones.
struct TReplayed {
  const TQuestion* question;
  std::size_t step;
  bool operator<(const TReplayed& o) const {
    return question != o.question ? std::less<const TQuestion*>()(question, o.question) : step < o.step;
  }
};

// A few kilobytes of bits that tell at once that an evidence is not among the
// replayed ones; a set bit is checked against the sorted list.
class TQuestionFilter {
 public:
  void Add(const TQuestion* q) { bits_[Slot(q) / 64] |= std::uint64_t{1} << (Slot(q) % 64); }
  bool MayHold(const TQuestion* q) const {
    return (bits_[Slot(q) / 64] >> (Slot(q) % 64) & 1u) != 0;
  }

 private:
  static constexpr std::size_t kBits = 1 << 16;
  static std::size_t Slot(const TQuestion* q) {
    const auto v = reinterpret_cast<std::uintptr_t>(q);
    return static_cast<std::size_t>((v >> 4) ^ (v >> 20)) % kBits;
  }
  std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(kBits / 64, 0);
};

}  // namespace

// Each outcome's revision by the kept answers depends only on that outcome,
// so the replay revises outcome after outcome, applying to each the kept
// answers in their order: the same arithmetic as one ApplyAnswer per answer,
// in one walk over the rule entries instead of one per answer. Significance
// is read by none of it, so it is recomputed once, at the end.
void TOstrel::WithdrawAnswers() {
  std::unique_ptr<TConsultationStepsList> detached = std::move(Steps);
  // With a kept answer the significances are recomputed at the end, so the
  // restart need not sum them at the priors first.
  bool keepsAny = false;
  if (detached != nullptr) {
    for (const TConsultationStep* step = detached->FirstItem(); step != nullptr;
         step = TConsultationStepsList::NextOf(step)) {
      if (step->Kept == 1) keepsAny = true;
    }
  }
  if (keepsAny && okb::ResetToPriorsByIndex(*this, false) == 0) {
    auto fresh = std::unique_ptr<TConsultationStepsList>(new (std::nothrow) TConsultationStepsList);
    if (fresh == nullptr) {
      Steps = std::move(detached);
      return;
    }
    Steps = std::move(fresh);
  } else if (RestartConsultation() != 0) {
    Steps = std::move(detached);
    return;
  }
  if (detached == nullptr) {
    return;
  }
  bool anyKept = false;
  try {
    std::vector<const TConsultationStep*> replayed;
    for (detached->Current = detached->First; detached->Current != nullptr;
         detached->Current = detached->Current->Next) {
      const auto* step = detached->CurrentItem();
      if (step->Kept != 1) {
        continue;
      }
      anyKept = true;
      CurrentQuestion = step->Question;
      if (CurrentQuestion == nullptr) {
        continue;  // ApplyAnswer would do nothing and record nothing
      }
      CurrentQuestion->State = Used;
      replayed.push_back(step);
    }
    // With the index of the rule entries each answer touches only the
    // outcomes naming its evidence; the outcomes are independent, so answer
    // by answer gives what outcome by outcome gives.
    bool revised = false;
    if (Hypotheses != nullptr && !replayed.empty()) {
      TQuestion* const lastSeen = CurrentQuestion;
      revised = true;
      for (const TConsultationStep* step : replayed) {
        CurrentQuestion = step->Question;
        if (!okb::ReviseOutcomesByIndex(*this, step->Answer, step->AsCertainty)) {
          revised = false;
          break;
        }
      }
      CurrentQuestion = lastSeen;
    }
    std::vector<TReplayed> byQuestion;
    byQuestion.reserve(replayed.size());
    TQuestionFilter filter;
    for (std::size_t i = 0; i < replayed.size(); ++i) {
      byQuestion.push_back({replayed[i]->Question, i});
      filter.Add(replayed[i]->Question);
    }
    std::sort(byQuestion.begin(), byQuestion.end());

    std::vector<std::pair<std::size_t, const TEvidence*>> matched;
    if (!revised && Hypotheses != nullptr && !replayed.empty()) {
      for (Hypotheses->Current = Hypotheses->First; Hypotheses->Current != nullptr;
           Hypotheses->Current = Hypotheses->Current->Next) {
        auto* h = Hypotheses->CurrentItem();
        // For every replayed answer, the outcome's first entry for its
        // evidence.
        matched.clear();
        for (h->Rules->Current = h->Rules->First; h->Rules->Current != nullptr;
             h->Rules->Current = h->Rules->Current->Next) {
          const auto* entry = h->Rules->CurrentItem();
          if (entry->Question == nullptr || !filter.MayHold(entry->Question)) {
            continue;
          }
          auto it = std::lower_bound(byQuestion.begin(), byQuestion.end(),
                                     TReplayed{entry->Question, 0});
          for (; it != byQuestion.end() && it->question == entry->Question; ++it) {
            const bool seen = std::any_of(matched.begin(), matched.end(),
                                          [&it](const auto& m) { return m.first == it->step; });
            if (!seen) matched.emplace_back(it->step, entry);
          }
        }
        std::sort(matched.begin(), matched.end());
        for (const auto& [step, entry] : matched) {
          if (h->Remaining < 1) {
            break;  // settled, or every entry applied: Remaining only falls
          }
          okb::ReviseOutcome(h, entry, replayed[step]->Answer, replayed[step]->AsCertainty);
        }
      }
    }
    for (const TConsultationStep* old : replayed) {
      auto* step = new TConsultationStep;
      step->Question = old->Question;
      step->Kept = 1;
      step->Answer = old->Answer;
      step->AsCertainty = old->AsCertainty;
      Steps->Append(step);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory part way: start again from the priors and replay answer
    // by answer, which needs no memory beyond the steps themselves.
    RestartConsultation();
    anyKept = false;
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
    return;
  }
  if (anyKept) {
    UpdateSignificance();
  }
}
