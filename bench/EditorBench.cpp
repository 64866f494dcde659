// The editor on a large generated base, under the offscreen platform: how
// long the open command takes, how long a typed character takes to be drawn
// (in the description, among the evidences, among the outcomes), how long a
// page scrolled takes, and what the live check costs the window: the longest
// the window's thread is held while it runs, and the keys typed meanwhile.
// Prints one line per measurement; not a test.
//
//   okb_bench_editor [n]      n evidences and outcomes (default 120000, 47 MB)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchBases.h"
#include "EditorAssist.h"
#include "EditorMain.h"
#include "LiveCheck.h"
#include "ScriptedUserDialogs.h"

namespace {

double Milliseconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

struct TFigures {
  double median = 0;
  double max = 0;
};

TFigures Figures(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

// Counts the paints of the watched widget.
class TPaintCount : public QObject {
 public:
  explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A key typed and everything it makes the window do, to the changed part of
// the text drawn; with wholePage the whole page of text is drawn again, as
// after a scroll.
double TypeOne(QPlainTextEdit* text, TPaintCount& paints, Qt::Key key, bool wholePage) {
  QElapsedTimer timer;
  timer.start();
  const int before = paints.paints;
  QTest::keyClick(text, key, Qt::NoModifier);
  if (wholePage) text->viewport()->repaint();
  while (paints.paints == before) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return Milliseconds(timer);
}

// The longest stretch the window's thread does not come back to its loop,
// as a timer that should fire every millisecond sees it.
class TStallWatch : public QObject {
 public:
  TStallWatch() {
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, [this] {
      const double now = Milliseconds(clock_);
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    last_ = 0;
    timer_.start();
  }
  double Stop() {
    timer_.stop();
    return std::max(longest_, Milliseconds(clock_) - last_);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double last_ = 0;
  double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  const std::int32_t n = argc > 1 ? std::atoi(argv[1]) : 120000;
  const okb::bench::TBenchBase& base = okb::bench::BenchBase(n);
  std::printf("base: n = %d, %.1f MB\n", n, static_cast<double>(base.plainBytes) / 1e6);

  TScriptedUserDialogs dialogs;
  TFormEditor window(dialogs);
  window.resize(1024, 768);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  QPlainTextEdit* text = window.RichEditKNBText;
  okb::TLiveCheck& live = window.Assist->LiveCheck();
  QSignalSpy finished(&live, &okb::TLiveCheck::Finished);

  QElapsedTimer timer;
  timer.start();
  window.LoadFile(QString::fromStdString(base.plainPath));
  text->viewport()->repaint();
  std::printf("open command to the first page drawn: %.0f ms (%d lines)\n", Milliseconds(timer),
              text->document()->blockCount());
  // The check the load started.
  if (!finished.wait(120000)) return 1;
  finished.clear();

  struct Place {
    const char* name;
    int line;
  };
  const int lines = text->document()->blockCount();
  TPaintCount paints(text->viewport());
  const Place places[] = {{"description", 1}, {"evidences", n / 2}, {"outcomes", lines - n / 2}, {"last line", lines - 1},
                          {"outcomes, not coloured", lines - n / 2}};
  for (const Place& place : places) {
    if (place.name == places[4].name) window.Assist->ActionColouring->trigger();
    QTextCursor caret(text->document()->findBlockByNumber(place.line - 1));
    caret.movePosition(QTextCursor::EndOfBlock);
    text->setTextCursor(caret);
    text->centerCursor();
    text->viewport()->repaint();
    for (const bool wholePage : {false, true}) {
      std::vector<double> times;
      for (int i = 0; i < 25; ++i) {
        times.push_back(TypeOne(text, paints, Qt::Key_1, wholePage));
        times.push_back(TypeOne(text, paints, Qt::Key_Backspace, wholePage));
      }
      const TFigures f = Figures(times);
      std::printf("a key typed, %s, to %s: median %.2f ms, max %.2f ms (%zu keys)\n", place.name,
                  wholePage ? "the whole page drawn" : "the changed lines drawn", f.median, f.max, times.size());
    }
  }

  window.Assist->ActionColouring->trigger();
  {
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) times.push_back(TypeOne(text, paints, Qt::Key_PageDown, false));
    const TFigures f = Figures(times);
    std::printf("a page down, newly coloured lines drawn: median %.2f ms, max %.2f ms\n", f.median, f.max);
  }

  // The live check of the whole text after a change, keys typed all the
  // while: how long it takes, and how long the window's thread is held.
  TStallWatch stalls;
  struct Pass {
    bool onThread;
    bool typing;
  };
  for (const Pass pass : {Pass{true, false}, Pass{true, true}, Pass{false, false}}) {
    const bool onThread = pass.onThread;
    live.SetLargeTextForTests(onThread ? 256 * 1024 : 1 << 30);
    finished.clear();
    QTest::keyClick(text, Qt::Key_1);
    stalls.Start();
    timer.start();
    std::vector<double> keys;
    QElapsedTimer sinceKey;
    sinceKey.start();
    const bool typing = pass.typing;
    while (finished.isEmpty() && Milliseconds(timer) < 120000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      // Keys during the check, after the pause has started it; each one
      // would start it again, so they go in pairs that leave the text as
      // it was only while the check has not yet begun copying.
      if (typing && Milliseconds(timer) > okb::TLiveCheck::kPauseMs + 20 && Milliseconds(sinceKey) > 40 &&
          keys.size() < 20) {
        QElapsedTimer key;
        key.start();
        text->viewport()->repaint();
        keys.push_back(Milliseconds(key));
        sinceKey.start();
      }
    }
    const double longest = stalls.Stop();
    std::printf("live check %s: result after %.0f ms (pause %d ms included)",
                onThread ? "copied in slices, loaded on its thread" : "all on the window's thread",
                Milliseconds(timer), okb::TLiveCheck::kPauseMs);
    // Typing holds the thread itself, for the repaints it asks for.
    if (!typing) std::printf("; the window's thread held at most %.1f ms", longest);
    if (!keys.empty()) {
      const TFigures f = Figures(keys);
      std::printf("; repaints meanwhile: median %.2f ms, max %.2f ms", f.median, f.max);
    }
    std::printf("\n");
    QTest::keyClick(text, Qt::Key_Backspace);
    finished.clear();
    if (!finished.wait(120000)) return 1;
  }
  window.RichEditKNBText->document()->setModified(false);
  return 0;
}
