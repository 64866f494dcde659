// Learning a knowledge base's probabilities from a file of solved cases, and
// the places where the cases disagree with the probabilities a base states.
// Each answer of a case counts as the probability a (0..1) the consultation
// would give it (its method and the scale, as a replay takes it); for an
// outcome H and an evidence E, over the n cases of H that answer E with the
// sum s of their a:
//
//   P(E|H)     = (s + alpha) / (n + 2 alpha)
//   P(E|not H) = the same over the cases of the other outcomes
//   P(H)       = cases of H / all cases
//
// Qt-free; texts of the base are Windows-1251, messages UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BatchRun.h"
#include "CaseFile.h"
#include "Preferences.h"

class TOstrel;

namespace okb {

// The texts a learned base is written with, and what a base already states.
struct TLearnTemplate {
  struct TRule {
    std::int32_t evidence = 0;
    float ifTrue = 0.0f;   // P(E|H)
    float ifFalse = 0.0f;  // P(E|not H)
  };
  struct TOutcome {
    std::string name;
    float prior = 0.0f;
    std::vector<TRule> rules;  // in the text's order
  };
  std::vector<std::string> description;  // lines
  std::vector<std::string> evidences;    // by number
  // A base's outcomes in the text's order; empty when the outcomes are
  // those the cases name (a file of evidence texts).
  std::vector<TOutcome> outcomes;
  bool fromBase = false;
};

// The texts and probabilities of a base just loaded (its lists still in the
// text's order).
TLearnTemplate TemplateOfEngine(const TOstrel& engine);

// A text of one evidence per line (UTF-8, or Windows-1251 when the bytes are
// not UTF-8; LF or CR LF; a final line end or none) as a template with the
// description line given (UTF-8). False with the fault's line (as row) when a
// line is empty, too long for the language or not representable in
// Windows-1251, or when there is no line at all.
bool ParseEvidenceTexts(std::string_view bytes, const std::string& description, TLearnTemplate& texts,
                        TCaseFileResult& fault);

// Longest evidence line and outcome name the base language takes.
constexpr std::size_t kEvidenceTextLimit = 1022;
constexpr std::size_t kOutcomeNameLimit = 1023;
// Every outcome gets a rule for every evidence answered: past this many the
// base's text would run to gigabytes.
constexpr std::uint64_t kLearnedRuleLimit = 50'000'000;

struct TLearnOptions {
  double alpha = 1.0;  // > 0
  // The method of answers without one of their own.
  TCaseMethod method = TCaseMethod::Certainty;
  // The certainty scale (responseNo, responseYes, responseUnknown).
  TPreferences preferences;
};

struct TLearnedRule {
  std::int32_t evidence = 0;
  std::int32_t cases = 0;  // n(E,H)
  double sum = 0.0;        // s(E,H)
  std::int32_t casesOther = 0;
  double sumOther = 0.0;
  float ifTrue = 0.5f;
  float ifFalse = 0.5f;
};

struct TLearnedOutcome {
  std::string name;  // Windows-1251
  std::int32_t cases = 0;
  float prior = 0.0f;
  // One per evidence answered in at least one case, by number. For an
  // outcome of a base that no case names: empty, the base's line stays.
  std::vector<TLearnedRule> rules;
};

struct TLearnedBase {
  std::int32_t cases = 0;
  std::vector<TLearnedOutcome> outcomes;  // the template's order, or the cases' first appearance
};

// Learns from the cases of file whose indices are in subset (every case when
// subset is null). An outcome's name is matched to the template's outcomes
// (the first of that name); without template outcomes the outcomes are those
// of the whole file in order of appearance, so that every subset of one file
// gives the same list. False with a fault (nothing learned) for a case
// without an outcome, an outcome the template lacks or the base language
// cannot name, an evidence the template lacks, an answer out of range, no
// answers at all, a single outcome (its prior would be 1), or more rules
// than kLearnedRuleLimit.
bool LearnFromCases(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options,
                    TLearnedBase& learned, TCaseFileResult& fault, const std::vector<std::size_t>* subset = nullptr);

// The text of a plain base (CR LF line ends) with the template's description
// and evidences and the learned outcomes; a template outcome without learned
// rules keeps its own prior and rules.
std::string LearnedBaseText(const TLearnTemplate& texts, const TLearnedBase& learned);
// The outcome lines of that text, without their line ends.
std::vector<std::string> LearnedOutcomeLines(const TLearnTemplate& texts, const TLearnedBase& learned);

// What learning changes in a base's outcomes: rules whose probabilities
// differ from the written ones, rules the base lacked, written rules that go
// (their evidence answered in no case), and the largest change of one
// probability.
struct TLearnChanges {
  std::int32_t changed = 0;
  std::int32_t added = 0;
  std::int32_t removed = 0;
  std::int32_t priorsChanged = 0;
  std::vector<std::int32_t> kept;  // template outcomes no case names: left as written
  bool hasLargest = false;
  std::int32_t largestOutcome = 0;
  std::int32_t largestEvidence = -1;  // -1: the prior
  float largestFrom = 0.0f;
  float largestTo = 0.0f;
};
TLearnChanges CompareLearned(const TLearnTemplate& texts, const TLearnedBase& learned);

// The shortest decimal text that the loader reads back as value.
std::string ProbabilityText(float value);

// One stated probability that the cases contradict.
struct TDisagreement {
  std::int32_t outcome = 0;  // index among the template's outcomes
  std::int32_t entry = 0;    // index among that outcome's rules
  std::int32_t evidence = 0;
  bool ifTrue = true;        // P(E|H); false: P(E|not H)
  float written = 0.0f;
  double estimate = 0.0;     // the learned value
  std::int32_t cases = 0;    // the cases behind the estimate
  double low = 0.0;          // a rough 95 % interval of the cases' share
  double high = 0.0;
  double distance = 0.0;     // how far written lies outside [low, high]
};

struct TDisagreements {
  std::vector<TDisagreement> items;  // largest distance first
  std::int32_t checked = 0;          // stated probabilities that cases bear on
  std::vector<std::int32_t> untouchedOutcomes;   // template indices no case names
  std::vector<std::int32_t> untouchedEvidences;  // numbers used by rules that no case answers
};

// The stated probabilities of texts (a base) that lie outside the interval
// the cases give them. The same faults as LearnFromCases.
bool FindDisagreements(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options,
                       TDisagreements& found, TCaseFileResult& fault);

// The disagreements as lines of text (UTF-8), each beginning with where to
// look: place gives where its probability stands, or an empty text.
std::string DisagreementsText(const TLearnTemplate& texts, const TDisagreements& found,
                              const std::function<std::string(const TDisagreement&)>& place = {});
// The same as a section of an HTML page (a heading and a table).
std::string DisagreementsHtml(const TLearnTemplate& texts, const TDisagreements& found);

// Cross-validation: case k belongs to fold k mod folds; each fold's cases run
// as a batch on the base learned from the other folds, which loadText puts
// into an engine.
using TTextLoader = std::function<bool(TOstrel&, const std::string& text)>;

struct TFoldResult {
  std::int32_t fold = 0;
  TBatchSummary summary;
  // Outcomes some case of the file names but no case of the fold's training
  // part: a base's line of such an outcome stays as written, one learned
  // from texts gives it a prior of 0.
  std::int32_t untrained = 0;
};

// False with a fault when a fold's base cannot be learned (its fault) or
// loaded (row 0). results are in file order. progress, when given, is called
// on the calling thread with the number of folds done, before each fold.
bool CrossValidate(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options,
                   const TBatchOptions& batch, std::int32_t folds, const TTextLoader& loadText,
                   std::vector<TCaseResult>& results, TBatchSummary& summary, std::vector<TFoldResult>& perFold,
                   TCaseFileResult& fault, const std::function<void(std::int32_t done)>& progress = {});

}  // namespace okb
