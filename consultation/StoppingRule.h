// When a consultation may end before its evidences run out: the leading
// outcome can no longer be overtaken, or it has reached the reliable mark.
//
// The reach of an outcome is exact for this purpose: an answer moves an
// outcome monotonically in the answer (in both methods) and monotonically in
// the probability it starts from, so the favourable end of the scale on
// every open evidence is the highest any answers, skips included, can take
// it, in any order, and the unfavourable end the lowest. Qt-free; nothing
// here writes to the engine.
#pragma once

#include "Ostrel.h"
#include "Preferences.h"

namespace okb {

enum class TStopReason : std::int8_t {
  None,      // go on asking
  Decided,   // no answer can make another outcome overtake the leader
  Reliable,  // the leader has reached resultsTrue
};

struct TReach {
  float best = 0.0f;
  float worst = 0.0f;
};

// The highest and lowest probability answers to the open evidences (those
// Active) can still give outcome. A settled outcome (no entries left) stays
// where it is.
TReach OutcomeReach(const TOstrel& engine, const THypotheses& outcome);

// The outcome of highest probability, the first in the list among equals;
// none without outcomes.
const THypotheses* LeadingOutcome(const TOstrel& engine);

// Whether the consultation ends now by rule. End never stops here; the other
// two as their names say. Decided asks for a margin of a ten-thousandth of
// the leader's worst, so that the rounding of single precision in another
// order of answers cannot undo it.
TStopReason CheckStop(const TOstrel& engine, TStopRule rule, float resultsTrue);

}  // namespace okb
