#include "EditorAssist.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTextBlock>
#include <vector>

#include "EditorMain.h"
#include "EditorSettings.h"
#include "ElidedLabel.h"
#include "KnowledgeBaseCheck.h"
#include "KnowledgeBaseDocument.h"
#include "KnowledgeBaseEdit.h"
#include "LiveCheck.h"
#include "LocationDock.h"
#include "QtText.h"
#include "TextStructure.h"

namespace {

// The check's messages may hold line breaks, which the status bar label and the list rows have no
// room for; the tool tip keeps the text as it was.
QString OneLine(QString text) { return text.replace(QLatin1Char('\n'), QLatin1Char(' ')); }

}  // namespace

TEditorAssist::TEditorAssist(TFormEditor* window, TKnowledgeBaseEdit* edit, const QString& settingsFolder)
    : QObject(window),
      window_(window),
      edit_(edit),
      settingsFolder_(settingsFolder),
      liveCheck_(new okb::TLiveCheck(edit->document(), this)) {
  const okb::TEditorSettings settings = okb::TEditorSettings::Load(settingsFolder_);

  LabelCheck = new TElidedLabel(window);
  LabelCheck->setObjectName(QStringLiteral("LabelCheck"));
  LabelCheck->setToolTip(QStringLiteral("Итог проверки текста во время набора"));
  window->statusBar()->addPermanentWidget(LabelCheck, 1);

  DockWarnings = new TLocationDock(QStringLiteral("Замечания"), QStringLiteral("DockWarnings"), window);
  window->addDockWidget(Qt::BottomDockWidgetArea, DockWarnings);
  DockWarnings->setVisible(settings.warningsShown);
  DockEvidenceUses =
      new TLocationDock(QStringLiteral("Исходы со свидетельством"), QStringLiteral("DockEvidenceUses"), window);
  window->addDockWidget(Qt::BottomDockWidgetArea, DockEvidenceUses);
  window->tabifyDockWidget(DockWarnings, DockEvidenceUses);
  DockEvidenceUses->hide();
  for (TLocationDock* dock : {DockWarnings, DockEvidenceUses}) {
    connect(dock, &TLocationDock::PlaceRequested, window, &TFormEditor::PlaceCaret);
    // The window lays its docks out after the change.
    connect(dock, &QDockWidget::visibilityChanged, this, [this] { QTimer::singleShot(0, this, &TEditorAssist::UpdateDockTabs); });
  }

  ActionColouring = new QAction(QStringLiteral("Подсветка"), window);
  ActionColouring->setObjectName(QStringLiteral("ActionColouring"));
  ActionColouring->setCheckable(true);
  ActionColouring->setChecked(settings.colouring);
  ActionColouring->setStatusTip(QStringLiteral("Выделять цветом разделы базы знаний и поля правил"));
  edit_->SetColouring(settings.colouring);
  connect(ActionColouring, &QAction::toggled, this, [this](bool on) {
    edit_->SetColouring(on);
    SaveSettings();
  });
  ActionCheckBeforeSaving = new QAction(QStringLiteral("&Проверять перед сохранением"), window);
  ActionCheckBeforeSaving->setObjectName(QStringLiteral("ActionCheckBeforeSaving"));
  ActionCheckBeforeSaving->setCheckable(true);
  ActionCheckBeforeSaving->setChecked(settings.checkBeforeSaving);
  ActionCheckBeforeSaving->setStatusTip(QStringLiteral("Спрашивать, прежде чем сохранить базу знаний с ошибкой"));
  connect(ActionCheckBeforeSaving, &QAction::toggled, this, &TEditorAssist::SaveSettings);
  if (QMenu* file = window->findChild<QMenu*>(QStringLiteral("File1"))) {
    file->insertAction(window->findChild<QAction*>(QStringLiteral("ActionClose")), ActionCheckBeforeSaving);
    file->insertSeparator(window->findChild<QAction*>(QStringLiteral("ActionClose")));
  }
  QAction* warnings = DockWarnings->toggleViewAction();
  warnings->setText(QStringLiteral("Замечания"));
  warnings->setObjectName(QStringLiteral("ActionWarnings"));
  warnings->setStatusTip(QStringLiteral("Показать список ошибок и замечаний к тексту"));
  // Toggled, not triggered: the list's own close button hides it too.
  connect(warnings, &QAction::toggled, this, &TEditorAssist::SaveSettings);
  ActionGoToEvidence = new QAction(QStringLiteral("К &свидетельству"), window);
  ActionGoToEvidence->setObjectName(QStringLiteral("ActionGoToEvidence"));
  ActionGoToEvidence->setShortcut(Qt::Key_F12);
  ActionGoToEvidence->setStatusTip(QStringLiteral("Перейти к свидетельству, номер которого стоит у курсора"));
  connect(ActionGoToEvidence, &QAction::triggered, this, &TEditorAssist::ActionGoToEvidenceExecute);
  ActionEvidenceUses = new QAction(QStringLiteral("&Где используется"), window);
  ActionEvidenceUses->setObjectName(QStringLiteral("ActionEvidenceUses"));
  ActionEvidenceUses->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F12));
  ActionEvidenceUses->setStatusTip(QStringLiteral("Показать исходы, правила которых ссылаются на свидетельство у курсора"));
  connect(ActionEvidenceUses, &QAction::triggered, this, &TEditorAssist::ActionEvidenceUsesExecute);
  window->addAction(ActionGoToEvidence);
  window->addAction(ActionEvidenceUses);

  // The menus keep the commands they always had. The two view switches sit
  // in the status bar beside the check's result; the lookup commands act on
  // a place in the text, so they join the text's context menu. All answer
  // to their keys anywhere in the window.
  for (QAction* action : {ActionColouring, warnings}) {
    auto* button = new QToolButton(window->statusBar());
    button->setObjectName(action->objectName() + QStringLiteral("Button"));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setToolTip(action->statusTip());
    window->statusBar()->addPermanentWidget(button);
  }
  for (QAction* action : {ActionGoToEvidence, ActionEvidenceUses}) {
    action->setToolTip(QStringLiteral("%1 (%2)").arg(action->statusTip(), action->shortcut().toString(QKeySequence::NativeText)));
  }

  // In the smallest window the lists give way before the text does.
  const QFontMetrics lines(edit_->font());
  edit_->setMinimumHeight(5 * lines.lineSpacing() + edit_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                          2 * edit_->frameWidth() + 8);

  // Tab walks the window from top to bottom: the passwords, the text, the
  // lists under it, the switches.
  QWidget* chain[] = {window->MaskEditEdit, window->MaskEditOpen, window->RichEditKNBText, DockWarnings->List(),
                      DockEvidenceUses->List(), window->findChild<QToolButton*>(QStringLiteral("ActionColouringButton")),
                      window->findChild<QToolButton*>(QStringLiteral("ActionWarningsButton"))};
  for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);

  connect(liveCheck_, &okb::TLiveCheck::Finished, this, &TEditorAssist::ShowResult);
  // A large text takes a while: the last result is shown greyed meanwhile,
  // not as if it held for the text as it now stands.
  connect(liveCheck_, &okb::TLiveCheck::Pending, LabelCheck, [this] { LabelCheck->setEnabled(false); });
  QTimer::singleShot(0, this, &TEditorAssist::UpdateDockTabs);
}

void TEditorAssist::UpdateDockTabs() {
  // The window keeps the tab bar of the two lists when only one of them
  // shows: there is nothing to choose then, and Tab must not stop on it.
  for (QTabBar* tabs : window_->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
    tabs->setFocusPolicy(tabs->count() > 1 ? Qt::TabFocus : Qt::NoFocus);
  }
}

TEditorAssist::~TEditorAssist() = default;

void TEditorAssist::ShowContextMenu(QMenu* editMenu, const QPoint& at) {
  // A right click outside the selection puts the caret where it was made,
  // so that the lookup commands act on what was clicked.
  const QTextCursor clicked = edit_->cursorForPosition(at);
  // A copy of the caret as it was before the click; setTextCursor below does not change it, which
  // is why the later lines ask edit_ for the cursor again. Both ends count as inside: with 10 to
  // 20 selected, a click at 20 keeps the selection and one at 21 drops it.
  const QTextCursor caret = edit_->textCursor();
  if (!caret.hasSelection() || clicked.position() < caret.selectionStart() ||
      clicked.position() > caret.selectionEnd()) {
    edit_->setTextCursor(clicked);
  }
  // A new menu is built for each click. It borrows the actions without owning them, so deleting it
  // leaves the window's commands alive.
  auto* menu = new QMenu(edit_);
  menu->setObjectName(QStringLiteral("PopupMenuText"));
  menu->addActions(editMenu->actions());
  menu->addSeparator();
  menu->addAction(ActionGoToEvidence);
  menu->addAction(ActionEvidenceUses);
  const okb::TTextStructure& structure = edit_->Structure();
  const bool onRule = edit_->EvidenceAtCaret() >= 0;
  ActionGoToEvidence->setEnabled(onRule);
  // The uses can be listed from a rule field or from the evidence's own line, while the jump above
  // makes sense only from a rule. Zero is a valid evidence number; a negative one means none.
  ActionEvidenceUses->setEnabled(onRule || structure.EvidenceNumber(edit_->textCursor().block()) >= 0);
  // Disabled only while the menu shows: their keys keep working.
  connect(menu, &QMenu::aboutToHide, this, [this, menu] {
    ActionGoToEvidence->setEnabled(true);
    ActionEvidenceUses->setEnabled(true);
    menu->deleteLater();
  });
  // popup returns at once, so the clean-up hangs on aboutToHide instead of following this call.
  menu->popup(edit_->viewport()->mapToGlobal(at));
}

void TEditorAssist::SaveSettings() {
  okb::TEditorSettings settings;
  settings.colouring = ActionColouring->isChecked();
  settings.warningsShown = DockWarnings->toggleViewAction()->isChecked();
  settings.checkBeforeSaving = ActionCheckBeforeSaving->isChecked();
  // A settings file that cannot be written costs only the next start's view.
  settings.Save(settingsFolder_);
}

void TEditorAssist::ShowResult(const okb::TLiveCheckResult& result) {
  LabelCheck->setEnabled(true);
  // The uses list points at lines: after an edit it is made anew, so that a
  // row never leads to a line that moved.
  if (usesEvidence_ >= 0) ListEvidenceUses(usesEvidence_, false);
  std::vector<TLocationRow> rows;
  if (edit_->document()->isEmpty()) {
    edit_->SetFault(0, 0, QString());
    LabelCheck->clear();
    DockWarnings->SetRows({});
    return;
  }
  if (!result.representable) {
    const QString text =
        QString::fromStdString(okb::UnrepresentableCharacterText(result.bad.line, result.bad.column));
    edit_->SetFault(result.bad.line, result.bad.column, text);
    LabelCheck->setText(OneLine(text));
    LabelCheck->setToolTip(text);
    rows.push_back({result.bad.line, result.bad.column, OneLine(text), TLocationRow::TMark::Fault});
    DockWarnings->SetRows(std::move(rows));
    return;
  }
  const okb::TLintReport& report = result.report;
  okb::TCheckResult check;
  check.ran = true;
  check.code = report.code;
  check.line = report.line;
  check.column = report.column;
  check.evidences = report.evidences;
  check.outcomes = report.outcomes;
  check.reason = result.descriptionFault;
  check.fault = report.fault;
  const okb::TCheckReport message = okb::CheckReport(check);
  if (message.fault) {
    const bool placed = message.caretToFault;
    const QString text = QString::fromStdString(message.text);
    edit_->SetFault(placed ? report.line : 0, report.column, placed ? text : QString());
    // While a new text is typed its description is not closed yet: the
    // status says what is missing rather than that the check failed.
    // The one-line status keeps the fault's place in view; its reason is in
    // the tooltip, the warnings list and the mark in the text.
    okb::TCheckResult brief = check;
    brief.fault = okb::TLoadFault();
    LabelCheck->setText(check.reason.empty() ? OneLine(QString::fromStdString(okb::CheckReport(brief).text))
                                             : QStringLiteral("Ошибка: ") + QString::fromStdString(check.reason));
    LabelCheck->setToolTip(text);
    if (placed) rows.push_back({report.line, report.column, OneLine(text), TLocationRow::TMark::Fault});
    DockWarnings->SetRows(std::move(rows));
    return;
  }
  edit_->SetFault(0, 0, QString());
  const std::size_t count = result.warnings->size();
  LabelCheck->setText(QStringLiteral("Ошибок нет, замечаний: %1").arg(count));
  LabelCheck->setToolTip(QStringLiteral("Ошибок нет\nВсего свидетельств: %1\nВозможных исходов: %2\nЗамечаний: %3")
                             .arg(report.evidences)
                             .arg(report.outcomes)
                             .arg(count));
  DockWarnings->SetRows({}, result.warnings);
}

bool TEditorAssist::ActionGoToEvidenceExecute() {
  const std::int32_t evidence = edit_->EvidenceAtCaret();
  // The order matters: the jump is tried only with a number that was found, and its own success
  // becomes the result.
  return evidence >= 0 && edit_->GoToEvidence(evidence);
}

bool TEditorAssist::ActionEvidenceUsesExecute() {
  const okb::TTextStructure& structure = edit_->Structure();
  std::int32_t evidence = structure.EvidenceNumber(edit_->textCursor().block());
  if (evidence < 0) evidence = edit_->EvidenceAtCaret();
  if (evidence < 0) return false;
  ListEvidenceUses(evidence, true);
  return true;
}

void TEditorAssist::TextReplaced() {
  usesEvidence_ = -1;
  DockEvidenceUses->SetRows({});
  DockEvidenceUses->setWindowTitle(QStringLiteral("Исходы со свидетельством"));
  DockEvidenceUses->setToolTip(QString());
  DockEvidenceUses->hide();
}

void TEditorAssist::ListEvidenceUses(std::int32_t evidence, bool show) {
  const okb::TTextStructure& structure = edit_->Structure();
  usesEvidence_ = evidence;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<TLocationRow> rows;
  const std::int32_t count = structure.EvidenceCount();
  for (QTextBlock block = structure.EvidenceBlock(count - 1).next(); block.isValid(); block = block.next()) {
    if (structure.Role(block) != okb::TLineRole::Outcome) continue;
    const QString line = block.text();
    const std::vector<okb::TFieldSpan> fields = okb::OutcomeFields(line);
    QString name;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const okb::TFieldSpan& f = fields[i];
      if (f.kind == okb::TFieldKind::Name) name = line.mid(f.start, f.length);
      if (f.kind != okb::TFieldKind::EvidenceNumber ||
          okb::EvidenceNumberOf(line.mid(f.start, f.length), count) != evidence) {
        continue;
      }
      QString rule;
      if (i + 2 < fields.size()) {
        rule = QStringLiteral(": P(E|H) = %1, P(E|не H) = %2")
                   .arg(line.mid(fields[i + 1].start, fields[i + 1].length).trimmed(),
                        line.mid(fields[i + 2].start, fields[i + 2].length).trimmed());
      }
      rows.push_back({block.blockNumber() + 1, f.start + 1, QStringLiteral("«%1»%2").arg(name, rule)});
    }
  }
  QApplication::restoreOverrideCursor();
  const QTextBlock target = structure.EvidenceBlock(evidence);
  DockEvidenceUses->setWindowTitle(QStringLiteral("Исходы со свидетельством %1 (%2)").arg(evidence).arg(rows.size()));
  DockEvidenceUses->SetRows(std::move(rows));
  DockEvidenceUses->setToolTip(target.isValid() ? target.text() : QString());
  if (show) {
    DockEvidenceUses->show();
    DockEvidenceUses->raise();
  }
}
