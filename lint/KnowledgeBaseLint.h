// Warnings about a knowledge base that loads but is likely not what its
// author meant: rules that cannot move an outcome or settle it at once,
// outcomes that never move, repeated names and texts, evidences nothing uses,
// text the loader silently drops. Shared by the editor and okb. Qt-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ostrel.h"

namespace okb {

enum class TLintKind : std::uint8_t {
  InertRule,           // P(E|H) = P(E|not H): the answer moves nothing
  SettlingRule,        // a probability of 0 or 1: one answer settles the outcome
  FixedPrior,          // a prior of 0 or 1: the outcome never moves
  SameOutcomeName,     // a name given before
  SameEvidenceTwice,   // one outcome names an evidence twice; the second entry is never applied
  UnusedEvidence,      // no outcome names the evidence: it is never asked
  SameEvidenceText,    // an evidence text given before
  NotANumber,          // a number field read otherwise than it looks
  EmptyOutcomeName,    // an outcome line that begins with its comma
  SpacedOutcomeName,   // blanks before or after a name, which are part of it
  InertOnlyEvidence,   // every rule naming the evidence moves nothing: it is never asked
};

struct TLintWarning {
  std::int32_t line = 0;  // 1-based, as TTextPlace
  std::int32_t column = 0;
  TLintKind kind = TLintKind::InertRule;
  std::string text;  // Russian, UTF-8
};

// The warnings of a text that loads (every line ended by CR LF or not, as a
// file holds it), ordered by line and column. A text the loader refuses gives
// the warnings found before the fault.
std::vector<TLintWarning> LintKnowledgeBase(std::string_view bytes);

// The result of the engine's loader on a text held in memory and, when it
// loads, its warnings.
struct TLintReport {
  std::int32_t code = 0;  // the loader's result
  std::int32_t line = 0;  // for codes 3 and 4
  std::int32_t column = 0;
  std::int32_t evidences = 0;  // for code 0
  std::int32_t outcomes = 0;
  TLoadFault fault;  // for codes 3 and 4
  std::vector<TLintWarning> warnings;
};

// Loads bytes with the engine's loader (see LoadKnowledgeBaseText) and lints
// them when they load.
TLintReport CheckAndLint(std::string_view bytes);

}  // namespace okb
