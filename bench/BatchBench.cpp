// Batch validation on the generated base of 1,000 evidences and 1,000
// outcomes (20 rule entries each): n cases of 1 to 50 answers each, on one
// thread, two, and every processor this process may use. The cases are made
// once per size with a fixed seed; an iteration runs all of them, the base's
// loads included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "BenchBases.h"
#include "Cp1251.h"
#include "ResultCodes.h"

namespace {

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

constexpr std::int32_t kBaseSize = 1000;

const okb::TCaseFile& Cases(std::size_t count, std::int32_t baseSize = kBaseSize) {
  static std::vector<std::pair<std::pair<std::size_t, std::int32_t>, okb::TCaseFile>> made;
  for (const auto& [key, file] : made) {
    if (key == std::make_pair(count, baseSize)) return file;
  }
  TOstrel engine;
  engine.Load(okb::bench::BenchBase(baseSize).plainPath.c_str(), nullptr);
  std::vector<std::int32_t> askable;
  for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    if (q->State != Ignored) askable.push_back(q->Number);
  }
  std::vector<std::string> names;
  for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
    names.push_back(okb::Cp1251ToUtf8(h->Name));
  }
  std::mt19937 random(20261225);
  okb::TCaseFile file;
  for (std::size_t k = 0; k < count; ++k) {
    okb::TCase c;
    c.name = "case " + std::to_string(k);
    c.row = static_cast<std::int32_t>(k + 2);
    std::shuffle(askable.begin(), askable.end(), random);
    const std::size_t answers = std::uniform_int_distribution<std::size_t>(1, 50)(random);
    for (std::size_t j = 0; j < answers && j < askable.size(); ++j) {
      okb::TCaseAnswer a;
      a.evidence = askable[j];
      a.text = std::to_string(std::uniform_int_distribution<int>(-5, 5)(random));
      a.column = static_cast<std::int32_t>(j + 2);
      c.answers.push_back(a);
    }
    c.outcome = names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(random)];
    file.cases.push_back(std::move(c));
  }
  made.emplace_back(std::make_pair(count, baseSize), std::move(file));
  return made.back().second;
}

// Arguments: cases, threads (0 = every usable processor), base size.
void BM_Batch(benchmark::State& state) {
  const std::int32_t baseSize = static_cast<std::int32_t>(state.range(2));
  const okb::TCaseFile& file = Cases(static_cast<std::size_t>(state.range(0)), baseSize);
  const std::string path = okb::bench::BenchBase(baseSize).plainPath;
  okb::TBatchOptions options;
  SetDefaultPreferences(options.preferences);
  options.threads = state.range(1) == 0 ? okb::UsableProcessors() : static_cast<unsigned>(state.range(1));
  const okb::TEngineLoader load = [&path](TOstrel& engine) {
    return engine.Load(path.c_str(), nullptr).code == okb::kOk;
  };
  for (auto _ : state) {
    std::vector<okb::TCaseResult> results;
    okb::TBatchSummary summary;
    if (!okb::RunBatch(load, file, options, results, summary)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(summary.brier);
  }
  state.counters["threads"] = options.threads;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Batch)
    ->ArgsProduct({{1000, 10000}, {1, 2, 0}, {kBaseSize}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

// What the threads buy on bases of every size: one thread against two.
BENCHMARK(BM_Batch)
    ->ArgsProduct({{600}, {1, 2}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
