// The configuration file with many switched-off evidences: writing the
// automatic file over its previous version (read, sections replaced, saved)
// and reading it back, for n = 1,000 / 10,000 / 100,000 switched-off keys.
// Both must grow linearly: a close and a start with autoloading wait for them.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Configuration.h"

namespace {

QString BenchFolder() {
  const char* dir = std::getenv("OKB_BENCH_DIR");
  const QString folder = dir != nullptr ? QString::fromLocal8Bit(dir)
                                        : QStringLiteral("/tmp/okb-bench-%1").arg(::getuid());
  QDir().mkpath(folder);
  return folder;
}

TConfiguration WithSwitchedOff(int n, const QString& baseName) {
  TConfiguration c;
  c.history = {baseName};
  TKnowledgeBaseState kb;
  kb.fileName = baseName;
  kb.disabledNumbers.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) kb.disabledNumbers.push_back(2 * i + 1);
  c.knowledgeBase = std::move(kb);
  return c;
}

struct TFiles {
  QString config;
  QString base;
};

TFiles Files(int n) {
  const QString folder = BenchFolder();
  TFiles files{QDir(folder).filePath(QStringLiteral("config-%1.cfg").arg(n)),
               QDir(folder).filePath(QStringLiteral("config-base.okb"))};
  QFile base(files.base);
  if (!base.exists() && base.open(QIODevice::WriteOnly)) base.write("x\r\n");
  return files;
}

void BM_WriteConfiguration(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TFiles files = Files(n);
  const TConfiguration c = WithSwitchedOff(n, files.base);
  QFile::remove(files.config);
  if (!okb::WriteConfiguration(files.config, true, c)) state.SkipWithError("first write failed");
  for (auto _ : state) {
    // As at a close: the previous automatic file is read and rewritten.
    if (!okb::WriteConfiguration(files.config, true, c)) state.SkipWithError("write failed");
  }
  state.counters["keys"] = n;
}

void BM_ReadConfiguration(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const TFiles files = Files(n);
  TConfiguration c = WithSwitchedOff(n, files.base);
  c.preferences.autoloadCFG = true;
  if (!okb::WriteConfiguration(files.config, false, c)) state.SkipWithError("write failed");
  for (auto _ : state) {
    TConfiguration read;
    if (!okb::ReadConfiguration(files.config, true, read) || !read.knowledgeBase ||
        read.knowledgeBase->disabledNumbers.size() != static_cast<std::size_t>(n)) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(read);
  }
  state.counters["keys"] = n;
}

}  // namespace

BENCHMARK(BM_WriteConfiguration)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadConfiguration)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
