/*
 * Picks the open evidence whose answer is expected to lower the entropy over the outcomes the
 * most. Prepare flattens the engine's linked lists into index-based arrays, Refresh folds changed
 * probabilities into sums kept per evidence, and GainAt turns those sums into a gain without
 * visiting the outcomes again. Choose and GainOf both enter through Current, which rebuilds the
 * arrays when needed and then refreshes them; GainAt relies on that having happened. The arrays
 * keep raw pointers into the engine's lists and recognise a new base by the lists' addresses
 * alone, so they must not outlive a load.
 */
#include "QuestionStrategy.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <cmath>
#include <new>
#include <unordered_set>
#include <utility>


namespace okb {

namespace {

// The limit of p ln p at 0 is 0, whereas computing it there would give 0 times minus infinity, a
// NaN that would spoil every sum it entered.
double PLogP(double p) { return p > 0.0 ? p * std::log(p) : 0.0; }

// The entropy, in nats, of P normalised by its sum, from ΣP and Σ P ln P.
double Entropy(double sum, double sumPlogP) {
  // Negated so that a NaN sum also ends here.
  if (!(sum > 0.0)) return 0.0;
  // With p = w / S, -Σ p ln p becomes ln S - (Σ w ln w) / S. Weights 0.2 and 0.2 give ln 0.4 +
  // 0.6438 / 0.4 = -0.916 + 1.609 = 0.693, which is ln 2.
  const double h = std::log(sum) - sumPlogP / sum;
  return h > 0.0 ? h : 0.0;
}

// Compares bits because a NaN never equals itself: an outcome that stays at the same NaN would
// otherwise look changed on every refresh.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// The lists a preparation learnt: a load makes new ones.
std::pair<const void*, const void*> ListsOf(const TOstrel& engine) {
  return {engine.Hypotheses(), engine.Questions()};
}

// Gains closer than this are equal: they differ by rounding alone.
constexpr double kEqualGain = 1e-12;

}  // namespace

bool TInformationChoice::Prepare(const TOstrel& engine) {
  // Cleared first, so that running out of memory halfway leaves arrays that Current will rebuild
  // and not use.
  prepared_ = false;
  try {
    outcomes_.clear();
    questions_.clear();
    id_.clear();
    if (engine.Questions() != nullptr) {
      for (TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
        id_.emplace(q, static_cast<std::int32_t>(questions_.size()));
        questions_.push_back(q);
      }
    }
    const std::size_t questionCount = questions_.size();
    // Two passes over the entries: the counts per evidence, then the entries.
    std::vector<std::int32_t> count(questionCount, 0);
    // Outcome o owns the range from outcomeBegin_[o] up to outcomeBegin_[o + 1], hence one element
    // more than there are outcomes.
    outcomeBegin_.assign(1, 0);
    outcomeQuestions_.clear();
    struct TEntry {
      std::int32_t question;
      float b, d;
    };
    // Runs parallel to outcomeQuestions_, grouped by outcome; the fill pass below counts on that
    // order.
    std::vector<TEntry> entries;
    if (engine.Hypotheses() != nullptr) {
      std::unordered_set<const TQuestion*> seen;
      for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
        seen.clear();
        {
          for (const TEvidence& entry : h->Rules) {
            const TEvidence* e = &entry;
            const auto it = id_.find(e->Question);
            // Entries on an evidence outside the engine's list are dropped, and of several entries
            // on one evidence only the outcome's first counts.
            if (it == id_.end() || !seen.insert(e->Question).second) continue;
            entries.push_back({it->second, e->ProbIfTrue, e->ProbIfFalse});
            outcomeQuestions_.push_back(it->second);
            ++count[static_cast<std::size_t>(it->second)];
          }
        }
        outcomes_.push_back(h);
        outcomeBegin_.push_back(static_cast<std::int32_t>(outcomeQuestions_.size()));
      }
    }
    postingBegin_.assign(questionCount + 1, 0);
    // Running totals of the counts: 2, 0, 3 become the beginnings 0, 2, 2, 5.
    for (std::size_t q = 0; q < questionCount; ++q) postingBegin_[q + 1] = postingBegin_[q] + count[q];
    postingOutcome_.assign(entries.size(), 0);
    postingB_.assign(entries.size(), 0.0f);
    postingD_.assign(entries.size(), 0.0f);
    // An evidence without rules keeps 0.5. Both answers then leave the distribution as it was, so
    // its gain is 0 up to rounding.
    otherwise_.assign(questionCount, 0.5);
    std::vector<std::int32_t> next(postingBegin_.begin(), postingBegin_.end() - 1);
    std::size_t k = 0;
    for (std::size_t o = 0; o < outcomes_.size(); ++o) {
      for (std::int32_t j = outcomeBegin_[o]; j < outcomeBegin_[o + 1]; ++j, ++k) {
        // next holds the write position of each evidence within its own range, so one pass
        // regroups the entries from by outcome to by evidence.
        const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(entries[k].question)]++);
        postingOutcome_[at] = static_cast<std::int32_t>(o);
        postingB_[at] = entries[k].b;
        postingD_[at] = entries[k].d;
      }
    }
    for (std::size_t q = 0; q < questionCount; ++q) {
      double sum = 0.0;
      for (std::int32_t j = postingBegin_[q]; j < postingBegin_[q + 1]; ++j) sum += postingD_[static_cast<std::size_t>(j)];
      if (count[q] > 0) otherwise_[q] = sum / count[q];
    }
    otherwiseLog_.assign(questionCount, 0.0);
    complementLog_.assign(questionCount, 0.0);
    for (std::size_t q = 0; q < questionCount; ++q) {
      otherwiseLog_[q] = PLogP(otherwise_[q]);
      complementLog_[q] = PLogP(1.0 - otherwise_[q]);
    }
    const auto byAddress = [](auto& order, const auto& items) {
      order.resize(items.size());
      std::iota(order.begin(), order.end(), 0);
      std::sort(order.begin(), order.end(), [&items](std::int32_t a, std::int32_t b) {
        // std::less orders unrelated pointers consistently, which a bare < does not promise.
        return std::less<const void*>()(items[static_cast<std::size_t>(a)], items[static_cast<std::size_t>(b)]);
      });
    };
    byAddress(outcomesByAddress_, outcomes_);
    byAddress(questionsByAddress_, questions_);
    probability_.assign(outcomes_.size(), 0.0f);
    live_.assign(outcomes_.size(), 0);
    plogp_.assign(outcomes_.size(), 0.0);
    dirty_.assign(questionCount, 1);
    delta_.assign(questionCount, TDelta{});
    // Every outcome counts as changed on the first refresh.
    for (std::size_t o = 0; o < outcomes_.size(); ++o) probability_[o] = std::nanf("");
  } catch (const std::bad_alloc&) {
    return false;
  }
  lists_ = ListsOf(engine);
  prepared_ = true;
  return true;
}

// Refreshes even when nothing was rebuilt, as the probabilities may have moved since the last
// call.
bool TInformationChoice::Current(const TOstrel& engine) {
  if (!prepared_ || ListsOf(engine) != lists_) {
    if (!Prepare(engine)) return false;
  }
  Refresh();
  return true;
}

// The totals are summed anew each time, so rounding does not build up over a long consultation;
// only the sums per evidence are reused.
void TInformationChoice::Refresh() {
  sum_ = 0.0;
  sumPlogP_ = 0.0;
  for (const std::int32_t id : outcomesByAddress_) {
    const auto o = static_cast<std::size_t>(id);
    const THypotheses* h = outcomes_[o];
    // A settled outcome still counts in the totals but is left out of the sums per evidence, so
    // GainAt finds it among the rest.
    const std::uint8_t live = h->Remaining > 0 ? 1 : 0;
    if (!SameBits(h->Probability, probability_[o]) || live != live_[o]) {
      probability_[o] = h->Probability;
      live_[o] = live;
      plogp_[o] = PLogP(h->Probability);
      for (std::int32_t j = outcomeBegin_[o]; j < outcomeBegin_[o + 1]; ++j) {
        dirty_[static_cast<std::size_t>(outcomeQuestions_[static_cast<std::size_t>(j)])] = 1;
      }
    }
    sum_ += static_cast<double>(probability_[o]);
    sumPlogP_ += plogp_[o];
  }
  for (std::size_t q = 0; q < questions_.size(); ++q) {
    if (dirty_[q] == 0) continue;
    dirty_[q] = 0;
    TDelta d;
    for (std::int32_t k = postingBegin_[q]; k < postingBegin_[q + 1]; ++k) {
      const auto o = static_cast<std::size_t>(postingOutcome_[static_cast<std::size_t>(k)]);
      if (live_[o] == 0) continue;
      // An outcome at 0.4 with P(E|H) = 0.9 puts 0.36 on the yes side and 0.04 on the no side.
      const double w = probability_[o];
      const double b = postingB_[static_cast<std::size_t>(k)];
      d.weight += w;
      d.wlogw += plogp_[o];
      d.yes += w * b;
      d.yesLog += PLogP(w * b);
      d.no += w * (1.0 - b);
      d.noLog += PLogP(w * (1.0 - b));
    }
    delta_[q] = d;
  }
}

// With masses Z after «да» and «нет» (ΣZ = S) and M = Σ m ln m of each:
// P(«да») H(«да») = (Z ln Z - M) / S, so the gain needs two logarithms.
double TInformationChoice::GainAt(std::size_t q, double now, TInformationGain* detail) const {
  if (!(sum_ > 0.0)) {
    if (detail != nullptr) *detail = {};
    return 0.0;
  }
  const TDelta& d = delta_[q];
  // The outcomes without a live rule on the evidence: their mass and Σ w ln w,
  // scaled by the mean P(E|not H) (and its complement).
  const double restWeight = std::fmax(0.0, sum_ - d.weight);
  const double restLog = sumPlogP_ - d.wlogw;
  const double other = otherwise_[q];
  const double yesMass = d.yes + other * restWeight;
  const double noMass = d.no + (1.0 - other) * restWeight;
  // Scaling a weight w by c gives cw ln(cw) = c (w ln w) + (c ln c) w, so the rest needs only its
  // two sums and no loop.
  const double yesLog = d.yesLog + other * restLog + otherwiseLog_[q] * restWeight;
  const double noLog = d.noLog + (1.0 - other) * restLog + complementLog_[q] * restWeight;
  // Two outcomes at 0.5, one with a rule 0.9 / 0.1: both masses are 0.5, the entropy after either
  // answer is 0.325, and the gain is 0.693 - 0.325 = 0.368 nats, or 0.53 bits.
  const double expected = (PLogP(yesMass) - yesLog + PLogP(noMass) - noLog) / sum_;
  const double gain = now - expected;
  if (detail != nullptr) {
    const double bits = 1.0 / std::log(2.0);
    // Rounding can carry the quotient slightly outside 0..1.
    const double pYes = std::fmin(1.0, std::fmax(0.0, yesMass / sum_));
    *detail = {gain * bits, now * bits, Entropy(yesMass, yesLog) * bits, Entropy(noMass, noLog) * bits, pYes};
  }
  // Stays in nats, the unit kEqualGain is compared in; only detail is converted to bits.
  return gain;
}

TQuestion* TInformationChoice::Choose(const TOstrel& engine, const std::vector<TQuestion*>* inOrder) {
  if (!Current(engine)) return nullptr;
  // The size stands for no choice yet, so the first candidate is taken even if its gain is 0 or
  // rounds below it.
  std::size_t best = questions_.size();
  double bestGain = 0.0;
  bool tie = false;
  const double now = Entropy(sum_, sumPlogP_);
  for (const std::int32_t id : questionsByAddress_) {
    const auto q = static_cast<std::size_t>(id);
    const TQuestion* question = questions_[q];
    if (question->State != Active || !(question->Significance > 0.0f)) continue;
    const double gain = GainAt(q, now, nullptr);
    if (best == questions_.size() || gain > bestGain + kEqualGain) {
      best = q;
      bestGain = gain;
      tie = false;
    } else if (gain >= bestGain - kEqualGain) {
      // Equal gains: the larger significance; equal ones wait for the list.
      if (question->Significance > questions_[best]->Significance) {
        // bestGain keeps its value here, so a chain of nearly equal gains cannot shift the band
        // they are compared with.
        best = q;
        tie = false;
      } else if (question->Significance == questions_[best]->Significance) {
        tie = true;
      }
    }
  }
  if (best == questions_.size()) return nullptr;
  if (!tie) return questions_[best];
  // The first in the list among the evidences of the best gain and significance.
  const float significance = questions_[best]->Significance;
  // The cheap tests come first, so GainAt runs again only for evidences of the winning
  // significance.
  const auto tied = [&](TQuestion* question) {
    if (question->State != Active || question->Significance != significance) return false;
    const auto it = id_.find(question);
    if (it == id_.end()) return false;
    const double gain = GainAt(static_cast<std::size_t>(it->second), now, nullptr);
    return gain >= bestGain - kEqualGain && gain <= bestGain + kEqualGain;
  };
  if (inOrder != nullptr) {
    for (TQuestion* question : *inOrder) {
      if (tied(question)) return question;
    }
  } else if (engine.Questions() != nullptr) {
    for (TQuestion* question = engine.Questions()->FirstItem(); question != nullptr;
         question = TQuestionsList::NextOf(question)) {
      if (tied(question)) return question;
    }
  }
  // Reached when inOrder holds none of the tied evidences; the scan's own pick then stands.
  return questions_[best];
}

// Unlike Choose, this does not look at State or Significance, so an evidence already answered gets
// figures too. On false, gain is left untouched.
bool TInformationChoice::GainOf(const TOstrel& engine, const TQuestion* question, TInformationGain& gain) {
  if (!Current(engine)) return false;
  const auto it = id_.find(question);
  if (it == id_.end()) return false;
  GainAt(static_cast<std::size_t>(it->second), Entropy(sum_, sumPlogP_), &gain);
  return true;
}

}  // namespace okb
