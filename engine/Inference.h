// The arithmetic of one rule entry, shared by the loader and the inference.
// Inputs and results are single precision; the work is done in double.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

class TEvidence;
class THypotheses;
class TOstrel;

namespace okb {

inline bool RepresentableAsSingle(double value) {
  return std::isfinite(value) && std::fabs(value) <= FLT_MAX;
}

// How strongly an entry with P(E|H) = b and P(E|not H) = d discriminates at
// outcome probability c: |X - Y|, both rounded to single precision. Never a
// NaN or an infinity: a zero denominator makes the term 0. Inline: the
// loader takes one term per rule entry, millions of them for a large base.
inline float DiscriminationTerm(float b, float d, float c) {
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
  if (!RepresentableAsSingle(x) || !RepresentableAsSingle(y)) {
    return 0.0f;
  }
  const float term = std::fabs(static_cast<float>(x) - static_cast<float>(y));
  return std::isfinite(term) ? term : 0.0f;
}

// The outcome probability after answer a (0..1) to the entry's evidence,
// before settling. b equal to d, a zero denominator or a result that is not
// finite leave c unchanged.
float RevisedProbability(float c, float b, float d, float a, bool asCertainty);

// Settling thresholds, compared in double precision against the stored value.
constexpr double kSettledTrue = 0.99999;
constexpr double kSettledFalse = 0.00001;

// Applies one rule entry of outcome h to the answer: one entry fewer left,
// the revised probability, settled at 1 or 0 beyond the thresholds. An
// answer, and each answer replayed after a withdrawal, revises an outcome by
// its first entry for the evidence. settle false: never fixed, the counter
// alone ends the outcome's revisions.
void ReviseOutcome(THypotheses* h, const TEvidence* entry, float answer, bool asCertainty,
                   bool settle = true);

// Revises the outcomes by the answer to the engine's CurrentQuestion as
// ApplyAnswer does (without recording a step), from the index of the rule
// entries; false, touching nothing, without the memory for the index.
bool ReviseOutcomesByIndex(TOstrel& engine, float answer, bool asCertainty);

// ResetToPriors from the index of the rule entries: 0, or 1 when a rule
// entry has no evidence (the outcomes and entries before it in list order
// are reset, as a walk stopping there leaves them) or without the memory for
// the index (touching nothing). sums false leaves every Significance as it
// is, for a caller that calls UpdateSignificance before anything reads them.
std::int32_t ResetToPriorsByIndex(TOstrel& engine, bool sums);

// Whether some rule entry names an evidence outside the engine's list of
// evidences. A walk over the lists never clears such an evidence's sum, so
// it grows by every sum made, and a replay has to make each one.
bool NamesEvidencesOutside(TOstrel& engine);

}  // namespace okb
