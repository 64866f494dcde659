// Consultation benchmarks through the consultation core, as the window and
// `okb consult` drive it, on generated bases of E = H = n (n = 1,000 /
// 10,000 / 100,000, 20 rule entries per outcome): one answer cycle (the
// answer, the significances, the sorts and row texts of the refresh, then
// the next question with its own refresh), withdrawing an answer after k,
// the protocol, a saved case of k answers replayed (as `okb consult --case`
// and every step of `okb serve` replay one), and a scripted consultation
// through the okb program.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchBases.h"
#include "CaseReplay.h"
#include "ConsultationSession.h"
#include "ListRows.h"
#include "Protocol.h"

#ifndef OKB_PROGRAM
#define OKB_PROGRAM "okb"
#endif

namespace {

// The fastest repetition: on a shared machine the other runs mostly measure
// the neighbours.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

using okb::TAnswerResult;
using okb::TConsultationSession;
using okb::TConsultationState;
using okb::bench::BenchBase;

// Certainty coefficients on the default scale -5 .. 5.
const char* const kAnswers[] = {"2.5", "-3", "4", "1", "-1.5", "5", "0.5", "-4"};

bool OpenAndStart(TConsultationSession& session, const std::string& path, int sortMode,
                  benchmark::State& state) {
  const okb::TLoadResult result = session.Open(path);
  if (!result.Ok()) {
    state.SkipWithError(("load failed with code " + std::to_string(result.code)).c_str());
    return false;
  }
  session.SetResultSortMode(sortMode);
  session.SetActiveSortMode(sortMode);
  session.SetDisabledSortMode(sortMode);
  session.Run();
  session.Idle();
  return true;
}

// Back to a fresh consultation when it has come to its end.
void RestartWhenFinished(TConsultationSession& session) {
  if (session.State() == TConsultationState::Waiting) return;
  session.Run();  // reset
  session.Run();  // start
  session.Idle();
}

void SortModes(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{1000, 10000, 100000}, {1, 3}})->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
}

// One answer and the idle pass that asks on, an iteration each; a finished
// consultation starts again outside the time.
void AnswerCycles(TConsultationSession& session, benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    if (session.State() != TConsultationState::Waiting) {
      state.PauseTiming();
      RestartWhenFinished(session);
      state.ResumeTiming();
    }
    if (session.AcceptAnswer(kAnswers[i++ % 8]) != TAnswerResult::Accepted) {
      state.SkipWithError("answer refused");
      break;
    }
    session.Idle();
  }
}

// "Ввод" to the next question: AcceptAnswer (ApplyAnswer, UpdateSignificance,
// the result, evidence and processed lists rebuilt) and the idle pass that
// asks the next evidence (evidence lists rebuilt again). Sort mode 1 sorts
// every list by name, 3 by probability and significance.
void BM_AnswerCycle(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  TConsultationSession session;
  if (!OpenAndStart(session, BenchBase(n).plainPath, static_cast<int>(state.range(1)), state)) return;
  AnswerCycles(session, state);
  // Items: rows of the refreshed lists (evidences twice, outcomes once).
  state.SetItemsProcessed(state.iterations() * 3 * n);
}
BENCHMARK(BM_AnswerCycle)->Apply(SortModes);

// The same cycle under either order of questions (0 by significance, 1 by
// expected information), the lists by name; the information choice learns
// the base's rules at the first question, outside the time.
void BM_AnswerCycleByOrder(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  TConsultationSession session;
  TPreferences preferences = session.Preferences();
  preferences.questionOrder = state.range(1) == 1 ? TQuestionOrder::Information : TQuestionOrder::Significance;
  session.SetPreferences(preferences);
  if (!OpenAndStart(session, BenchBase(n).plainPath, okb::kSortByName, state)) return;
  AnswerCycles(session, state);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnswerCycleByOrder)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

// Withdrawing the first of k answers (the rest replayed from the priors),
// then the idle pass that asks the next question. The withdrawn answer is
// given again outside the time, so every pass replays k - 1 answers.
void BM_WithdrawAnswer(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto k = static_cast<int>(state.range(1));
  TConsultationSession session;
  if (!OpenAndStart(session, BenchBase(n).plainPath, okb::kSortByName, state)) return;
  for (int i = 0; i < k && session.State() == TConsultationState::Waiting; ++i) {
    session.AcceptAnswer(kAnswers[i % 8]);
    session.Idle();
  }
  if (static_cast<int>(session.ProcessedRows().size()) != k) {
    state.SkipWithError("the consultation ended before k answers");
    return;
  }
  for (auto _ : state) {
    session.Withdraw({0});
    session.Idle();
    state.PauseTiming();
    session.AcceptAnswer(kAnswers[0]);
    session.Idle();
    state.ResumeTiming();
  }
  // Items: answers replayed.
  state.SetItemsProcessed(state.iterations() * (k - 1));
}
BENCHMARK(BM_WithdrawAnswer)
    ->ArgsProduct({{1000, 10000, 100000}, {20}})
    ->Args({10000, 5})
    ->Args({10000, 80})
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// The protocol after 20 answers, joined into the bytes of its file.
// A case of the first k answers of a consultation replayed into the session:
// the reset, the evidences switched on and off, each answer given, the lists
// brought up to date, as ReplayCase does for a case file or a web step.
void BM_ReplayCase(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const auto k = static_cast<int>(state.range(1));
  TConsultationSession session;
  if (!OpenAndStart(session, BenchBase(n).plainPath, static_cast<int>(state.range(2)), state)) return;
  okb::TCase c;
  for (int i = 0; i < k && session.State() == TConsultationState::Waiting; ++i) {
    okb::TCaseAnswer a;
    a.evidence = session.AskedQuestion()->Number;
    a.text = kAnswers[i % 8];
    a.column = i + 1;
    c.answers.push_back(a);
    session.AcceptAnswer(a.text);
    session.Idle();
  }
  if (static_cast<int>(c.answers.size()) != k) {
    state.SkipWithError("the consultation ended before k answers");
    return;
  }
  okb::TCaseFileResult fault;
  for (auto _ : state) {
    if (!okb::ReplayCase(session, c, fault)) {
      state.SkipWithError(fault.Text().c_str());
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * k);
}
BENCHMARK(BM_ReplayCase)
    ->ArgsProduct({{1000, 10000, 100000}, {50}, {1, 3}})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Fastest);

void BM_Protocol(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  TConsultationSession session;
  if (!OpenAndStart(session, BenchBase(n).plainPath, okb::kSortByValue, state)) return;
  for (int i = 0; i < 20 && session.State() == TConsultationState::Waiting; ++i) {
    session.AcceptAnswer(kAnswers[i % 8]);
    session.Idle();
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text =
        okb::JoinLinesCrLf(okb::BuildProtocol(session, "2024-06-01 12:00:00"));
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Protocol)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// `okb consult` as a separate process: load, 50 scripted answers (one of
// them withdrawn, one evidence switched off), the protocol written to a
// file. Items: answers.
void BM_OkbConsult(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const okb::bench::TBenchBase& base = BenchBase(n);
  const std::string answers = base.plainPath + ".answers";
  const std::string protocol = base.plainPath + ".log";
  {
    std::ofstream out(answers, std::ios::binary);
    for (int i = 0; i < 50; ++i) {
      out << kAnswers[i % 8] << '\n';
      if (i == 10) out << ":undo 3\n";
      if (i == 20) out << ":off 7\n";
    }
  }
  for (auto _ : state) {
    const int status = okb::bench::RunQuietly(
        OKB_PROGRAM, {"consult", base.plainPath, "--answers", answers, "--protocol", protocol});
    if (status != 0) {
      state.SkipWithError(("okb consult exited with " + std::to_string(status)).c_str());
      break;
    }
  }
  std::remove(protocol.c_str());
  state.SetItemsProcessed(state.iterations() * 51);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base.plainBytes));
}
BENCHMARK(BM_OkbConsult)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
