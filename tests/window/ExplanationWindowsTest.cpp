// The explanation windows and the chart in the real consultation window:
// where their commands are, that they follow the consultation, and what the
// chart exports.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <QTextBlock>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"
#include "ConsultationSession.h"
#include "Explanation.h"
#include "ExplanationWindows.h"
#include "HelpViewer.h"
#include "MainForm.h"
#include "MainFormFixture.h"
#include "ProbabilityChart.h"
#include "QtText.h"
#include "ScriptedUserDialogs.h"

namespace {

// Opens the explanation windows and the probability chart from a real consultation window and
// compares what they show with what the core computes from the session at that moment. The fixture
// writes a base of ten outcomes, loads it and starts the consultation, so its tests begin with a
// question waiting. Tests then answer, withdraw, reset or replace the base, pump the event loop,
// and read tables and chart again. Cell texts are turned back into Windows-1251 by Bytes, because
// the core builds its tables in that encoding. The last test needs no window and measures the
// chart's text fitting.
std::string Bytes(const QString& text) {
  std::string out;
  okb::ToCp1251(text, out);
  return out;
}

// Ten outcomes, so that the chart leaves two out; "Исход 9" is the least
// likely at the start.
std::vector<std::string> TenOutcomes() {
  std::vector<std::string> lines = {"Десять исходов", "", "Первый вопрос", "Второй вопрос", ""};
  for (int k = 0; k < 10; ++k) {
    lines.push_back("Исход " + std::to_string(k) + ",0." + std::to_string(50 - 4 * k) + ",0,0." +
                    std::to_string(9 - k % 8) + ",0.2,1,0.3,0.6");
  }
  return lines;
}

class ExplanationWindowsTest : public okb::test::TMainFormFixture {
 protected:
  void SetUp() override {
    TMainFormFixture::SetUp();
    Load(WriteBase(QStringLiteral("ten.okb"), TenOutcomes()));
    window_->Actions().ActionRun->trigger();
    Pump();
  }
  void SelectResultRow(int row) {
    window_->Control<QListView>("ListBoxResult")
        ->setCurrentIndex(window_->Control<QListView>("ListBoxResult")->model()->index(row, 0));
  }
  // Every open table shows what the core makes of the session now.
  void ExpectTablesCurrent() {
    TExplanationCommands& e = Commands();
    EXPECT_EQ(Cells(e.Window(TExplanationKind::Why)->Table()), okb::WhyTable(Session()).cells);
    for (TExplanationKind kind : {TExplanationKind::How, TExplanationKind::WhatIf}) {
      TExplanationWindow* w = e.Window(kind);
      ASSERT_NE(w->Outcome(), nullptr);
      const auto& items = Session().ResultList().items;
      ASSERT_NE(std::find(items.begin(), items.end(), w->Outcome()), items.end()) << "an outcome of another base";
      EXPECT_EQ(Cells(w->Table()), kind == TExplanationKind::How ? okb::LedgerTable(Session(), *w->Outcome()).cells
                                                                   : okb::WhatIfTable(Session(), *w->Outcome()).cells);
    }
  }
  void Answer(const QString& text) {
    window_->Control<QLineEdit>("EditAsk")->setText(text);
    QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Return);
    Pump();
  }
  // The table's cells as the core builds them.
  static std::vector<std::vector<std::string>> Cells(const QTableWidget* table) {
    std::vector<std::vector<std::string>> cells;
    for (int r = 0; r < table->rowCount(); ++r) {
      cells.emplace_back();
      for (int c = 0; c < table->columnCount(); ++c) {
        cells.back().push_back(Bytes(table->item(r, c)->text()));
      }
    }
    return cells;
  }
  TExplanationCommands& Commands() { return window_->Explanations(); }
  const okb::TConsultationSession& Session() { return window_->Session(); }
};

TEST_F(ExplanationWindowsTest, CommandsSitInTheMenuTheToolBarAndTheResultListsMenu) {
  TExplanationCommands& e = Commands();
  const QList<QAction*> menu = window_->Control<QMenu>("MenuConsultation")->actions();
  const QList<QAction*> results = window_->Control<QListView>("ListBoxResult")->actions();
  for (QAction* action : {e.ActionExplainQuestion, e.ActionExplainResult, e.ActionExplainChange,
                          e.ActionProbabilityChart}) {
    SCOPED_TRACE(action->objectName().toStdString());
    EXPECT_TRUE(action->isEnabled());
    EXPECT_FALSE(action->shortcut().isEmpty());
    EXPECT_FALSE(action->icon().isNull());
    EXPECT_TRUE(menu.contains(action));
  }
  EXPECT_TRUE(results.contains(e.ActionExplainQuestion));
  EXPECT_TRUE(results.contains(e.ActionExplainResult));
  EXPECT_TRUE(results.contains(e.ActionExplainChange));
  EXPECT_TRUE(results.contains(e.ActionChartAddOutcome));
  EXPECT_EQ(window_->Control<QListView>("ListBoxResult")->contextMenuPolicy(), Qt::ActionsContextMenu);
}

TEST_F(ExplanationWindowsTest, WindowsFollowTheConsultationAndChangeNothing) {
  TExplanationCommands& e = Commands();
  const std::vector<std::string> rowsBefore = Session().ResultRows();
  e.ActionExplainQuestion->trigger();
  TExplanationWindow* why = e.Window(TExplanationKind::Why);
  ASSERT_TRUE(why->isVisible());
  EXPECT_FALSE(why->isModal());
  EXPECT_EQ(Cells(why->Table()), okb::WhyTable(Session()).cells);
  EXPECT_EQ(Session().ResultRows(), rowsBefore);

  // The selected row's outcome: "Исход 3" by name.
  window_->Control<QListView>("ListBoxResult")
      ->setCurrentIndex(window_->Control<QListView>("ListBoxResult")->model()->index(3, 0));
  e.ActionExplainResult->trigger();
  TExplanationWindow* how = e.Window(TExplanationKind::How);
  const THypotheses* outcome = Session().ResultList().items[3];
  EXPECT_EQ(how->Outcome(), outcome);

  const std::vector<std::vector<std::string>> firstWhy = Cells(why->Table());
  Answer(QStringLiteral("5"));
  Answer(QStringLiteral("-2"));
  EXPECT_NE(Cells(why->Table()), firstWhy);  // the next question's table
  EXPECT_EQ(Cells(why->Table()), okb::WhyTable(Session()).cells);
  ASSERT_EQ(how->Table()->rowCount(), 3);  // the prior and two answers
  EXPECT_EQ(Bytes(how->Table()->item(2, 3)->text()),
            okb::ProbabilityText(outcome->Probability, Session().Preferences()));

  // A withdrawal: the ledger is the history as it now is.
  window_->Control<QListView>("ListBoxUsed")
      ->selectionModel()
      ->select(window_->Control<QListView>("ListBoxUsed")->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  window_->Actions().ActionUndo->trigger();
  Pump();
  EXPECT_EQ(how->Table()->rowCount(), 2);
  EXPECT_EQ(Bytes(how->Table()->item(1, 3)->text()),
            okb::ProbabilityText(outcome->Probability, Session().Preferences()));
  EXPECT_TRUE(how->TableText().contains(QStringLiteral("Шаг\tОтвет\tДо\tПосле\tПримечание\tСвидетельство\n")));
}

TEST_F(ExplanationWindowsTest, ChartDrawsTheEightLikeliestAndOneMoreOnRequest) {
  TExplanationCommands& e = Commands();
  e.ActionProbabilityChart->trigger();
  TProbabilityChartWindow* chart = e.ChartWindow();
  ASSERT_TRUE(chart->isVisible());
  EXPECT_EQ(chart->Chart()->Data().series.size(), 8u);
  Answer(QStringLiteral("5"));
  const TChartData& data = chart->Chart()->Data();
  ASSERT_EQ(data.series.size(), 8u);
  for (const auto& s : data.series) EXPECT_EQ(s.values.size(), 2u);
  ASSERT_EQ(data.stepTexts.size(), 1);
  EXPECT_EQ(data.stepAnswers[0], QStringLiteral("КУ (5)"));
  EXPECT_TRUE(data.thresholds);
  // Right of the plot's middle, left of the legend: step 1.
  const QString tip = chart->Chart()->ToolTipAt(chart->Chart()->rect().center() + QPoint(100, 0));
  EXPECT_TRUE(tip.startsWith(QStringLiteral("Шаг 1: ") + data.stepTexts[0])) << tip.toStdString();

  // One not drawn, added from the result list.
  const auto drawnNames = [&]() {
    QStringList names;
    for (const auto& s : chart->Chart()->Data().series) names << s.name;
    return names;
  };
  const auto& items = Session().ResultList().items;
  int row = 0;
  while (row < static_cast<int>(items.size()) && drawnNames().contains(okb::FromCp1251(items[row]->Name))) ++row;
  ASSERT_LT(row, static_cast<int>(items.size()));
  window_->Control<QListView>("ListBoxResult")
      ->setCurrentIndex(window_->Control<QListView>("ListBoxResult")->model()->index(row, 0));
  Commands().ActionChartAddOutcome->trigger();
  EXPECT_EQ(chart->Chart()->Data().series.size(), 9u);
  EXPECT_EQ(drawnNames().back(), okb::FromCp1251(items[row]->Name));
  chart->ShowTopOutcomesOnly();
  EXPECT_EQ(chart->Chart()->Data().series.size(), 8u);

  // Withdrawn, the answer leaves the chart: the priors alone again.
  window_->Control<QListView>("ListBoxUsed")
      ->selectionModel()
      ->select(window_->Control<QListView>("ListBoxUsed")->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
  window_->Actions().ActionUndo->trigger();
  Pump();
  for (const auto& s : chart->Chart()->Data().series) EXPECT_EQ(s.values.size(), 1u);
  EXPECT_TRUE(chart->Chart()->Data().stepTexts.isEmpty());
}

TEST_F(ExplanationWindowsTest, ChartSavesAsPngAndSvgAndReportsAFailure) {
  Commands().ActionProbabilityChart->trigger();
  TProbabilityChartWindow* chart = Commands().ChartWindow();
  const QString png = dir_.filePath(QStringLiteral("chart.png"));
  const QString svg = dir_.filePath(QStringLiteral("chart.svg"));
  ASSERT_TRUE(chart->SavePicture(png, false));
  ASSERT_TRUE(chart->SavePicture(svg, true));
  const QImage image(png);
  // expandedTo takes the larger value per dimension: a chart shown smaller than its minimum hint
  // is drawn at the hint, so 300 x 400 with a hint of 400 x 200 gives 400 x 400.
  EXPECT_EQ(image.size(), chart->Chart()->size().expandedTo(chart->Chart()->minimumSizeHint()));
  QFile file(svg);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("<title>")) << text.left(400).toStdString();

  EXPECT_FALSE(chart->SavePicture(dir_.filePath(QStringLiteral("missing/chart.png")), false));
  // One message in total: the two saves that worked stayed silent, and the failed one spoke once.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
  EXPECT_TRUE(dialogs_.messages[0].text.contains(QStringLiteral("missing/chart.png")));
}

// The windows explain the outcome the result list highlights, whatever moves
// another outcome into the selected row: a sort, an answer, another base.
TEST_F(ExplanationWindowsTest, WindowsExplainTheHighlightedOutcomeAfterASortAndANewBase) {
  // By name А, Б, В; by probability Б, В, А.
  const std::vector<std::string> three = {"Три исхода", "", "Вопрос", "", "А,0.1,0,0.9,0.2", "Б,0.5,0,0.2,0.9",
                                          "В,0.3,0,0.6,0.5"};
  Load(WriteBase(QStringLiteral("three.okb"), three));
  TExplanationCommands& e = Commands();
  const auto highlighted = [this]() {
    const QModelIndexList rows = window_->Control<QListView>("ListBoxResult")->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : Session().ResultList().items[static_cast<std::size_t>(rows.first().row())];
  };
  const auto expectFollowed = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_NE(highlighted(), nullptr);
    for (TExplanationKind kind : {TExplanationKind::How, TExplanationKind::WhatIf}) {
      EXPECT_EQ(e.Window(kind)->Outcome(), highlighted());
      EXPECT_EQ(Cells(e.Window(kind)->Table()),
                kind == TExplanationKind::How ? okb::LedgerTable(Session(), *highlighted()).cells
                                              : okb::WhatIfTable(Session(), *highlighted()).cells);
    }
  };
  window_->Control<QRadioButton>("RadioButtonResultsSortAlph")->click();
  Pump();
  SelectResultRow(0);
  e.ActionExplainResult->trigger();
  e.ActionExplainChange->trigger();
  Pump();
  ASSERT_EQ(e.Window(TExplanationKind::How)->Outcome()->Name, Bytes(QStringLiteral("А")));
  window_->Control<QRadioButton>("RadioButtonResultsSortP")->click();
  Pump();
  ASSERT_EQ(highlighted()->Name, Bytes(QStringLiteral("Б")));
  expectFollowed("sorted by probability");
  window_->Actions().ActionRun->trigger();
  Pump();
  Answer(QStringLiteral("5"));
  expectFollowed("answered");
  SelectResultRow(2);
  Load(WriteBase(QStringLiteral("other.okb"), TenOutcomes()));
  expectFollowed("another base");
}

// A new base replaces the outcomes the windows and the chart point at; a
// reset empties the history they show.
TEST_F(ExplanationWindowsTest, WindowsForgetAReplacedBaseAndFollowAReset) {
  TExplanationCommands& e = Commands();
  // Row 9 is the least likely outcome and not among the eight drawn, so adding it to the chart
  // makes nine.
  SelectResultRow(9);
  e.ActionExplainQuestion->trigger();
  e.ActionExplainResult->trigger();
  e.ActionExplainChange->trigger();
  e.ActionChartAddOutcome->trigger();  // opens the chart with the least likely drawn too
  ASSERT_EQ(e.ChartWindow()->Chart()->Data().series.size(), 9u);
  Answer(QStringLiteral("5"));
  Answer(QStringLiteral("-5"));

  Load(WriteBase(QStringLiteral("two.okb"),
                 {"Два исхода", "", "Вопрос А", "Вопрос Б", "", "Другой 1,0.3,0,0.8,0.2", "Другой 2,0.6,1,0.7,0.4"}));
  ASSERT_EQ(Session().ResultList().items.size(), 2u);
  ExpectTablesCurrent();
  const TChartData& data = e.ChartWindow()->Chart()->Data();
  // The outcome added by hand belonged to the old base; two series mean that it was dropped with
  // the rest.
  ASSERT_EQ(data.series.size(), 2u);
  for (const auto& s : data.series) {
    EXPECT_TRUE(s.name.startsWith(QStringLiteral("Другой"))) << s.name.toStdString();
    EXPECT_EQ(s.values.size(), 1u);
  }

  window_->Actions().ActionRun->trigger();
  Pump();
  Answer(QStringLiteral("5"));
  ExpectTablesCurrent();
  EXPECT_EQ(e.Window(TExplanationKind::How)->Table()->rowCount(), 2);
  window_->Actions().ActionRun->trigger();  // the reset
  Pump();
  ExpectTablesCurrent();
  EXPECT_EQ(e.Window(TExplanationKind::How)->Table()->rowCount(), 1);  // the prior alone
  for (const auto& s : e.ChartWindow()->Chart()->Data().series) EXPECT_EQ(s.values.size(), 1u);
}

// From the keyboard: F9 to F12 work in the explanation windows too, and the
// arrow keys in the result list choose the outcome explained.
TEST_F(ExplanationWindowsTest, KeysOpenWindowsFromEachOtherAndMoveTheOutcome) {
  TExplanationCommands& e = Commands();
  e.ActionExplainQuestion->trigger();
  TExplanationWindow* why = e.Window(TExplanationKind::Why);
  ASSERT_TRUE(QTest::qWaitForWindowActive(why));
  QTest::keyClick(why->Table(), Qt::Key_F10);
  Pump();
  TExplanationWindow* how = e.Window(TExplanationKind::How);
  ASSERT_TRUE(how->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowActive(how));
  QTest::keyClick(how->Table(), Qt::Key_F12);
  Pump();
  EXPECT_TRUE(e.ChartWindow()->isVisible());

  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  SelectResultRow(2);
  how->SetOutcome(Session().ResultList().items[2]);
  window_->Control<QListView>("ListBoxResult")->setFocus();
  QTest::keyClick(window_->Control<QListView>("ListBoxResult"), Qt::Key_Down);
  Pump();
  EXPECT_EQ(how->Outcome(), Session().ResultList().items[3]);
  QTest::keyClick(window_->Control<QListView>("ListBoxResult"), Qt::Key_End);
  Pump();
  EXPECT_EQ(how->Outcome(), Session().ResultList().items.back());

  // A drag with the mouse that ends on another row chooses that row too.
  QWidget* rows = window_->Control<QListView>("ListBoxResult")->viewport();
  const auto centre = [&](int row) {
    return window_->Control<QListView>("ListBoxResult")
        ->visualRect(window_->Control<QListView>("ListBoxResult")->model()->index(row, 0))
        .center();
  };
  QTest::mousePress(rows, Qt::LeftButton, {}, centre(1));
  QTest::mouseMove(rows, centre(4));
  QTest::mouseRelease(rows, Qt::LeftButton, {}, centre(4));
  Pump();
  ASSERT_EQ(window_->Control<QListView>("ListBoxResult")->currentIndex().row(), 4);
  EXPECT_EQ(how->Outcome(), Session().ResultList().items[4]);
}

// F1 in each window opens the help at the explanations; Esc closes the window
// and gives the keyboard back to the answer field.
TEST_F(ExplanationWindowsTest, F1ShowsTheHelpAndEscGivesTheKeysBackToTheAnswerField) {
  okb::SetHelpFilePathForTests(QStringLiteral(OKB_BINARY_DIR "/bin/Ostrel.hlp"));
  TExplanationCommands& e = Commands();
  ASSERT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  struct Case {
    QAction* open;
    QWidget* window;
  } cases[] = {{e.ActionExplainQuestion, e.Window(TExplanationKind::Why)},
               {e.ActionExplainResult, e.Window(TExplanationKind::How)},
               {e.ActionExplainChange, e.Window(TExplanationKind::WhatIf)},
               {e.ActionProbabilityChart, e.ChartWindow()}};
  // The key goes where a user's would: to the focus of the active window.
  const auto press = [](QWidget* window, Qt::Key key) {
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    QWidget* focus = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClick(focus, key);
    Pump();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->objectName().toStdString());
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window_.get(); }));
    // The focus elsewhere in the main window before: it must come back to
    // the answer field all the same.
    window_->Control<QListView>("ListBoxResult")->setFocus();
    c.open->trigger();
    press(c.window, Qt::Key_F1);
    auto* help = qobject_cast<QTextBrowser*>(okb::HelpWindowForTests());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->cursorForPosition(QPoint(4, 4)).block().text(), QStringLiteral("Объяснения и график вероятностей"));
    press(help, Qt::Key_Escape);
    EXPECT_TRUE(okb::HelpWindowForTests() == nullptr || !okb::HelpWindowForTests()->isVisible());
    press(c.window, Qt::Key_Escape);
    EXPECT_FALSE(c.window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window_.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), window_->Control<QLineEdit>("EditAsk"));
  }
  okb::SetHelpFilePathForTests(QString());
  EXPECT_TRUE(dialogs_.messages.empty());
}

// The last column fills the table when its texts are short and keeps them
// whole when they are long, after the rows are replaced and a resize alike.
TEST_F(ExplanationWindowsTest, LastColumnFillsTheTableAndKeepsItsTextsWhole) {
  TExplanationCommands& e = Commands();
  SelectResultRow(0);
  e.ActionExplainResult->trigger();
  TExplanationWindow* how = e.Window(TExplanationKind::How);
  QTableWidget* table = how->Table();
  QHeaderView* header = table->horizontalHeader();
  const int last = header->count() - 1;
  // Equal to or beyond the viewport's width means no gap at the right; beyond it the table
  // scrolls.
  const auto rightEdge = [&]() { return header->sectionViewportPosition(last) + header->sectionSize(last); };
  const auto textWidth = [&](int row) {
    return table->fontMetrics().horizontalAdvance(table->item(row, last)->text());
  };
  // Shrinks and then grows, because a width kept from the earlier size would show in one direction
  // or the other.
  for (int size : {900, 500, 1200}) {
    SCOPED_TRACE(size);
    how->resize(size, 420);
    Pump();
    Answer(QStringLiteral("2"));  // rows replaced while the window shows
    EXPECT_GE(rightEdge(), table->viewport()->width());
    // Starts at 1, so the prior's row is not measured.
    for (int r = 1; r < table->rowCount(); ++r) EXPECT_GE(header->sectionSize(last), textWidth(r));
  }
}

// Made as small as the window manager lets it be, each window still shows
// its headings and three whole rows, with room for a scroll bar below them.
TEST_F(ExplanationWindowsTest, TablesKeepThreeRowsAtTheSmallestSize) {
  TExplanationCommands& e = Commands();
  SelectResultRow(0);
  e.ActionExplainQuestion->trigger();
  e.ActionExplainResult->trigger();
  e.ActionExplainChange->trigger();
  for (TExplanationKind kind : {TExplanationKind::Why, TExplanationKind::How, TExplanationKind::WhatIf}) {
    TExplanationWindow* w = e.Window(kind);
    SCOPED_TRACE(w->objectName().toStdString());
    // Qt holds a window to its minimum size, so this asks for the smallest one allowed.
    w->resize(1, 1);
    Pump();
    const QTableWidget* table = w->Table();
    ASSERT_TRUE(table->isVisible());
    // The viewport leaves out a scroll bar that shows; one that does not yet
    // must find its room too.
    const QScrollBar* bar = table->horizontalScrollBar();
    // With a viewport of 110 and a hidden bar 15 high, 95 is counted; three rows of 30 need 90 and
    // fit. A visible bar has already been taken out of the viewport and is not subtracted twice.
    const int shown = table->viewport()->height() - (bar->isVisible() ? 0 : bar->sizeHint().height());
    EXPECT_GE(shown, 3 * table->verticalHeader()->defaultSectionSize());
  }
}

// At the smallest size no text is drawn over the table, however many lines
// the intro and the footer wrap into; and the windows open apart.
TEST_F(ExplanationWindowsTest, TextsStayApartFromTheTableAndWindowsOpenApart) {
  TExplanationCommands& e = Commands();
  SelectResultRow(0);
  Answer(QStringLiteral("5"));
  e.ActionExplainQuestion->trigger();
  e.ActionExplainResult->trigger();
  e.ActionExplainChange->trigger();
  e.ActionProbabilityChart->trigger();
  Pump();
  std::vector<QPoint> places;
  for (QWidget* w : std::initializer_list<QWidget*>{e.Window(TExplanationKind::Why), e.Window(TExplanationKind::How),
                                                     e.Window(TExplanationKind::WhatIf), e.ChartWindow()}) {
    for (const QPoint& p : places) EXPECT_NE(w->pos(), p) << w->objectName().toStdString();
    places.push_back(w->pos());
  }
  for (TExplanationKind kind : {TExplanationKind::Why, TExplanationKind::How, TExplanationKind::WhatIf}) {
    TExplanationWindow* w = e.Window(kind);
    SCOPED_TRACE(w->objectName().toStdString());
    w->resize(1, 1);
    Pump();
    const QRect table = w->Table()->geometry();
    EXPECT_LE(w->Intro()->geometry().bottom(), table.top());
    EXPECT_GE(w->Intro()->height(), w->Intro()->heightForWidth(w->Intro()->width()));
    if (w->Footer()->isVisible()) {
      EXPECT_GE(w->Footer()->geometry().top(), table.bottom());
      EXPECT_GE(w->Footer()->height(), w->Footer()->heightForWidth(w->Footer()->width()));
    }
  }
}

// The chart's commands from the keyboard: the tool bar's buttons take no
// mnemonics, so each has a key, and Tab reaches them.
TEST_F(ExplanationWindowsTest, ChartCommandsAnswerTheirKeys) {
  TExplanationCommands& e = Commands();
  TProbabilityChartWindow* chart = e.ChartWindow();
  SelectResultRow(9);
  e.ActionChartAddOutcome->trigger();
  ASSERT_EQ(chart->Chart()->Data().series.size(), 9u);
  chart->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([chart] { return QApplication::activeWindow() == chart; }));
  QWidget* target = chart->focusWidget() != nullptr ? chart->focusWidget() : chart;
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  Pump();
  ASSERT_EQ(dialogs_.saveRequests.size(), 2u);
  EXPECT_EQ(dialogs_.saveRequests[0].defaultSuffix, QStringLiteral("png"));
  EXPECT_EQ(dialogs_.saveRequests[1].defaultSuffix, QStringLiteral("svg"));
  QTest::keyClick(target, Qt::Key_T, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(chart->Chart()->Data().series.size(), 8u);
  auto* bar = chart->findChild<QToolBar*>(QStringLiteral("ToolBarChart"));
  ASSERT_NE(bar, nullptr);
  for (const char* name : {"ActionChartSavePng", "ActionChartSaveSvg", "ActionChartTopOnly"}) {
    QWidget* button = bar->widgetForAction(chart->findChild<QAction*>(QLatin1String(name)));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << name;
  }
}

// An outcome added by hand is drawn in a colour of its own.
TEST(ProbabilityChartColourTest, EverySeriesHasItsOwnColour) {
  std::vector<QRgb> colours;
  for (std::size_t k = 0; k < 24; ++k) {
    const QRgb c = TProbabilityChart::SeriesColor(k).rgb();
    EXPECT_EQ(std::count(colours.begin(), colours.end(), c), 0) << k;
    colours.push_back(c);
  }
}

// The thresholds' names stand in the legend, not on the curves: next to a
// threshold line with a curve along it there is no text.
TEST(ProbabilityChartColourTest, ThresholdNamesStandInTheLegend) {
  TProbabilityChart chart;
  TChartData data;
  data.series.push_back({QStringLiteral("Исход"), {0.5f, 0.5f}});
  data.thresholds = true;
  data.resultsTrue = 0.5f;
  chart.SetData(data);
  const QSize size(600, 300);
  const QImage image = chart.Image(size);
  // The curve, and the threshold under it, across the plot.
  int line = -1;
  for (int y = 0; y < size.height() && line < 0; ++y) {
    if (image.pixel(size.width() / 4, y) == TProbabilityChart::SeriesColor(0).rgb()) line = y;
  }
  ASSERT_GT(line, 0);
  int x0 = size.width() / 4;
  int x1 = x0;
  while (x0 > 0 && image.pixel(x0 - 1, line) == TProbabilityChart::SeriesColor(0).rgb()) --x0;
  while (x1 + 1 < size.width() && image.pixel(x1 + 1, line) == TProbabilityChart::SeriesColor(0).rgb()) ++x1;
  ASSERT_GT(x1 - x0, size.width() / 4);
  // Inside the plot, off its frame and the curve's end points.
  x0 += 6;
  x1 -= 6;
  const int band = QFontMetrics(chart.font()).height() + 4;
  int dark = 0;
  for (int y = std::max(0, line - band); y < std::min(size.height(), line + band); ++y) {
    if (std::abs(y - line) <= 3) continue;
    for (int x = x0; x < x1; ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
  }
  EXPECT_EQ(dark, 0);
}

// The chart's axis caption and threshold labels: the longest form that fits
// whole, never a text clipped at both ends.
TEST(ProbabilityChartTextTest, TheLongestFormThatFitsIsDrawn) {
  const QFontMetrics metrics(QApplication::font());
  const QStringList choices = {QStringLiteral("Шаг консультации (0 — априорные вероятности)"),
                               QStringLiteral("Шаг консультации"), QStringLiteral("Шаг")};
  const auto width = [&](int k) { return metrics.horizontalAdvance(choices[k]); };
  // The rooms sit at the edges: a text exactly as wide as the room fits, and one pixel less moves
  // to the next shorter form. In the last case not even the shortest fits, and the empty
  // expectation skips the comparison of texts, leaving just the width check.
  struct Case {
    int room;
    QString expected;
  } cases[] = {{width(0) + 50, choices[0]}, {width(0), choices[0]}, {width(0) - 1, choices[1]},
               {width(1), choices[1]},      {width(2), choices[2]}, {width(2) - 1, QString()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const QString text = TProbabilityChart::FittingText(metrics, choices, c.room);
    EXPECT_LE(metrics.horizontalAdvance(text), c.room);
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(text, c.expected);
    }
  }
}

}  // namespace
