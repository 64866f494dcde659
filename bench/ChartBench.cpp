// The chart "График вероятностей" on generated bases under the offscreen
// platform: after each answer the window gathers its data anew and the chart
// is painted, here into an image of the window's size.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "BenchBases.h"
#include "ConsultationSession.h"
#include "ExplanationWindows.h"
#include "ProbabilityChart.h"
#include "ScriptedUserDialogs.h"

namespace {

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Times only the refresh and the painting; giving the answer happens while the clock is paused.
void BM_ChartRedrawPerAnswer(benchmark::State& state) {
  okb::TConsultationSession session;
  if (!session.Open(okb::bench::BenchBase(static_cast<std::int32_t>(state.range(0))).plainPath).Ok()) {
    state.SkipWithError("the base did not load");
    return;
  }
  TScriptedUserDialogs dialogs;
  TProbabilityChartWindow window(session, dialogs, nullptr);
  window.resize(900, 520);
  session.Run();
  const char* const answers[] = {"2.5", "-3", "4", "1", "-1.5", "5", "0.5", "-4"};
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (session.State() != okb::TConsultationState::Waiting) session.Idle();
    // If Idle did not bring the session to Waiting, or 30 rows are already processed, the
    // consultation is started over. This bounds the history, so the cost of a pass does not grow
    // with the number of iterations.
    if (session.State() != okb::TConsultationState::Waiting || session.ProcessedRows().size() >= 30) {
      session.Run();
      session.Run();
      session.Idle();
    }
    // The eight answers repeat in turn: the ninth pass has i = 8 and takes "2.5" again.
    session.AcceptAnswer(answers[i++ % 8]);
    state.ResumeTiming();
    window.Refresh();
    // expandedTo takes the larger value in each direction, so a chart of 700 by 500 would be
    // painted at 860 by 500.
    const QImage image = window.Chart()->Image(window.Chart()->size().expandedTo(QSize(860, 440)));
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_ChartRedrawPerAnswer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication is constructed, since the constructor loads the platform plugin.
  // It replaces a value already set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
