// Explanations of a consultation: why the asked evidence is asked, how an
// outcome's probability was reached, what could still change it, and the
// probabilities of the outcomes over the steps of the consultation.
//
// Every figure comes from the engine's own revision and settling rule
// (okb::ReviseOutcome) applied to copies of an outcome's probability and
// counter: nothing here writes to the engine, its lists or its history. The
// ledger of an outcome replays the history from the prior, as a withdrawal
// does, so its last value is the outcome's Probability bit for bit.
//
// Qt-free; every text is Windows-1251. The window and `okb consult` both show
// the tables built here, so their numbers agree by construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Ostrel.h"
#include "Preferences.h"

namespace okb {

class TConsultationSession;

// An answer as ApplyAnswer takes it.
struct TAnswerValue {
  float answer = 0.5f;
  bool asCertainty = false;
};

// «да», «не знаю» and «нет» on the method in force: the probabilities 1, 0.5
// and 0, or the scale's yes, unknown and no converted as the answer field
// converts a typed coefficient. In the probability method the middle one is
// no neutral answer (it mixes the revisions by «да» and «нет»): the tables
// name it by its value there.
struct TAnswerChoices {
  TAnswerValue yes;
  TAnswerValue unknown;
  TAnswerValue no;
};
TAnswerChoices AnswerChoices(const TPreferences& preferences);

// ---- "Почему этот вопрос?" ----

struct TWhyRow {
  const THypotheses* outcome = nullptr;
  float now = 0.0f;
  float ifYes = 0.0f;
  float ifUnknown = 0.0f;
  float ifNo = 0.0f;
  // |ifYes - ifNo|: between them lie every other answer's results.
  float swing = 0.0f;
  // What the outcome adds to the evidence's significance: the discrimination
  // terms of its entries on the evidence at its present probability. The
  // significance is the sum of these, not of the swings.
  float term = 0.0f;
};

struct TWhyExplanation {
  const TQuestion* question = nullptr;  // none when no evidence is asked
  TAnswerChoices choices;
  // The open outcomes with a rule on the question, largest swing first
  // (equal swings in the outcome list's order).
  std::vector<TWhyRow> rows;
  // Outcomes the answer cannot move: no rule on it, or settled already.
  std::int32_t unmoved = 0;
};

TWhyExplanation ExplainQuestion(const TOstrel& engine, const TPreferences& preferences,
                                const TQuestion* asked);

// ---- "Как получен результат?" ----

enum class TLedgerNote {
  Moved,          // the rule moved the probability
  Unchanged,      // a rule, but the probability stayed (b = d, or «не знаю»)
  NoRule,         // the outcome has no rule on this evidence
  AlreadySettled  // the outcome had settled before this answer
};

struct TLedgerStep {
  std::int32_t step = 0;  // from 1, the row of the processed list
  const TConsultationStep* source = nullptr;
  float before = 0.0f;
  float after = 0.0f;
  TLedgerNote note = TLedgerNote::NoRule;
  // This answer settled the outcome: +1 at 1, -1 impossible (0).
  int settled = 0;
};

struct TLedger {
  const THypotheses* outcome = nullptr;
  float prior = 0.0f;
  std::vector<TLedgerStep> steps;  // one per step of the history, in order
  // The value after the last step (the prior without steps).
  float Final() const { return steps.empty() ? prior : steps.back().after; }
};

TLedger ExplainOutcome(const TOstrel& engine, const THypotheses& outcome);

// ---- "Что может изменить результат?" ----

struct TWhatIfRow {
  const TQuestion* question = nullptr;
  float ifYes = 0.0f;
  float ifNo = 0.0f;
  // max(ifYes, ifNo) - now: how far this answer alone can lift it.
  float rise = 0.0f;
  // The system would ask it: the asked evidence, or an active one of
  // positive significance.
  bool willBeAsked = false;
};

struct TWhatIf {
  const THypotheses* outcome = nullptr;
  float now = 0.0f;
  bool settled = false;  // no answer can change it any more
  TAnswerChoices choices;
  // Open evidences (active, or the one asked) with a rule on the outcome,
  // largest rise first (equal rises in the evidence list's order).
  std::vector<TWhatIfRow> rows;
  // Every evidence the system would ask answered in the outcome's favour /
  // against it, in the order it would ask them now.
  float best = 0.0f;
  float worst = 0.0f;
  // Switched-off evidences with a rule on the outcome: not counted above.
  std::int32_t switchedOff = 0;
};

TWhatIf ExplainWhatIf(const TOstrel& engine, const TPreferences& preferences,
                      const THypotheses& outcome, const TQuestion* asked);

// ---- The chart ----

// The count outcomes of highest current probability, highest first (equal
// ones by name, then in the list's order).
std::vector<const THypotheses*> TopOutcomes(const TOstrel& engine, std::size_t count);

struct TProbabilitySeries {
  const THypotheses* outcome = nullptr;
  std::vector<float> values;  // index 0 the prior, k after step k
};

struct TProbabilityHistory {
  // Per step from 1 (index 0 for step 1): the evidence's text and the answer
  // as the processed list shows it.
  std::vector<std::string> stepTexts;
  std::vector<std::string> stepAnswers;
  std::vector<TProbabilitySeries> series;
};

TProbabilityHistory ProbabilityHistory(const TOstrel& engine, const TPreferences& preferences,
                                       const std::vector<const THypotheses*>& outcomes);

// ---- Tables, as the window and okb show them ----

struct TExplanationTable {
  std::string title;
  std::vector<std::string> intro;  // lines above the table
  std::vector<std::string> columns;
  // The last column holds the long texts (outcome names, evidence texts).
  std::vector<std::vector<std::string>> cells;
  // How many of the last columns hold words rather than figures.
  std::size_t textColumns = 1;
  std::vector<std::string> footer;  // lines below it
};

// A probability as the result list shows it ("%.5f" or a percentage).
std::string ProbabilityText(float probability, const TPreferences& preferences);
// The answer of a step as the processed list shows it ("КУ (2.5)", "P (0.75000)").
std::string StepAnswerText(const TConsultationStep& step, const TPreferences& preferences);

TExplanationTable WhyTable(const TWhyExplanation& why, const TPreferences& preferences);
TExplanationTable LedgerTable(const TLedger& ledger, const TPreferences& preferences);
TExplanationTable WhatIfTable(const TWhatIf& whatIf, const TPreferences& preferences);

// The three explanations of a session as it stands (the asked evidence, the
// preferences in force).
TExplanationTable WhyTable(const TConsultationSession& session);
TExplanationTable LedgerTable(const TConsultationSession& session, const THypotheses& outcome);
TExplanationTable WhatIfTable(const TConsultationSession& session, const THypotheses& outcome);

// The table as plain text lines, columns padded to their widest cell (the
// texts are single-byte), the last column unpadded.
std::vector<std::string> TableLines(const TExplanationTable& table);

}  // namespace okb
