// The consultation window on the largest generated base, under the offscreen
// platform: the time from the load command to the first painted lists, and
// from "Ввод" to the next question drawn (its text in the query area and the
// lists repainted). Prints one line per measurement; not a test.
//
//   okb_bench_window [n]      n evidences and outcomes (default 100000)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchBases.h"
#include "MainForm.h"
#include "ScriptedUserDialogs.h"

namespace {

// Remembers which of the watched widgets have painted since Reset.
class TPaintWatch : public QObject {
 public:
  void Watch(QWidget* widget) {
    widget->installEventFilter(this);
    watched_.push_back(widget);
  }
  void Reset() { painted_.clear(); }
  bool AllPainted() const { return painted_.size() == static_cast<qsizetype>(watched_.size()); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_.insert(object);
    return false;
  }

 private:
  std::vector<QWidget*> watched_;
  QSet<QObject*> painted_;
};

// Runs the event loop until done() holds; false after ten minutes.
template <class Done>
bool Until(Done done) {
  QElapsedTimer limit;
  limit.start();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (limit.elapsed() > 600000) return false;
  }
  return true;
}

// Lets queued work (zero-time calls, paints) run for a moment.
void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  const std::int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const okb::bench::TBenchBase& base = okb::bench::BenchBase(n);

  QTemporaryDir config;
  TScriptedUserDialogs dialogs;
  TMainForm form(dialogs, config.path());
  form.resize(1024, 768);
  form.show();
  form.Start({});
  Settle();

  auto* active = form.findChild<QListView*>(QStringLiteral("ListBoxActive"));
  auto* results = form.findChild<QListView*>(QStringLiteral("ListBoxResult"));
  auto* used = form.findChild<QListView*>(QStringLiteral("ListBoxUsed"));
  auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("MemoLog"));
  auto* edit = form.findChild<QLineEdit*>(QStringLiteral("EditAsk"));
  auto* enter = form.findChild<QPushButton*>(QStringLiteral("BitBtnEnter"));
  if (!active || !results || !used || !memo || !edit || !enter) {
    std::fprintf(stderr, "okb_bench_window: a control of the main window is missing\n");
    return 1;
  }
  TPaintWatch lists;
  lists.Watch(active->viewport());
  lists.Watch(results->viewport());

  std::printf("base: n = %d, %.1f MB\n", n, static_cast<double>(base.plainBytes) / 1e6);

  // Load: the open command with the file chosen, to both lists painted. The
  // first load of a process also takes its memory from the system; the
  // loads after it replace the base, as opening another one does. A single
  // time on a shared machine says little: five loads, the fastest and the
  // median given beside the first.
  constexpr int kLoads = 5;
  std::vector<double> loads;
  std::vector<double> commands;
  QElapsedTimer timer;
  for (int i = 0; i < kLoads; ++i) {
    dialogs.openAnswers.push_back(QString::fromStdString(base.plainPath));
    lists.Reset();
    timer.start();
    form.ActionLoadKNBExecute();
    commands.push_back(Milliseconds(timer));
    if (!Until([&] { return lists.AllPainted(); })) return 1;
    loads.push_back(Milliseconds(timer));
    if (form.Session().ActiveRows().empty()) {
      std::fprintf(stderr, "okb_bench_window: the base did not load\n");
      return 1;
    }
    Settle();
  }
  const double first = loads.front();
  const double firstCommand = commands.front();
  std::sort(loads.begin(), loads.end());
  std::printf("load command to first painted lists: first %.1f ms (the command itself %.1f ms), "
              "fastest of %d %.1f ms, median %.1f ms\n",
              first, firstCommand, kLoads, loads.front(), loads[loads.size() / 2]);

  // Start and wait for the first question.
  form.ActionRunExecute();
  if (!Until([&] { return form.Session().AnswerPending(); })) return 1;
  Settle();

  // Answers: "Ввод" to the next question in the query area and the lists
  // painted again.
  TPaintWatch drawn;
  drawn.Watch(active->viewport());
  drawn.Watch(results->viewport());
  drawn.Watch(memo->viewport());
  const char* const answers[] = {"2.5", "-3", "4", "1", "-1.5", "5", "0.5", "-4", "3", "-2"};
  std::vector<double> times;
  for (const char* answer : answers) {
    edit->setText(QString::fromLatin1(answer));
    const std::int32_t before = form.Session().AnswerCount();
    drawn.Reset();
    timer.start();
    enter->click();
    if (!Until([&] {
          return form.Session().AnswerPending() && form.Session().AnswerCount() == before + 1 &&
                 drawn.AllPainted();
        })) {
      return 1;
    }
    times.push_back(Milliseconds(timer));
    Settle();
  }
  std::sort(times.begin(), times.end());
  std::printf("\"Ввод\" to the next question drawn: median %.1f ms, min %.1f ms, max %.1f ms (%zu answers)\n",
              times[times.size() / 2], times.front(), times.back(), times.size());
  return 0;
}
