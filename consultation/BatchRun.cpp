#include "BatchRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "CFormat.h"
#include "CaseReplay.h"
#include "Processors.h"
#include "Inference.h"
#include "Cp1251.h"
#include "ListRows.h"
#include "NumberParsers.h"
#include "QuestionStrategy.h"
#include "StoppingRule.h"

namespace okb {

namespace {

// One engine prepared for running cases one after another.
class TBatchEngine {
 public:
  TBatchEngine(TOstrel& engine, const TBatchOptions& options) : engine_(engine), options_(options) {
    // The window's default orders: ties of significance go to the evidence
    // first by name, and the sums run over the outcomes by name.
    engine_.Questions()->Sort(EvidenceSortKind(kSortByName, kSortByName));
    engine_.Hypotheses()->Sort(kSortByName);
    std::int32_t largest = -1;
    for (TQuestion* q = engine_.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      largest = std::max(largest, q->Number);
      questions_.push_back(q);
    }
    byNumber_.assign(static_cast<std::size_t>(largest + 1), nullptr);
    for (TQuestion* q : questions_) {
      if (q->Number >= 0 && byNumber_[static_cast<std::size_t>(q->Number)] == nullptr) {
        byNumber_[static_cast<std::size_t>(q->Number)] = q;
      }
    }
    loadStates_.reserve(questions_.size());
    loadByNumber_.assign(byNumber_.size(), Ignored);
    position_.assign(byNumber_.size(), 0);
    for (std::size_t k = 0; k < questions_.size(); ++k) {
      if (questions_[k]->Number >= 0) position_[static_cast<std::size_t>(questions_[k]->Number)] = static_cast<std::int32_t>(k);
    }
    for (const TQuestion* q : questions_) {
      loadStates_.push_back(q->State);
      if (q->Number >= 0) loadByNumber_[static_cast<std::size_t>(q->Number)] = q->State;
    }
    slot_.assign(byNumber_.size(), 0);
    for (THypotheses* h = engine_.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      outcomes_.push_back(h);
    }
    engine_.SetSettleOutcomes(options_.preferences.settleOutcomes);
    if (options_.preferences.questionOrder == TQuestionOrder::Information) information_.Prepare(engine_);
    engine_.PrepareInference();
  }

  std::vector<std::string> OutcomeNames() const {
    // A set, not a search of the list: a million outcomes took minutes.
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    for (const THypotheses* h : outcomes_) {
      if (seen.insert(h->Name).second) names.push_back(h->Name);
    }
    return names;
  }

  void Run(const TCase& c, TCaseResult& r) {
    r.name = c.name;
    r.row = c.row;
    TCaseFileResult fault;
    if (!Prepare(c, fault)) {
      r.refused = true;
      r.reason = fault.Text();
      return;
    }
    // Back to the priors without the sums of significance: they are made
    // below, only for the evidences the case can be asked.
    if (ResetToPriorsByIndex(engine_, false) == 0) {
      engine_.NewSteps();
    } else {
      engine_.RestartConsultation();
    }
    for (std::size_t k = 0; k < questions_.size(); ++k) questions_[k]->State = loadStates_[k];
    for (const std::int32_t number : c.off) byNumber_[static_cast<std::size_t>(number)]->State = Nonactive;
    if (!options_.missingUnknown) {
      // An evidence the case lacks is never asked. Its significance is never
      // looked at either, so it is left out of the sums altogether rather
      // than switched off, which would keep them up to date.
      for (TQuestion* q : questions_) {
        if (q->State == Active && slot_[static_cast<std::size_t>(q->Number)] == 0) q->State = Ignored;
      }
    }
    engine_.UpdateSignificance();
    const THypotheses* truth = nullptr;
    if (!c.outcome.empty()) {
      const std::string name = Utf8ToCp1251Lossy(c.outcome);
      for (const THypotheses* h : outcomes_) {
        if (h->Name == name) {
          truth = h;
          break;
        }
      }
    }
    r.hasTruth = truth != nullptr;
    if (truth != nullptr && truth->Probability >= options_.reliable) r.reliableAfter = 0;
    // Skipping, only the case's evidences are open: the choice among them,
    // in the list's order, is the choice among all.
    open_.clear();
    if (!options_.missingUnknown) {
      for (const TCaseAnswer& a : c.answers) open_.push_back(byNumber_[static_cast<std::size_t>(a.evidence)]);
      std::sort(open_.begin(), open_.end(), [this](const TQuestion* x, const TQuestion* y) {
        return position_[static_cast<std::size_t>(x->Number)] < position_[static_cast<std::size_t>(y->Number)];
      });
    }
    if (options_.trackTop && truth != nullptr) r.topAfter.push_back(OnTop(truth) ? 1 : 0);
    for (;;) {
      const bool stop = CheckStop(engine_, options_.preferences.stopRule, options_.reliable) != TStopReason::None;
      Choose();
      TQuestion* asked = engine_.CurrentQuestion();
      if (asked == nullptr) break;
      // Stopped early only with something left to ask.
      if (stop) {
        asked->State = Active;
        engine_.SetCurrentQuestion(nullptr);
        r.stopped = true;
        break;
      }
      const std::int32_t slot = slot_[static_cast<std::size_t>(asked->Number)];
      if (slot > 0) {
        const TPrepared& a = prepared_[static_cast<std::size_t>(slot - 1)];
        engine_.ApplyAnswer(a.answer, a.asCertainty);
      } else {
        engine_.ApplyAnswer(0.5f, unknownAsCertainty_);
      }
      engine_.UpdateSignificance();
      ++r.answered;
      if (truth != nullptr && r.reliableAfter < 0 && truth->Probability >= options_.reliable) {
        r.reliableAfter = r.answered;
      }
      if (options_.trackTop && truth != nullptr) r.topAfter.push_back(OnTop(truth) ? 1 : 0);
    }
    for (const TCaseAnswer& a : c.answers) slot_[static_cast<std::size_t>(a.evidence)] = 0;

    const THypotheses* top = nullptr;
    for (const THypotheses* h : outcomes_) {
      if (top == nullptr || h->Probability > top->Probability) top = h;
    }
    const THypotheses* second = nullptr;
    for (const THypotheses* h : outcomes_) {
      if (h != top && (second == nullptr || h->Probability > second->Probability)) second = h;
    }
    if (top != nullptr) {
      r.top = top->Name;
      r.topProbability = top->Probability;
    }
    if (second != nullptr) {
      r.second = second->Name;
      r.secondProbability = second->Probability;
    }
    if (truth != nullptr) {
      r.truth = truth->Name;
      r.trueProbability = truth->Probability;
      std::int32_t rank = 1;
      bool before = true;
      for (const THypotheses* h : outcomes_) {
        if (h == truth) before = false;
        if (h->Probability > truth->Probability || (before && h->Probability == truth->Probability)) ++rank;
      }
      r.trueRank = rank;
    }
  }

 private:
  void Choose() {
    if (options_.preferences.questionOrder == TQuestionOrder::Information) {
      TQuestion* chosen = information_.Choose(engine_, options_.missingUnknown ? nullptr : &open_);
      engine_.SetCurrentQuestion(chosen);
      if (chosen != nullptr) chosen->State = Used;
    } else if (options_.missingUnknown) {
      engine_.SelectNextQuestion();
    } else {
      engine_.SelectNextQuestionFrom(open_);
    }
  }

  // As the rank of the true outcome counts: none above it, none equal before it.
  bool OnTop(const THypotheses* truth) const {
    bool before = true;
    for (const THypotheses* h : outcomes_) {
      if (h == truth) before = false;
      if (h->Probability > truth->Probability || (before && h->Probability == truth->Probability)) return false;
    }
    return true;
  }

  struct TPrepared {
    float answer = 0.0f;
    bool asCertainty = true;
  };

  // Checks the case against the base as a replay checks it and converts its
  // answers; the slots of its evidences are filled only when it passes.
  bool Prepare(const TCase& c, TCaseFileResult& fault) {
    if (!checks_.evidence) {
      checks_.evidence = [this](std::int32_t number) {
        const TQuestion* q = Question(number);
        if (q == nullptr) return TCaseChecks::Missing;
        // The state at load: a run switches evidences off and on.
        return LoadState(q) == Ignored ? TCaseChecks::NotAskable : TCaseChecks::Askable;
      };
      checks_.hasOutcome = [this](const std::string& name) {
        for (const THypotheses* h : outcomes_) {
          if (h->Name == name) return true;
        }
        return false;
      };
      checks_.scale = options_.preferences;
      checks_.certaintyInForce = options_.method != TCaseMethod::Probability;
    }
    if (!CheckCaseWith(checks_, c, fault, &checked_)) return false;
    prepared_.clear();
    bool allSame = !checked_.empty();
    for (const TCheckedAnswer& a : checked_) {
      TPrepared prepared;
      prepared.asCertainty = a.asCertainty;
      prepared.answer = a.asCertainty ? CertaintyAnswer(a.value, options_.preferences) : a.value;
      allSame = allSame && a.asCertainty == checked_.front().asCertainty;
      prepared_.push_back(prepared);
    }
    // "Don't know" is given on the case's own method when all its answers
    // share one.
    unknownAsCertainty_ = allSame ? prepared_.front().asCertainty : options_.method != TCaseMethod::Probability;
    for (std::size_t k = 0; k < c.answers.size(); ++k) {
      slot_[static_cast<std::size_t>(c.answers[k].evidence)] = static_cast<std::int32_t>(k + 1);
    }
    return true;
  }

  TQuestion* Question(std::int32_t number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= byNumber_.size()) return nullptr;
    return byNumber_[static_cast<std::size_t>(number)];
  }
  std::int8_t LoadState(const TQuestion* q) const { return loadByNumber_[static_cast<std::size_t>(q->Number)]; }

  TOstrel& engine_;
  const TBatchOptions& options_;
  std::vector<TQuestion*> questions_;
  std::vector<std::int8_t> loadStates_;
  std::vector<std::int8_t> loadByNumber_;
  std::vector<std::int32_t> position_;  // place in the list, by number
  std::vector<TQuestion*> open_;
  std::vector<TQuestion*> byNumber_;
  std::vector<std::int32_t> slot_;
  std::vector<THypotheses*> outcomes_;
  std::vector<TPrepared> prepared_;
  TCaseChecks checks_;  // made at the first case, once the engine is set up
  std::vector<TCheckedAnswer> checked_;
  bool unknownAsCertainty_ = true;
  TInformationChoice information_;
};

}  // namespace

unsigned UsableProcessors() { return static_cast<unsigned>(UsableProcessorCount()); }

TBatchSummary Summarize(const std::vector<TCaseResult>& results, const std::vector<std::string>& outcomes) {
  TBatchSummary s;
  s.outcomes = outcomes;
  double answered = 0;
  double toReliable = 0;
  double toStop = 0;
  for (const TCaseResult& r : results) {
    ++s.cases;
    if (r.refused) {
      ++s.refused;
      continue;
    }
    answered += r.answered;
    if (r.stopped) {
      ++s.stopped;
      toStop += r.answered;
    }
    if (!r.hasTruth) continue;
    ++s.withTruth;
    if (r.trueRank == 1) ++s.top1;
    if (r.trueRank <= 3) ++s.top3;
    const double p = r.trueProbability;
    s.brier += (1.0 - p) * (1.0 - p);
    s.logLoss += -std::log(std::max(p, kLogLossFloor));
    if (p < kLogLossFloor) ++s.settledAtZero;
    if (r.reliableAfter >= 0) {
      ++s.reachedReliable;
      toReliable += r.reliableAfter;
    }
    ++s.confusion[{r.truth, r.top}];
  }
  const std::int32_t ran = s.cases - s.refused;
  if (ran > 0) s.meanAnswered = answered / ran;
  if (s.withTruth > 0) {
    s.brier /= s.withTruth;
    s.logLoss /= s.withTruth;
  }
  if (s.reachedReliable > 0) s.meanToReliable = toReliable / s.reachedReliable;
  if (s.stopped > 0) s.meanToStop = toStop / s.stopped;
  return s;
}

namespace {

// Below this many cases a thread costs more (a load of its own) than it saves.
constexpr std::size_t kCasesPerThread = 256;
// How often a runner tells how far it is.
constexpr std::size_t kProgressStep = 64;

// The helper threads of one batch: each loads an engine of its own and runs
// a contiguous part of the cases into its own slots of the results; the
// calling thread runs the first part and reports the progress of all. Its
// threads are joined when it is destroyed.
class TBatchCrew {
 public:
  TBatchCrew(const TEngineLoader& load, const TCaseFile& file, const TBatchOptions& options,
             std::vector<TCaseResult>& results)
      : load_(load), file_(file), options_(options), results_(results) {}
  TBatchCrew(const TBatchCrew&) = delete;
  TBatchCrew& operator=(const TBatchCrew&) = delete;

  // Starts a helper for each part after the first.
  void Start(const std::vector<std::pair<std::size_t, std::size_t>>& parts) {
    failed_.assign(parts.size(), 0);
    for (std::size_t w = 1; w < parts.size(); ++w) {
      if (!StartHelper(w, parts[w])) {
        // The system gives no more threads (a process limit, no memory for a
        // stack): the parts left are run by the calling thread.
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t rest = w; rest < parts.size(); ++rest) failed_[rest] = 1;
        finished_ += parts.size() - w;
        break;
      }
    }
  }

  // Runs [begin, end) on engine in the calling thread, then waits for the
  // helpers, calling progress with the cases done by all; runs itself any
  // part whose helper could not load its engine.
  void RunAndWait(TBatchEngine& engine, const std::vector<std::pair<std::size_t, std::size_t>>& parts,
                  const std::function<void(std::size_t)>& progress) {
    auto last = std::chrono::steady_clock::now();
    const auto report = [&](bool force) {
      if (!progress) return;
      const auto now = std::chrono::steady_clock::now();
      if (!force && now - last < std::chrono::milliseconds(250)) return;
      last = now;
      std::lock_guard<std::mutex> lock(mutex_);
      progress(done_);
    };
    RunPart(engine, parts[0].first, parts[0].second, [&] { report(false); });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (finished_ + 1 < parts.size()) {
        changed_.wait_for(lock, std::chrono::milliseconds(250));
        if (progress) progress(done_);
      }
    }
    threads_.clear();  // joins
    for (std::size_t w = 1; w < parts.size(); ++w) {
      if (failed_[w] == 0) continue;
      // A helper that gave up midway left some of its slots filled.
      for (std::size_t k = parts[w].first; k < parts[w].second; ++k) results_[k] = TCaseResult{};
      RunPart(engine, parts[w].first, parts[w].second, [&] { report(false); });
    }
  }

 private:
  bool StartHelper(std::size_t w, std::pair<std::size_t, std::size_t> part) {
    try {
      threads_.emplace_back([this, w, part] { Help(w, part.first, part.second); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void Help(std::size_t w, std::size_t begin, std::size_t end) {
    // A helper that runs out of memory leaves its part to the calling thread,
    // which then meets the shortage itself, where it can be reported.
    try {
      TOstrel engine;
      if (load_(engine)) {
        TBatchEngine runner(engine, options_);
        RunPart(runner, begin, end, [] {});
      } else {
        failed_[w] = 1;
      }
    } catch (const std::bad_alloc&) {
      failed_[w] = 1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++finished_;
    changed_.notify_one();
  }

  template <class F>
  void RunPart(TBatchEngine& engine, std::size_t begin, std::size_t end, F&& tick) {
    std::size_t counted = 0;
    for (std::size_t k = begin; k < end; ++k) {
      engine.Run(file_.cases[k], results_[k]);
      if (++counted == kProgressStep || k + 1 == end) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          done_ += counted;
        }
        counted = 0;
        tick();
      }
    }
  }

  const TEngineLoader& load_;
  const TCaseFile& file_;
  const TBatchOptions& options_;
  std::vector<TCaseResult>& results_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t done_ = 0;      // under mutex_
  std::size_t finished_ = 0;  // helpers done, under mutex_
  // One byte per helper (not a bit of a shared word), each written by its
  // own helper before finished_ counts it.
  std::vector<std::uint8_t> failed_;
  std::vector<std::jthread> threads_;
};

}  // namespace

bool RunBatch(const TEngineLoader& load, const TCaseFile& file, const TBatchOptions& given,
              std::vector<TCaseResult>& results, TBatchSummary& summary,
              const std::function<void(std::size_t done)>& progress) {
  TBatchOptions options = given;
  // The scale as the answer field takes it.
  TPreferences& p = options.preferences;
  if (std::fabs(p.responseYes - p.responseNo) < 0.00001f) p.responseYes = p.responseNo + 0.00001f;
  p.responseUnknown = (p.responseYes + p.responseNo) * 0.5f;

  TOstrel first;
  if (!load(first)) return false;
  const std::size_t n = file.cases.size();
  const std::size_t wanted = options.threads != 0 ? options.threads : UsableProcessors();
  const std::size_t workers = std::max<std::size_t>(1, std::min(wanted, n / kCasesPerThread));
  std::vector<std::pair<std::size_t, std::size_t>> parts;
  for (std::size_t w = 0; w < workers; ++w) parts.emplace_back(n * w / workers, n * (w + 1) / workers);

  std::vector<TCaseResult> out(n);
  std::vector<std::string> names;
  {
    TBatchEngine engine(first, options);
    names = engine.OutcomeNames();
    TBatchCrew crew(load, file, options, out);
    crew.Start(parts);
    crew.RunAndWait(engine, parts, progress);
  }
  results = std::move(out);
  summary = Summarize(results, names);
  return true;
}

}  // namespace okb
