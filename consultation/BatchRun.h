// Running a knowledge base on a file of cases and measuring how often and
// how surely it finds each case's true outcome. Every case is a consultation
// in the system's own order: the most significant open evidence is asked and
// takes the case's answer; an evidence the case lacks is skipped (switched
// off) or answered "don't know". The lists keep the consultation program's
// default orders (evidences and outcomes by name), so a case asks what the
// window would ask. Qt-free; names are Windows-1251, messages UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CaseFile.h"
#include "Ostrel.h"
#include "Preferences.h"

namespace okb {

struct TBatchOptions {
  // The method of answers without one of their own.
  TCaseMethod method = TCaseMethod::Certainty;
  // An evidence the case lacks is answered "don't know" instead of skipped.
  bool missingUnknown = false;
  // The probability at which an outcome counts as reliable.
  float reliable = 1.0f;
  // The certainty scale (responseNo, responseYes; responseUnknown is made
  // their midpoint), the stopping rule, the order of questions and settling.
  // The reliable stop uses reliable above, not resultsTrue.
  TPreferences preferences;
  // Records for every case whether its true outcome was on top after each
  // answer (TCaseResult::topAfter), for the report's plot.
  bool trackTop = false;
  // Threads to use; 0: one per processor this process may run on, when the
  // cases are many.
  unsigned threads = 0;
};

struct TCaseResult {
  std::string name;  // UTF-8, as in the file
  std::int32_t row = 0;
  bool refused = false;
  std::string reason;  // why it was refused, UTF-8
  std::string top;     // the most probable outcome
  float topProbability = 0.0f;
  std::string second;  // the runner-up, where the base has two outcomes
  float secondProbability = 0.0f;
  bool hasTruth = false;
  std::string truth;  // the true outcome
  float trueProbability = 0.0f;
  std::int32_t trueRank = 0;  // 1 for the top
  std::int32_t answered = 0;  // answers given, "don't know" included
  // Answers given when the true outcome first reached the reliable mark;
  // -1 when it never did.
  std::int32_t reliableAfter = -1;
  // The stopping rule ended it before its evidences ran out.
  bool stopped = false;
  // With trackTop and a true outcome: index k is 1 when the true outcome led
  // after k answers (0 the priors).
  std::vector<std::uint8_t> topAfter;
};

struct TBatchSummary {
  std::int32_t cases = 0;
  std::int32_t refused = 0;
  std::int32_t withTruth = 0;  // cases that ran and name a true outcome
  std::int32_t top1 = 0;
  std::int32_t top3 = 0;
  double brier = 0.0;    // mean of (1 - p)^2, p the true outcome's probability
  double logLoss = 0.0;  // mean of -ln max(p, kLogLossFloor)
  std::int32_t settledAtZero = 0;  // true outcomes of probability 0, counted at the floor
  double meanAnswered = 0.0;
  std::int32_t reachedReliable = 0;
  double meanToReliable = 0.0;  // over the cases that reached it
  std::int32_t stopped = 0;     // cases the stopping rule ended early
  double meanToStop = 0.0;      // answers of those cases
  // Outcome names in the base's order of names, and counts of (true, top).
  std::vector<std::string> outcomes;
  std::map<std::pair<std::string, std::string>, std::int32_t> confusion;
};

// A true outcome of probability 0 would make the log loss infinite.
constexpr double kLogLossFloor = 1e-15;

// Loads the knowledge base into an engine of its own; false when it cannot
// (the batch then names the load's fault itself).
using TEngineLoader = std::function<bool(TOstrel&)>;

// Runs every case of file on the base the loader gives. progress, when given,
// is called from the calling thread with the number of cases done, at least
// every quarter second while the batch runs. Results are in file order.
// False when the base could not be loaded (results stay empty).
bool RunBatch(const TEngineLoader& load, const TCaseFile& file, const TBatchOptions& options,
              std::vector<TCaseResult>& results, TBatchSummary& summary,
              const std::function<void(std::size_t done)>& progress = {});

// The overall figures of a set of results.
TBatchSummary Summarize(const std::vector<TCaseResult>& results, const std::vector<std::string>& outcomes);

// The number of processors this process may run on (at least 1).
unsigned UsableProcessors();

}  // namespace okb
