/*
 * Shows a consultation's reasoning in three table windows (why a question is asked, how an outcome
 * got its probability, what may still change it) and in a chart of probabilities by step.
 * TExplanationCommands drives them: its actions open the windows, clicks and keys in the result
 * list choose the outcome explained, and SessionChanged redraws what a change touches. Data runs
 * one way, from the session through the okb table and history functions into the widgets. The
 * windows keep plain THypotheses pointers into the loaded base, so after a new base these must be
 * replaced or dropped before anything is drawn. Hidden windows may be out of date; opening one
 * refreshes it.
 */
#include "ExplanationWindows.h"

#include "HelpViewer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "AtomicFile.h"
#include "CFormat.h"
#include "ConsultationSession.h"
#include "Explanation.h"
#include "ProbabilityChart.h"
#include "QtText.h"
#include "UserDialogs.h"

// The images live in a static library: their resource must be registered by
// hand (outside any namespace, as the macro requires).
static void RegisterExplainIcons() { Q_INIT_RESOURCE(explain); }

namespace {

// Engine names and explanation tables hold Windows-1251 bytes, while the literals here are already
// QStrings: only the former pass through this.
QString Text(const std::string& cp1251) { return okb::FromCp1251(cp1251); }

QIcon ExplainIcon(const char* name) {
  // The comma expression runs the registration once, on the first call, before the path below is
  // looked up. Without it a resource in a static library may not be found, and the icon would be
  // blank.
  static const bool registered = (RegisterExplainIcons(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

QString Caption(TExplanationKind kind) {
  switch (kind) {
    case TExplanationKind::Why: return QStringLiteral("Почему этот вопрос?");
    case TExplanationKind::How: return QStringLiteral("Как получен результат?");
    case TExplanationKind::WhatIf: return QStringLiteral("Что может изменить результат?");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so that a compiler
  // can warn when a kind is added and not handled.
  return {};
}

const char* ObjectName(TExplanationKind kind) {
  switch (kind) {
    case TExplanationKind::Why: return "FormExplainQuestion";
    case TExplanationKind::How: return "FormExplainResult";
    case TExplanationKind::WhatIf: return "FormExplainChange";
  }
  return "";
}

// A table cell that was never given an item has a null one, as when a row holds fewer cells than
// there are columns; it reads as an empty text, which keeps the tabs of a copied line in step.
QString Cell(const QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item != nullptr ? item->text() : QString();
}

// Makes a command in its disabled state: SessionChanged enables it once a base is loaded. The
// owner deletes it.
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut, const QIcon& icon) {
  auto* action = new QAction(icon, caption, owner);
  action->setObjectName(QLatin1String(name));
  action->setIconText(caption);
  action->setToolTip(hint);
  action->setStatusTip(hint);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // The same action is added to the main window and, for most commands, to the explanation
  // windows. With this context its key works in whichever of these windows is active.
  action->setShortcutContext(Qt::WindowShortcut);
  action->setEnabled(false);
  return action;
}

// Raises a window that exists, shown again where it was. Shown for the
// first time, the k-th of the windows is placed a step down and right of the
// one before, from the main window's corner, so that none hides another
// whole; within the screen.
void Present(QWidget* window, const QWidget* main, int k) {
  // A property that was never set reads as false, so this branch runs once per window; later calls
  // leave the window where the user moved it. Without a main window nothing is marked, and placing
  // waits for a later call.
  if (!window->property("placed").toBool() && main != nullptr) {
    window->setProperty("placed", true);
    // A step clears the title bar of the window before. With a title bar of 30 pixels it is 38, so
    // the window with k = 2 stands 38 + 2 * 38 = 114 pixels right of and below the main window's
    // corner.
    const int step = std::max(24, window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    QPoint at = main->frameGeometry().topLeft() + QPoint(step + k * step, step + k * step);
    if (const QScreen* screen = main->screen()) {
      const QRect area = screen->availableGeometry();
      // The inner max keeps the upper bound from falling below the lower one, which std::clamp
      // does not allow. A window 1400 wide on an area from 0 to 1279 would give an upper bound of
      // -121; it becomes 0, and the window starts at the left edge.
      at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - window->width())));
      at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - window->height())));
    }
    window->move(at);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

// ---- TExplanationWindow ----

TExplanationWindow::TExplanationWindow(TExplanationKind kind, const okb::TConsultationSession& session,
                                       QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind), session_(session) {
  // Qt::Window makes this a window of its own although it has a parent, which still deletes it.
  // The constructor leaves the table empty: contents come with the first Refresh or SetOutcome.
  setObjectName(QLatin1String(ObjectName(kind)));
  setWindowTitle(Caption(kind));
  auto* column = new QVBoxLayout(this);
  intro_ = new QLabel(this);
  intro_->setObjectName(QStringLiteral("LabelIntro"));
  intro_->setWordWrap(true);
  // The lines may quote texts of the base: as plain text, characters such as < and & show as
  // written and are not taken for markup.
  intro_->setTextFormat(Qt::PlainText);
  intro_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(intro_);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("TableExplanation"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setWordWrap(false);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  table_->setTextElideMode(Qt::ElideNone);
  // The last column is fitted by hand: a stretched last section forgets its
  // stretch when the rows are replaced, and shrinks below its texts.
  table_->horizontalHeader()->setStretchLastSection(false);
  // Resizes are watched on the viewport and not on the window, because the viewport also changes
  // its width when the vertical scroll bar comes or goes.
  table_->viewport()->installEventFilter(this);
  table_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // However small the window is made, the headings and three rows show.
  const int headings = std::max(table_->horizontalHeader()->sizeHint().height(), fontMetrics().height() + 6);
  // With a font 16 high, rows are 22; with headings of 22, a scroll bar of 15 and a frame of 1 the
  // least height is 22 + 66 + 15 + 2 = 105.
  table_->setMinimumHeight(headings + 3 * table_->verticalHeader()->defaultSectionSize() +
                           table_->horizontalScrollBar()->sizeHint().height() + 2 * table_->frameWidth());
  column->addWidget(table_, 1);
  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("LabelFooter"));
  footer_->setWordWrap(true);
  footer_->setTextFormat(Qt::PlainText);
  footer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(footer_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* copy = new QPushButton(QStringLiteral("&Копировать таблицу"), this);
  copy->setObjectName(QStringLiteral("ButtonCopy"));
  auto* close = new QPushButton(QStringLiteral("&Закрыть"), this);
  close->setObjectName(QStringLiteral("ButtonClose"));
  buttons->addWidget(copy);
  buttons->addWidget(close);
  column->addLayout(buttons);
  connect(copy, &QPushButton::clicked, this, [this]() { QApplication::clipboard()->setText(TableText()); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* copySelection = new QAction(QStringLiteral("Копировать"), table_);
  copySelection->setShortcut(QKeySequence::Copy);
  // Ctrl+C belongs to the table only while the table has the focus, so that text selected in the
  // intro or footer label can be copied with the same key.
  copySelection->setShortcutContext(Qt::WidgetShortcut);
  connect(copySelection, &QAction::triggered, this,
          [this]() { QApplication::clipboard()->setText(SelectionText()); });
  table_->addAction(copySelection);
  auto* copyAll = new QAction(QStringLiteral("Копировать всю таблицу"), table_);
  connect(copyAll, &QAction::triggered, this, [this]() { QApplication::clipboard()->setText(TableText()); });
  table_->addAction(copyAll);
  // Closing only hides the window, as WA_DeleteOnClose is not set: its contents and place remain,
  // and Present can show it again.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

  resize(kind == TExplanationKind::Why ? 720 : 900, 420);
}

// Redraws at once, even when hidden. Null is allowed and gives the request to choose an outcome.
// The pointer is kept, so it must be replaced before its base goes away.
void TExplanationWindow::SetOutcome(const THypotheses* outcome) {
  outcome_ = outcome;
  Refresh();
}

// Builds the table afresh from the session on each call; nothing is updated in place. The Why
// table needs no outcome. For the other kinds the test for null and for a loaded base must come
// before outcome_ is dereferenced.
void TExplanationWindow::Refresh() {
  okb::TExplanationTable table;
  if (kind_ == TExplanationKind::Why) {
    table = okb::WhyTable(session_);
  } else if (outcome_ == nullptr || !session_.KnowledgeBaseLoaded()) {
    // Encoded as Windows-1251 because Show decodes every line it gets. This table has an intro and
    // no columns, so Show hides the grid.
    table.intro.push_back(okb::Cp1251Literal("Выберите исход в списке результатов."));
  } else if (kind_ == TExplanationKind::How) {
    table = okb::LedgerTable(session_, *outcome_);
  } else {
    table = okb::WhatIfTable(session_, *outcome_);
  }
  Show(table);
}

// Replaces the whole contents. The decoded intro and footer lines are kept in members, since
// TableText needs them again for the clipboard.
void TExplanationWindow::Show(const okb::TExplanationTable& table) {
  introLines_.clear();
  footerLines_.clear();
  for (const std::string& line : table.intro) introLines_ << Text(line);
  for (const std::string& line : table.footer) footerLines_ << Text(line);
  intro_->setText(introLines_.join(QLatin1Char('\n')));
  footer_->setText(footerLines_.join(QLatin1Char('\n')));
  footer_->setVisible(!footerLines_.isEmpty());

  // Deletes the old items together with the heading items; the labels are therefore set again
  // after the new column count.
  table_->clear();
  table_->setColumnCount(static_cast<int>(table.columns.size()));
  table_->setRowCount(static_cast<int>(table.cells.size()));
  QStringList headers;
  for (const std::string& column : table.columns) headers << Text(column);
  table_->setHorizontalHeaderLabels(headers);
  // -1 for a table without columns; the width code below tests for that.
  const int last = static_cast<int>(table.columns.size()) - 1;
  // The text columns are the rightmost ones. With 5 columns of which 2 are texts this is 3:
  // columns 0 to 2 are aligned right as numbers, 3 and 4 left.
  const int firstText = static_cast<int>(table.columns.size()) - static_cast<int>(table.textColumns);
  for (int r = 0; r < static_cast<int>(table.cells.size()); ++r) {
    const auto& row = table.cells[static_cast<std::size_t>(r)];
    for (int c = 0; c < static_cast<int>(row.size()); ++c) {
      auto* item = new QTableWidgetItem(Text(row[static_cast<std::size_t>(c)]));
      // Numbers right-aligned; the texts of the last column as they read.
      item->setTextAlignment(c >= firstText ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      if (c == last) item->setToolTip(item->text());
      table_->setItem(r, c, item);
    }
  }
  // Visibility is settled, here and for the footer above, before the smallest size is computed: a
  // layout leaves hidden widgets out of its minimum.
  table_->setVisible(!table.columns.empty());
  KeepTextsApartAtTheSmallestSize();
  // Every column as wide as its contents, nothing cut: the last one fills
  // the window when shorter, and scrolls when longer.
  table_->resizeColumnsToContents();
  // Taken before FitLastColumn widens the section. Read later, the width would include the
  // stretch, and the column could not become narrower again with the window.
  lastColumnContentWidth_ = last >= 0 ? table_->horizontalHeader()->sectionSize(last) : 0;
  FitLastColumn();
}

void TExplanationWindow::KeepTextsApartAtTheSmallestSize() {
  // The wrapped intro and footer take more lines the narrower the window:
  // the smallest height is what they and the table's three rows need at the
  // smallest width, so that no text is ever drawn over the table.
  layout()->invalidate();
  // The buttons or the table may need more than kMinimumWidth, so the layout's own minimum counts
  // as well. Wrapped text needs the most lines at the narrowest width, so a height that suffices
  // there suffices for wider windows too.
  const int width = std::max(kMinimumWidth, layout()->minimumSize().width());
  setMinimumSize(width, layout()->totalMinimumHeightForWidth(width));
}

// Gives the last column what the others leave, but never less than its contents. With a viewport
// of 700 and the others at 450, contents of 180 are widened to 250; contents of 400 stay at 400,
// and the table scrolls sideways.
void TExplanationWindow::FitLastColumn() {
  QHeaderView* header = table_->horizontalHeader();
  const int last = header->count() - 1;
  if (last < 0) return;
  int others = 0;
  for (int c = 0; c < last; ++c) others += header->sectionSize(c);
  header->resizeSection(last, std::max(lastColumnContentWidth_, table_->viewport()->width() - others));
}

// Acts on the resize and still passes the event on, so that the table handles it as usual.
bool TExplanationWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == table_->viewport()) FitLastColumn();
  return QWidget::eventFilter(watched, event);
}

// The clipboard form of the window: title, intro, headings, rows and footer, with tabs between
// cells and one line feed at the end. When only an intro is shown the column count is 0, and the
// table part is left out.
QString TExplanationWindow::TableText() const {
  QStringList lines = {windowTitle()};
  lines << introLines_;
  if (table_->columnCount() > 0) {
    QStringList headers;
    // The heading items are not null here: Show sets a label for each column whenever it changes
    // their number.
    for (int c = 0; c < table_->columnCount(); ++c) headers << table_->horizontalHeaderItem(c)->text();
    lines << headers.join(QLatin1Char('\t'));
    for (int r = 0; r < table_->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < table_->columnCount(); ++c) cells << Cell(table_, r, c);
      lines << cells.join(QLatin1Char('\t'));
    }
  }
  lines << footerLines_;
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Copies the selected cells without headings, or the whole table when nothing is selected. Each
// range is a rectangle written in turn: rows 1 to 2 of columns 0 to 1 give two lines of two cells.
// Separate ranges follow one another as further lines and are not merged by row.
QString TExplanationWindow::SelectionText() const {
  const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
  if (ranges.isEmpty()) return TableText();
  QStringList lines;
  for (const QTableWidgetSelectionRange& range : ranges) {
    for (int r = range.topRow(); r <= range.bottomRow(); ++r) {
      QStringList cells;
      for (int c = range.leftColumn(); c <= range.rightColumn(); ++c) cells << Cell(table_, r, c);
      lines << cells.join(QLatin1Char('\t'));
    }
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---- TProbabilityChartWindow ----

TProbabilityChartWindow::TProbabilityChartWindow(const okb::TConsultationSession& session, TUserDialogs& dialogs,
                                                 QWidget* parent)
    : QWidget(parent, Qt::Window), session_(session), dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormProbabilityChart"));
  setWindowTitle(QStringLiteral("График вероятностей"));
  auto* column = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBarChart"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* png = bar->addAction(QStringLiteral("Сохранить в &PNG..."));
  png->setObjectName(QStringLiteral("ActionChartSavePng"));
  QAction* svg = bar->addAction(QStringLiteral("Сохранить в &SVG..."));
  svg->setObjectName(QStringLiteral("ActionChartSaveSvg"));
  bar->addSeparator();
  QAction* top = bar->addAction(QStringLiteral("&Только главные исходы"));
  top->setObjectName(QStringLiteral("ActionChartTopOnly"));
  // A tool bar's buttons take neither mnemonics nor the focus: the commands
  // get keys of their own, and Tab reaches the buttons.
  const struct {
    QAction* action;
    QKeySequence keys;
    QString hint;
  } keyed[] = {{png, QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("Сохранить график в файле PNG")},
               {svg, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), QStringLiteral("Сохранить график в файле SVG")},
               {top, QKeySequence(Qt::CTRL | Qt::Key_T),
                QStringLiteral("Показывать только восемь исходов с наибольшей вероятностью")}};
  for (const auto& k : keyed) {
    k.action->setShortcut(k.keys);
    k.action->setShortcutContext(Qt::WindowShortcut);
    // The key is shown in the platform's spelling, for instance "(Ctrl+S)" after the hint, since
    // the button itself shows no shortcut.
    k.action->setToolTip(QStringLiteral("%1 (%2)").arg(k.hint, k.keys.toString(QKeySequence::NativeText)));
    // The button exists only once the action is in the bar, so this must follow the addAction
    // calls above.
    if (QWidget* button = bar->widgetForAction(k.action)) button->setFocusPolicy(Qt::TabFocus);
  }
  column->addWidget(bar);
  chart_ = new TProbabilityChart(this);
  column->addWidget(chart_, 1);
  // The number eight is spelled out here and in the hint for the top-only command, while Refresh
  // takes it from kDrawnOutcomes: a change of the constant must be carried into both texts.
  auto* hint = new QLabel(
      QStringLiteral("Показаны восемь исходов с наибольшей вероятностью. Другой исход добавляется командой "
                     "«Показать исход на графике» контекстного меню списка результатов."),
      this);
  hint->setObjectName(QStringLiteral("LabelChartHint"));
  hint->setWordWrap(true);
  column->addWidget(hint);
  connect(png, &QAction::triggered, this, [this]() { SaveAs(false); });
  connect(svg, &QAction::triggered, this, [this]() { SaveAs(true); });
  connect(top, &QAction::triggered, this, &TProbabilityChartWindow::ShowTopOutcomesOnly);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  resize(900, 520);
}

// Collects everything the chart draws from the session anew. Without a base only the explanatory
// text is passed, and no outcome pointer is touched.
void TProbabilityChartWindow::Refresh() {
  TChartData data;
  data.emptyText = QStringLiteral("Загрузите базу знаний: график покажет вероятности исходов по шагам консультации.");
  if (session_.KnowledgeBaseLoaded()) {
    const TOstrel& engine = session_.Engine();
    std::vector<const THypotheses*> outcomes = okb::TopOutcomes(engine, kDrawnOutcomes);
    for (const THypotheses* h : added_) {
      // The leading outcomes come first, then the added ones in the order they were added. An
      // added outcome that is also a leading one is drawn once.
      if (std::find(outcomes.begin(), outcomes.end(), h) == outcomes.end()) outcomes.push_back(h);
    }
    const okb::TProbabilityHistory history = okb::ProbabilityHistory(engine, session_.Preferences(), outcomes);
    for (const okb::TProbabilitySeries& s : history.series) data.series.push_back({Text(s.outcome->Name), s.values});
    for (const std::string& t : history.stepTexts) data.stepTexts << Text(t);
    for (const std::string& a : history.stepAnswers) data.stepAnswers << Text(a);
    const TPreferences& p = session_.Preferences();
    data.thresholds = p.resultsDifference;
    data.resultsTrue = p.resultsTrue;
    data.resultsFalse = p.resultsFalse;
    data.percent = !p.resultsAsProbabilities;
  }
  chart_->SetData(std::move(data));
}

// An outcome is remembered even when it is among the leading ones now, so it stays on the chart if
// later answers push it out of them. Null or an outcome already added changes nothing but still
// redraws.
void TProbabilityChartWindow::AddOutcome(const THypotheses* outcome) {
  if (outcome != nullptr && std::find(added_.begin(), added_.end(), outcome) == added_.end()) {
    added_.push_back(outcome);
  }
  Refresh();
}

void TProbabilityChartWindow::ShowTopOutcomesOnly() {
  added_.clear();
  Refresh();
}

// Does not redraw. It must run before the next Refresh after a new base, as Refresh passes these
// pointers on to be read.
void TProbabilityChartWindow::ForgetOutcomes() { added_.clear(); }

void TProbabilityChartWindow::SaveAs(bool svg) {
  TFileRequest request;
  request.caption = svg ? QStringLiteral("Сохранить график в SVG") : QStringLiteral("Сохранить график в PNG");
  request.filter = svg ? QStringLiteral("Рисунки SVG (*.svg);;Все файлы (*)")
                       : QStringLiteral("Рисунки PNG (*.png);;Все файлы (*)");
  request.defaultSuffix = svg ? QStringLiteral("svg") : QStringLiteral("png");
  request.selectedFile = svg ? QStringLiteral("График.svg") : QStringLiteral("График.png");
  const QString fileName = dialogs_.SaveFileName(this, request);
  // An empty name means that the dialog was cancelled: nothing is written and no message appears.
  if (!fileName.isEmpty()) SavePicture(fileName, svg);
}

// Draws the picture in memory and then writes the file in one call; a drawing that yields no bytes
// never touches the file. Returns true when the file is written, otherwise after showing the
// reason.
bool TProbabilityChartWindow::SavePicture(const QString& fileName, bool svg) {
  // The picture has the size on screen, but at least the chart's minimum in each direction: 300 by
  // 400 with a minimum of 360 by 240 gives 360 by 400.
  const QSize size = chart_->size().expandedTo(chart_->minimumSizeHint());
  QByteArray bytes;
  if (svg) {
    bytes = chart_->Svg(size, windowTitle());
  } else {
    // The buffer writes into bytes and is closed at the end of this block, before bytes is read
    // below.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    chart_->Image(size).save(&buffer, "PNG");
  }
  int errorNumber = 0;
  // Zero means success. When the drawing is empty the write is skipped, and the message is built
  // with error number 0.
  if (!bytes.isEmpty() && okb::WriteFileAtomically(QFile::encodeName(fileName).toStdString(), bytes.constData(),
                                                   static_cast<std::size_t>(bytes.size()), &errorNumber) == 0) {
    return true;
  }
  dialogs_.Message(this,
                   QStringLiteral("Не удалось сохранить график в файле\n%1\n%2")
                       .arg(fileName, QString::fromUtf8(okb::FileErrorReasonUtf8(errorNumber))),
                   QStringLiteral("Ошибка!"), QMessageBox::Critical);
  return false;
}

// ---- TExplanationCommands ----

TExplanationCommands::TExplanationCommands(const okb::TConsultationSession& session, TUserDialogs& dialogs,
                                           QWidget* window, std::function<const THypotheses*()> selectedOutcome)
    : QObject(window), session_(session), selectedOutcome_(std::move(selectedOutcome)), mainWindow_(window) {
  ActionExplainQuestion =
      MakeAction(window, "ActionExplainQuestion", QStringLiteral("&Почему этот вопрос?"),
                 QStringLiteral("Почему задано это свидетельство: что изменит каждый ответ"), Qt::Key_F9,
                 ExplainIcon("explain-why"));
  ActionExplainResult =
      MakeAction(window, "ActionExplainResult", QStringLiteral("&Как получен результат?"),
                 QStringLiteral("Как получена вероятность выбранного исхода: шаг за шагом от априорной"),
                 Qt::Key_F10, ExplainIcon("explain-how"));
  ActionExplainChange =
      MakeAction(window, "ActionExplainChange", QStringLiteral("&Что может изменить результат?"),
                 QStringLiteral("Какие ещё не заданные свидетельства могут изменить выбранный исход"), Qt::Key_F11,
                 ExplainIcon("explain-whatif"));
  ActionProbabilityChart =
      MakeAction(window, "ActionProbabilityChart", QStringLiteral("&График вероятностей"),
                 QStringLiteral("Вероятности исходов по шагам консультации"), Qt::Key_F12, ExplainIcon("chart"));
  ActionChartAddOutcome =
      MakeAction(window, "ActionChartAddOutcome", QStringLiteral("Показать исход на &графике"),
                 QStringLiteral("Добавить выбранный исход на график вероятностей"), QKeySequence(), QIcon());

  // The kind's value serves as the index: Window() looks windows up by it, Open uses it as the
  // place in the cascade, and kShows in SessionChanged lists its masks in the same order, Why,
  // How, WhatIf. A new or moved kind must be changed in all of these.
  for (int k = 0; k < 3; ++k) {
    windows_[k] = new TExplanationWindow(static_cast<TExplanationKind>(k), session_, window);
  }
  chart_ = new TProbabilityChartWindow(session_, dialogs, window);
  // F9 to F12 open one window from another too, not only from the main window.
  for (QWidget* explanation : {static_cast<QWidget*>(windows_[0]), static_cast<QWidget*>(windows_[1]),
                               static_cast<QWidget*>(windows_[2]), static_cast<QWidget*>(chart_)}) {
    explanation->addActions(
        {ActionExplainQuestion, ActionExplainResult, ActionExplainChange, ActionProbabilityChart});
    // F1 opens the help at the explanations, as the main window's F1 would not.
    auto* help = new QAction(explanation);
    help->setObjectName(QStringLiteral("ActionHelp"));
    help->setShortcut(Qt::Key_F1);
    help->setShortcutContext(Qt::WindowShortcut);
    explanation->addAction(help);
    connect(help, &QAction::triggered, explanation,
            [explanation, &dialogs]() { okb::ShowHelpAt(explanation, dialogs, QStringLiteral("explain")); });
    // Watches for the Close event, on which eventFilter returns the focus.
    explanation->installEventFilter(this);
  }

  connect(ActionExplainQuestion, &QAction::triggered, this, [this]() { Open(TExplanationKind::Why); });
  connect(ActionExplainResult, &QAction::triggered, this, [this]() { Open(TExplanationKind::How); });
  connect(ActionExplainChange, &QAction::triggered, this, [this]() { Open(TExplanationKind::WhatIf); });
  connect(ActionProbabilityChart, &QAction::triggered, this, &TExplanationCommands::OpenChart);
  // The chart is opened first, then the outcome selected at this moment is added, which draws it
  // again. Without a selection the chart just opens.
  connect(ActionChartAddOutcome, &QAction::triggered, this, [this]() {
    OpenChart();
    chart_->AddOutcome(selectedOutcome_());
  });
  // Adding the actions to the main window itself makes their keys work there, whether or not a
  // menu or tool bar holds them.
  for (QAction* action : All()) window->addAction(action);
}

std::vector<QAction*> TExplanationCommands::All() const {
  return {ActionExplainQuestion, ActionExplainResult, ActionExplainChange, ActionProbabilityChart,
          ActionChartAddOutcome};
}

// The command that adds an outcome to the chart is left out: it acts on a row of the result list
// and stands in that list's context menu.
void TExplanationCommands::PlaceInMenu(QMenu* menu) {
  menu->addSeparator();
  menu->addAction(ActionExplainQuestion);
  menu->addAction(ActionExplainResult);
  menu->addAction(ActionExplainChange);
  menu->addAction(ActionProbabilityChart);
}

void TExplanationCommands::PlaceInToolBar(QToolBar* toolBar) {
  const struct {
    QAction* action;
    const char* name;
  } buttons[] = {{ActionExplainQuestion, "ToolButtonExplainQuestion"},
                 {ActionExplainResult, "ToolButtonExplainResult"},
                 {ActionExplainChange, "ToolButtonExplainChange"},
                 {ActionProbabilityChart, "ToolButtonProbabilityChart"}};
  for (const auto& button : buttons) {
    toolBar->addAction(button.action);
    if (QWidget* widget = toolBar->widgetForAction(button.action)) widget->setObjectName(QLatin1String(button.name));
  }
  toolBar->addSeparator();
}

void TExplanationCommands::AttachResultList(QListView* list) {
  list->setContextMenuPolicy(Qt::ActionsContextMenu);
  list->addAction(ActionExplainQuestion);
  list->addAction(ActionExplainResult);
  list->addAction(ActionExplainChange);
  list->addAction(ActionChartAddOutcome);
  // A click or Enter on a row chooses the outcome the open windows explain;
  // so does a refresh that brings another outcome into the selected row.
  connect(list, &QListView::clicked, this, &TExplanationCommands::FollowSelection);
  connect(list, &QListView::activated, this, &TExplanationCommands::FollowSelection);
  // And so do the arrow and page keys that move the selection, and a drag
  // that ends on another row.
  list->installEventFilter(this);
  // An item view gets its keys itself but its mouse events through the viewport, hence the two
  // filters.
  list->viewport()->installEventFilter(this);
  resultList_ = list;
}

// Only observes: no event is consumed. Whatever depends on the event's effect is put off by a zero
// timer, because a filter runs before the watched widget has handled the event.
bool TExplanationCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close && returnFocus_ && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow()) {
    // Once the window is gone, not while it still holds the keyboard.
    QTimer::singleShot(0, this, [this]() { returnFocus_(); });
  } else if (event->type() == QEvent::MouseButtonRelease && resultList_ != nullptr && watched == resultList_->viewport()) {
    // By the time this runs the list has handled the release, and the selection is final.
    QTimer::singleShot(0, this, &TExplanationCommands::FollowSelection);
  } else if (event->type() == QEvent::KeyPress) {
    if (auto* list = qobject_cast<QListView*>(watched)) {
      // The list could be deleted before the timer fires; the guarded pointer is then null and the
      // check is skipped.
      const QPointer<QListView> guarded(list);
      // The row before the key takes effect. Down on row 2 leads to row 3 and the windows follow;
      // Down on the last row changes nothing, and no table is rebuilt.
      const int before = list->currentIndex().row();
      QTimer::singleShot(0, this, [this, guarded, before]() {
        if (guarded != nullptr && guarded->currentIndex().row() != before) FollowSelection();
      });
    }
  }
  return QObject::eventFilter(watched, event);
}

TExplanationWindow* TExplanationCommands::Window(TExplanationKind kind) const {
  return windows_[static_cast<int>(kind)];
}

void TExplanationCommands::Open(TExplanationKind kind) {
  TExplanationWindow* window = Window(kind);
  if (kind != TExplanationKind::Why) {
    const THypotheses* outcome = selectedOutcome_();
    // With no row selected the first outcome of the result list is explained; with an empty list
    // the window asks for a choice.
    if (outcome == nullptr && !session_.ResultList().items.empty()) outcome = session_.ResultList().items.front();
    window->SetOutcome(outcome);
  } else {
    window->Refresh();
  }
  // The contents are set before the window appears, so that it does not come up with those of an
  // earlier state.
  Present(window, mainWindow_, static_cast<int>(kind));
}

void TExplanationCommands::OpenChart() {
  // Needed at each opening, since SessionChanged passes over a hidden chart.
  chart_->Refresh();
  // The fourth place in the cascade, after the three table windows at 0 to 2.
  Present(chart_, mainWindow_, 3);
}

void TExplanationCommands::FollowSelection() {
  const THypotheses* outcome = selectedOutcome_();
  // A lost selection leaves the windows on the outcome they explain now.
  if (outcome == nullptr) return;
  for (TExplanationKind kind : {TExplanationKind::How, TExplanationKind::WhatIf}) {
    // Hidden windows are skipped, as Open reads the selection anew.
    if (Window(kind)->isVisible()) Window(kind)->SetOutcome(outcome);
  }
}

// Takes a mask of okb::kChange bits and works in two stages: first the outcome pointers are
// brought up to date, then the visible windows whose contents the bits concern are redrawn. The
// order matters, since a redraw dereferences the pointers.
void TExplanationCommands::SessionChanged(unsigned changes) {
  const bool loaded = session_.KnowledgeBaseLoaded();
  for (QAction* action : All()) action->setEnabled(loaded);
  // "Как" and "Что может" explain the outcome the result list highlights:
  // its selection keeps its row through a new base, a sort or an answer, so
  // the outcome in that row is the one they follow.
  const THypotheses* highlighted = (changes & (okb::kChangeKnowledgeBase | okb::kChangeResults)) != 0
                                       ? selectedOutcome_()
                                       : nullptr;
  // Hidden windows are set too, unlike in FollowSelection: no window may keep a pointer into the
  // previous base. When the new base lists no outcome the pointer becomes null, which SetOutcome
  // accepts.
  if (changes & okb::kChangeKnowledgeBase) {
    // The outcomes of the previous base are gone.
    const auto& items = session_.ResultList().items;
    if (highlighted == nullptr && !items.empty()) highlighted = items.front();
    for (TExplanationKind kind : {TExplanationKind::How, TExplanationKind::WhatIf}) {
      Window(kind)->SetOutcome(highlighted);
    }
    chart_->ForgetOutcomes();
  } else if (highlighted != nullptr) {
    for (TExplanationKind kind : {TExplanationKind::How, TExplanationKind::WhatIf}) {
      // Shown anew below, with the rest of this change.
      Window(kind)->Follow(highlighted);
    }
  }
  // What each window shows: the asked evidence's table changes with the
  // question (an answer clears it, the next asking sets it), the others with
  // the history and the probabilities; all with the preferences and a base.
  constexpr unsigned kAlways = okb::kChangeHints | okb::kChangeKnowledgeBase;
  // One mask for each table window, in the order of their kinds. A change with just the
  // kChangeQuery bit matches the first and third, so Why and WhatIf are redrawn while How and the
  // chart are not.
  constexpr unsigned kShows[] = {
      kAlways | okb::kChangeQuery,
      kAlways | okb::kChangeResults | okb::kChangeProcessed,
      kAlways | okb::kChangeResults | okb::kChangeQuery | okb::kChangeActive | okb::kChangeNonactive,
  };
  for (int k = 0; k < 3; ++k) {
    // A window that is hidden now catches up when Open refreshes it.
    if ((changes & kShows[k]) != 0 && windows_[k]->isVisible()) windows_[k]->Refresh();
  }
  if ((changes & (kAlways | okb::kChangeResults | okb::kChangeProcessed)) != 0 && chart_->isVisible()) {
    chart_->Refresh();
  }
}
