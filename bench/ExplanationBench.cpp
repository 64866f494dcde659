// The explanations on generated bases of E = H = n (n = 10,000 / 100,000,
// 20 rule entries per outcome), after a few answers and a withdrawal, as the
// window builds them: the table of the asked evidence, the ledger and the
// what-if table of the most likely outcome, and the data of the chart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BenchBases.h"
#include "ConsultationSession.h"
#include "Explanation.h"

namespace {

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

using okb::TConsultationSession;

// A session of n evidences and outcomes, eight answers in and one withdrawn,
// with the next evidence asked.
bool Prepare(TConsultationSession& session, std::int32_t n, benchmark::State& state) {
  if (!session.Open(okb::bench::BenchBase(n).plainPath).Ok()) {
    state.SkipWithError("the base did not load");
    return false;
  }
  session.Run();
  const char* const answers[] = {"2.5", "-3", "4", "1", "-1.5", "5", "0.5", "-4"};
  for (const char* answer : answers) {
    session.Idle();
    session.AcceptAnswer(answer);
  }
  session.Withdraw({2});
  session.Idle();
  if (session.AskedQuestion() == nullptr) {
    state.SkipWithError("nothing was asked");
    return false;
  }
  return true;
}

const THypotheses& Likeliest(const TConsultationSession& session) {
  return *okb::TopOutcomes(session.Engine(), 1).front();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
}

void BM_ExplainQuestion(benchmark::State& state) {
  TConsultationSession session;
  if (!Prepare(session, static_cast<std::int32_t>(state.range(0)), state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(okb::WhyTable(session));
}
BENCHMARK(BM_ExplainQuestion)->Apply(Sizes);

void BM_ExplainResult(benchmark::State& state) {
  TConsultationSession session;
  if (!Prepare(session, static_cast<std::int32_t>(state.range(0)), state)) return;
  const THypotheses& outcome = Likeliest(session);
  for (auto _ : state) benchmark::DoNotOptimize(okb::LedgerTable(session, outcome));
}
BENCHMARK(BM_ExplainResult)->Apply(Sizes);

void BM_ExplainChange(benchmark::State& state) {
  TConsultationSession session;
  if (!Prepare(session, static_cast<std::int32_t>(state.range(0)), state)) return;
  const THypotheses& outcome = Likeliest(session);
  for (auto _ : state) benchmark::DoNotOptimize(okb::WhatIfTable(session, outcome));
}
BENCHMARK(BM_ExplainChange)->Apply(Sizes);

// What the chart computes after an answer: the eight likeliest outcomes and
// their probabilities over every step.
void BM_ChartData(benchmark::State& state) {
  TConsultationSession session;
  if (!Prepare(session, static_cast<std::int32_t>(state.range(0)), state)) return;
  for (auto _ : state) {
    const auto top = okb::TopOutcomes(session.Engine(), 8);
    benchmark::DoNotOptimize(okb::ProbabilityHistory(session.Engine(), session.Preferences(), top));
  }
}
BENCHMARK(BM_ChartData)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
