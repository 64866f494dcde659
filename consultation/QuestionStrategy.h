// The choice of the next evidence by expected information.
//
// What is weighed: the outcomes' probabilities P(H) normalised over all
// outcomes, q(H) = P(H) / ΣP, and their entropy -Σ q ln q. For an open
// evidence E, the answers «да» and «нет» (the ends of the scale) revise the
// outcomes that have a rule on it as the engine would, settling included;
// P(E) is the mean, weighted by P(H), of those outcomes' own P(E) = P(H)
// P(E|H) + (1 - P(H)) P(E|not H). The gain is the entropy now less
// P(E) × entropy after «да» + (1 - P(E)) × entropy after «нет». The largest
// gain is asked; equal gains go by the significance rule (the larger
// significance, then the first in the list).
//
// Only evidences the significance rule could ask (active, significance
// above 0) are weighed, so the consultation ends when it would by that rule.
// Qt-free; reads the engine, never writes it. Per answer it redoes only the
// evidences that share an outcome with one whose probability changed.
#pragma once

#include <cstdint>
#include <unordered_map>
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
  // Learns the rule entries of the engine's base from its lists. Call after
  // every load; Choose also learns them again when the count of outcomes or
  // evidences changed. False (knowing nothing) without the memory.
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
  void Refresh(const TOstrel& engine);
  double GainAt(std::size_t q, TInformationGain* detail) const;

  bool prepared_ = false;
  bool settle_ = true;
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
  // Per evidence: the changes of ΣP and Σ P ln P after «да» and «нет», and
  // the weighted sums behind P(E).
  struct TDelta {
    double sumYes = 0.0, plogpYes = 0.0, sumNo = 0.0, plogpNo = 0.0, weighted = 0.0, weight = 0.0;
  };
  std::vector<TDelta> delta_;
};

}  // namespace okb
