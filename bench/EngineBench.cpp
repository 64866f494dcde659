// Engine benchmarks on generated bases of E = H = n evidences and outcomes
// with 20 rule entries each, n = 1,000 / 10,000 / 100,000: loading (plain and
// protected, beside `wc -l` on the same file), choosing the next question,
// one answer in the engine, and the two sorts of a refresh.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchBases.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace {

// The fastest repetition: on a shared machine the other runs mostly measure
// the neighbours.
double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

using okb::bench::BenchBase;
using okb::bench::TBenchBase;

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
}

std::unique_ptr<TOstrel> Loaded(const std::string& path, benchmark::State& state) {
  auto engine = std::make_unique<TOstrel>();
  const std::int32_t code = engine->Load(path.c_str(), nullptr).code;
  if (code != okb::kOk) {
    state.SkipWithError(("load failed with code " + std::to_string(code)).c_str());
    return nullptr;
  }
  return engine;
}

// A fresh engine per iteration, as a first load in the window; destroying it
// is left out of the time.
void Load(benchmark::State& state, bool isProtected) {
  const TBenchBase& base = BenchBase(static_cast<std::int32_t>(state.range(0)));
  const std::string& path = isProtected ? base.protectedPath : base.plainPath;
  for (auto _ : state) {
    auto engine = Loaded(path, state);
    if (engine == nullptr) break;
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  const std::uint64_t bytes = isProtected ? base.protectedBytes : base.plainBytes;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_LoadPlain(benchmark::State& state) { Load(state, false); }
void BM_LoadProtected(benchmark::State& state) { Load(state, true); }
// Wall time: a protected load decodes on worker threads beside the reader,
// so the main thread's processor time would flatter it.
BENCHMARK(BM_LoadPlain)->Apply(Sizes)->UseRealTime();
BENCHMARK(BM_LoadProtected)->Apply(Sizes)->UseRealTime();

// The yardstick of the loading criterion: the system's `wc -l` on the plain
// file (a process start included, which is small beside the larger files).
void BM_WcLines(benchmark::State& state) {
  const TBenchBase& base = BenchBase(static_cast<std::int32_t>(state.range(0)));
  for (auto _ : state) {
    if (okb::bench::RunQuietly("wc", {"-l", base.plainPath}) != 0) {
      state.SkipWithError("wc -l failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base.plainBytes));
}
BENCHMARK(BM_WcLines)->Apply(Sizes)->UseRealTime();

// The same count in this process: reading the file and counting line feeds,
// without a process start.
void BM_ReadAndCountLines(benchmark::State& state) {
  const TBenchBase& base = BenchBase(static_cast<std::int32_t>(state.range(0)));
  std::vector<char> buffer(1 << 17);
  for (auto _ : state) {
    const int fd = ::open(base.plainPath.c_str(), O_RDONLY | O_CLOEXEC);
    std::int64_t lines = 0;
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got <= 0) break;
      const char* p = buffer.data();
      const char* end = p + got;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
        ++lines;
        ++p;
      }
    }
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * base.plainBytes));
}
BENCHMARK(BM_ReadAndCountLines)->Apply(Sizes);

void BM_SelectNextQuestion(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  auto engine = Loaded(BenchBase(n).plainPath, state);
  if (engine == nullptr) return;
  for (auto _ : state) {
    engine->SelectNextQuestion();
    // Put it back, so that every pass walks the same list.
    if (engine->CurrentQuestion() != nullptr) engine->CurrentQuestion()->State = Active;
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SelectNextQuestion)->Apply(Sizes);

// ApplyAnswer and UpdateSignificance alone: the arithmetic of an answer,
// without the display.
void BM_EngineAnswer(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  auto engine = Loaded(BenchBase(n).plainPath, state);
  if (engine == nullptr) return;
  const float answers[] = {0.75f, 0.2f, 0.5f, 0.9f};
  std::size_t i = 0;
  for (auto _ : state) {
    engine->SelectNextQuestion();
    if (engine->CurrentQuestion() == nullptr) {
      state.PauseTiming();
      engine->RestartConsultation();
      state.ResumeTiming();
      continue;
    }
    engine->ApplyAnswer(answers[i++ % 4], true);
    engine->UpdateSignificance();
  }
  // Items: rule entries walked (twice per answer).
  state.SetItemsProcessed(state.iterations() * n * 20);
}
BENCHMARK(BM_EngineAnswer)->Apply(Sizes);

// The items of a list in their present order, and the list relinked in a
// remembered order (the text order after a load).
std::vector<TVoidItem*> ItemsOf(const TVoidList& list) {
  std::vector<TVoidItem*> items;
  for (TVoidItem* i = list.First; i != nullptr; i = i->Next) items.push_back(i);
  return items;
}

void Relink(TVoidList& list, const std::vector<TVoidItem*>& items) {
  TVoidItem* prev = nullptr;
  for (TVoidItem* item : items) {
    item->Prev = prev;
    if (prev != nullptr) prev->Next = item;
    prev = item;
  }
  prev->Next = nullptr;
  list.First = items.front();
}

// A full sort from the text order, as after a load or a change of the sort
// mode: evidences alphabetically (kind 0) or by significance (10), outcomes
// by name (1) or by probability (3, after one answer). The sort of an
// almost-ordered list, as at every refresh, is part of BM_AnswerCycle.
void BM_SortQuestions(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  auto engine = Loaded(BenchBase(n).plainPath, state);
  if (engine == nullptr) return;
  const std::vector<TVoidItem*> textOrder = ItemsOf(*engine->Questions());
  for (auto _ : state) {
    state.PauseTiming();
    Relink(*engine->Questions(), textOrder);
    state.ResumeTiming();
    engine->Questions()->Sort(kind);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortQuestions)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 10}})
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void BM_SortOutcomes(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const int kind = static_cast<int>(state.range(1));
  auto engine = Loaded(BenchBase(n).plainPath, state);
  if (engine == nullptr) return;
  engine->SelectNextQuestion();
  engine->ApplyAnswer(0.8f, true);
  engine->UpdateSignificance();
  const std::vector<TVoidItem*> textOrder = ItemsOf(*engine->Hypotheses());
  for (auto _ : state) {
    state.PauseTiming();
    Relink(*engine->Hypotheses(), textOrder);
    state.ResumeTiming();
    engine->Hypotheses()->Sort(kind);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortOutcomes)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 3}})
    ->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

}  // namespace

BENCHMARK_MAIN();
