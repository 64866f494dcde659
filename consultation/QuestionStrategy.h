// The choice of the next evidence by expected information.
//
// What is weighed: the outcomes' probabilities P(H) normalised over all
// outcomes, q(H) = P(H) / ΣP, taken as the chances of which one is true, and
// the answer «да» or «нет» to an open evidence E. An outcome with a live rule
// on E gives P(E|H) from the rule; one without (or settled) gives the mean
// P(E|not H) of E's rules. P(E) = Σ q(H) P(E|H); after «да», q(H) is made
// proportional to q(H) P(E|H), after «нет» to q(H) (1 - P(E|H)). The gain is
// the entropy of q now less P(E) × entropy after «да» + (1 - P(E)) ×
// entropy after «нет»: the information the answer is expected to give about
// which outcome is true. The largest gain is asked; equal gains go by the
// significance rule (the larger significance, then the first in the list).
//
// Only evidences the significance rule could ask (active, significance
// above 0) are weighed, so the consultation ends when it would by that rule.
// Qt-free; reads the engine, never writes it. Per answer it redoes only the
// evidences that share an outcome with one whose probability changed.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Ostrel.h"

namespace okb {

struct TInformationGain {
  double gain = 0.0;        // in bits
  double entropyNow = 0.0;  // in bits
  double ifYes = 0.0;       // entropy after «да», in bits
  double ifNo = 0.0;        // entropy after «нет», in bits
  double pYes = 0.5;        // P(E)
};

class TInformationChoice {
 public:
  // Learns the rule entries of the engine's base from its lists. Call (or
  // Forget) after every load; Choose also learns them again when the engine
  // holds other lists. False (knowing nothing) without the memory.
  bool Prepare(const TOstrel& engine);
  // Forgets the base, so that the next Choose learns it again.
  void Forget() { prepared_ = false; }

  // The open significant evidence of largest gain, or none. inOrder, when
  // given, is every open evidence in the list's order (for equal gains and
  // significances); otherwise the engine's list is walked.
  TQuestion* Choose(const TOstrel& engine, const std::vector<TQuestion*>* inOrder = nullptr);

  // What Choose weighs for question, as the probabilities stand; false for an
  // evidence the base does not know.
  bool GainOf(const TOstrel& engine, const TQuestion* question, TInformationGain& gain);

 private:
  bool Current(const TOstrel& engine);
  void Refresh();
  double GainAt(std::size_t q, double now, TInformationGain* detail) const;

  bool prepared_ = false;
  std::pair<const void*, const void*> lists_{nullptr, nullptr};
  std::vector<const THypotheses*> outcomes_;
  std::vector<TQuestion*> questions_;
  std::unordered_map<const TQuestion*, std::int32_t> id_;
  // Per evidence, the first entry of each outcome that has one on it.
  std::vector<std::int32_t> postingBegin_;
  std::vector<std::int32_t> postingOutcome_;
  std::vector<float> postingB_;
  std::vector<float> postingD_;
  // Per outcome, the evidences it has entries on.
  std::vector<std::int32_t> outcomeBegin_;
  std::vector<std::int32_t> outcomeQuestions_;
  // What the sums below were made from.
  std::vector<float> probability_;
  std::vector<std::uint8_t> live_;
  std::vector<double> plogp_;
  std::vector<std::uint8_t> dirty_;
  double sum_ = 0.0;      // ΣP
  double sumPlogP_ = 0.0;  // Σ P ln P
  // Per evidence, over the live outcomes with a rule on it (w = P(H), b =
  // P(E|H)): Σw, Σ w ln w, Σ wb, Σ wb ln wb, Σ w(1-b), Σ w(1-b) ln w(1-b).
  struct TDelta {
    double weight = 0.0, wlogw = 0.0, yes = 0.0, yesLog = 0.0, no = 0.0, noLog = 0.0;
  };
  // Per evidence, the mean P(E|not H) of its rules: P(E|H) of the outcomes
  // without one.
  std::vector<double> otherwise_;
  // x ln x of otherwise_ and of its complement.
  std::vector<double> otherwiseLog_;
  std::vector<double> complementLog_;
  // The outcomes and the evidences in the order of their addresses: the
  // scans of every answer then read memory in order.
  std::vector<std::int32_t> outcomesByAddress_;
  std::vector<std::int32_t> questionsByAddress_;
  std::vector<TDelta> delta_;
};

}  // namespace okb
