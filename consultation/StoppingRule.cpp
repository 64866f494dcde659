/*
 * Decides whether asking can stop early, by bounding how far each outcome's probability can still
 * move. Reach plays through an outcome's open evidences with the extreme answers, and CheckStop
 * compares the leader's lowest end with the highest end of every rival.
 */
#include "StoppingRule.h"

#include <unordered_set>

#include "Inference.h"

namespace okb {

namespace {

// The extremes are the ends of the probability scale: the certainty method's
// ends give the same Bayes revision, to rounding.
float Reach(const THypotheses& outcome, bool settle, bool favour) {
  if (outcome.Remaining < 1) return outcome.Probability;
  float p = outcome.Probability;
  std::unordered_set<const TQuestion*> seen;
  for (const TEvidence& entry : outcome.Rules) {
    const TEvidence* e = &entry;
    const TQuestion* q = e->Question;
    // Only the first entry on an evidence counts, and answered evidences no longer move anything.
    if (q == nullptr || q->State != Active || !seen.insert(q).second) continue;
    const float yes = RevisedProbability(p, e->ProbIfTrue, e->ProbIfFalse, 1.0f, false);
    const float no = RevisedProbability(p, e->ProbIfTrue, e->ProbIfFalse, 0.0f, false);
    // Which answer helps depends on the rule: with 0.8 / 0.2 yes raises p, with 0.2 / 0.8 no does.
    p = (yes >= no) == favour ? yes : no;
    // Past a threshold the outcome is settled, so later entries must not move it back.
    if (settle && static_cast<double>(p) >= kSettledTrue) return 1.0f;
    if (settle && static_cast<double>(p) <= kSettledFalse) return 0.0f;
  }
  return p;
}

}  // namespace

TReach OutcomeReach(const TOstrel& engine, const THypotheses& outcome) {
  return {Reach(outcome, engine.SettleOutcomes(), true), Reach(outcome, engine.SettleOutcomes(), false)};
}

const THypotheses* LeadingOutcome(const TOstrel& engine) {
  if (engine.Hypotheses() == nullptr) return nullptr;
  const THypotheses* leader = nullptr;
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (leader == nullptr || h->Probability > leader->Probability) leader = h;
  }
  return leader;
}

TStopReason CheckStop(const TOstrel& engine, TStopRule rule, float resultsTrue) {
  if (rule == TStopRule::End) return TStopReason::None;
  const THypotheses* leader = LeadingOutcome(engine);
  if (leader == nullptr) return TStopReason::None;
  if (rule == TStopRule::Reliable) {
    return leader->Probability >= resultsTrue ? TStopReason::Reliable : TStopReason::None;
  }
  const double worst = Reach(*leader, engine.SettleOutcomes(), false);
  // For a worst of 0.9 a rival must stay below 0.90 - 0.00009.
  const double margin = worst * 1e-4;
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    if (h == leader) continue;
    // The cheap test first: one at the leader's worst already may overtake.
    if (static_cast<double>(h->Probability) + margin >= worst) return TStopReason::None;
    if (static_cast<double>(Reach(*h, engine.SettleOutcomes(), true)) + margin >= worst) return TStopReason::None;
  }
  // A sole outcome has no rival and is decided at once.
  return TStopReason::Decided;
}

}  // namespace okb
