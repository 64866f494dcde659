// The explanation windows of the consultation program: "Почему этот вопрос?",
// "Как получен результат?", "Что может изменить результат?" (a copyable table
// each) and "График вероятностей", with the commands that open them. Each
// window is non-modal and follows the consultation as it moves on; it only
// reads the session. The figures come from the explanation module.
#pragma once

#include <QListView>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "Ostrel.h"

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QToolBar;
class TProbabilityChart;
class TUserDialogs;

namespace okb {
class TConsultationSession;
struct TExplanationTable;
}  // namespace okb

enum class TExplanationKind { Why, How, WhatIf };

class TExplanationWindow : public QWidget {
  Q_OBJECT

 public:
  TExplanationWindow(TExplanationKind kind, const okb::TConsultationSession& session, QWidget* parent);

  TExplanationKind Kind() const { return kind_; }
  // The outcome of "Как" and "Что может"; none shows a hint to choose one.
  void SetOutcome(const THypotheses* outcome);
  // The same, shown at the next Refresh.
  void Follow(const THypotheses* outcome) { outcome_ = outcome; }
  const THypotheses* Outcome() const { return outcome_; }
  // Builds the table anew from the session.
  void Refresh();
  // The whole table (heading lines, columns, rows, closing lines) as text
  // with tabs between cells, as the copy button puts it on the clipboard.
  QString TableText() const;
  // The selected cells as tab-separated text (all when none is selected).
  QString SelectionText() const;

  QTableWidget* Table() const { return table_; }
  QLabel* Intro() const { return intro_; }
  QLabel* Footer() const { return footer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Show(const okb::TExplanationTable& table);
  void KeepTextsApartAtTheSmallestSize();
  static constexpr int kMinimumWidth = 360;
  // The last column as wide as its longest text, or wider to fill the table.
  void FitLastColumn();

  TExplanationKind kind_;
  const okb::TConsultationSession& session_;
  const THypotheses* outcome_ = nullptr;
  QLabel* intro_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* footer_ = nullptr;
  QStringList introLines_;
  QStringList footerLines_;
  int lastColumnContentWidth_ = 0;
};

class TProbabilityChartWindow : public QWidget {
  Q_OBJECT

 public:
  // The outcomes of highest probability drawn without asking.
  static constexpr std::size_t kDrawnOutcomes = 8;

  TProbabilityChartWindow(const okb::TConsultationSession& session, TUserDialogs& dialogs, QWidget* parent);

  void Refresh();
  // Draws outcome too, beside the eight of highest probability.
  void AddOutcome(const THypotheses* outcome);
  // Back to the eight of highest probability.
  void ShowTopOutcomesOnly();
  // Forgets every outcome of the previous base.
  void ForgetOutcomes();
  // Saves the chart at its present size; a failure is reported. Returns
  // whether the file was written.
  bool SavePicture(const QString& fileName, bool svg);
  TProbabilityChart* Chart() const { return chart_; }

 private:
  void SaveAs(bool svg);

  const okb::TConsultationSession& session_;
  TUserDialogs& dialogs_;
  TProbabilityChart* chart_ = nullptr;
  std::vector<const THypotheses*> added_;
};

// The four commands with their windows, hooked into the main window by its
// menu, tool bar, result list and session observer.
class TExplanationCommands : public QObject {
  Q_OBJECT

 public:
  // selectedOutcome gives the outcome of the result list's selected row, or
  // none. window is the main window, the windows' parent.
  TExplanationCommands(const okb::TConsultationSession& session, TUserDialogs& dialogs, QWidget* window,
                       std::function<const THypotheses*()> selectedOutcome);

  QAction* ActionExplainQuestion = nullptr;  // "Почему этот вопрос?"
  QAction* ActionExplainResult = nullptr;    // "Как получен результат?"
  QAction* ActionExplainChange = nullptr;    // "Что может изменить результат?"
  QAction* ActionProbabilityChart = nullptr;  // "График вероятностей"
  QAction* ActionChartAddOutcome = nullptr;   // the selected outcome on the chart too

  std::vector<QAction*> All() const;
  void PlaceInMenu(QMenu* menu);
  void PlaceInToolBar(QToolBar* toolBar);
  // The context menu of the result list, and its clicks choosing the outcome
  // the open windows explain.
  void AttachResultList(QListView* list);
  // From the main window's session observer.
  void SessionChanged(unsigned changes);

  TExplanationWindow* Window(TExplanationKind kind) const;
  TProbabilityChartWindow* ChartWindow() const { return chart_; }
  // Runs after any of the windows is closed: the main window takes the
  // keyboard back.
  void SetReturnFocus(std::function<void()> returnFocus) { returnFocus_ = std::move(returnFocus); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Open(TExplanationKind kind);
  void OpenChart();
  void FollowSelection();

  const okb::TConsultationSession& session_;
  std::function<const THypotheses*()> selectedOutcome_;
  std::function<void()> returnFocus_;
  const QWidget* mainWindow_ = nullptr;
  QPointer<QListView> resultList_;
  TExplanationWindow* windows_[3] = {};
  TProbabilityChartWindow* chart_ = nullptr;
};
