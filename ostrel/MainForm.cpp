/*
 * Runs the consultation window: it builds the panes, lists and menus, turns commands into calls on
 * session_, and displays the state that session_ holds. Control goes in a circle: a handler calls
 * session_, session_ reports a mask of changes to SessionChanged, and the Show methods read the
 * new state back into models, labels and actions. Texts come from the session as CP1251 bytes and
 * are converted by Text on their way to the widgets. The constructor depends on its order: layout,
 * then menus, then the observer. Start loads a base and the configuration, while starting_ holds
 * back the first idle work, which ApplicationIdle does later from a zero timer.
 */
#include "MainForm.h"

#include "FormAssociation.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>


#include "AboutBox.h"
#include "AtomicFile.h"
#include "CFormat.h"
#include "ConsultationTexts.h"
#include "PasswordLoop.h"
#include "ExplanationWindows.h"
#include "QueryAreaFit.h"
#include "FileNameLabel.h"
#include "FormSettings.h"
#include "HelpViewer.h"
#include "ListRowDelegate.h"
#include "ListRows.h"
#include "OneLineFirstLabel.h"
#include "MainFormCases.h"
#include "PasswordForm.h"
#include "Protocol.h"
#include "QtText.h"
#include "RecentFiles.h"
#include "ResultCodes.h"
#include "RowListModel.h"
#include "UserDialogs.h"
#include "WidgetMetrics.h"
#include "WindowShortcuts.h"

namespace {

// Design sizes of the panes, in pixels.
constexpr int kTopBarHeight = 27;
// Besides being a design width, this is the fallback in AlignResultSortGroup when Splitter4
// reports no sizes.
constexpr int kResultListWidth = 193;
constexpr int kQueryAreaHeight = 45;
constexpr int kEvidenceAreaHeight = 196;
constexpr int kActiveListWidth = 346;
// A lower bound: CreateEvidenceColumn takes the larger of this and what the contents need, and
// FitEvidenceColumn may widen the column later.
constexpr int kEvidenceColumnWidth = 122;
// Used twice in the constructor: as the window's first minimum width and as the bound handed to
// KeepMinimumWidthForLayout.
constexpr int kMinimumWidth = 630;
constexpr int kMinimumHeight = 300;

// Text colour of the query memo, set through its palette in CreateConsultationArea.
const QColor kNavy(0x00, 0x00, 0x80);

// The way from session to screen: session texts are CP1251 bytes, Qt wants Unicode. Passing such
// bytes straight to a QString would garble the Cyrillic letters.
QString Text(const std::string& cp1251) { return okb::FromCp1251(cp1251); }

// Line breaks go between lines and not after the last one, so the memo shows no extra blank line.
// An empty vector gives an empty string.
QString JoinLines(const std::vector<std::string>& lines) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) out << Text(line);
  return out.join(QLatin1Char('\n'));
}

// Caret to the start, so the first line is in view.
void ScrollToStart(QPlainTextEdit* memo) {
  // textCursor() returns a copy, so the moved cursor has to be set back on the memo to take
  // effect.
  QTextCursor cursor = memo->textCursor();
  cursor.movePosition(QTextCursor::Start);
  memo->setTextCursor(cursor);
  memo->verticalScrollBar()->setValue(0);
}

// The selection model lists rows in no promised order, so they are sorted: callers pass the
// session ascending row numbers. Without a selection model, or with nothing selected, the result
// is empty.
std::vector<int> SelectedRows(const QListView* view) {
  std::vector<int> rows;
  if (!view->selectionModel()) return rows;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Takes the font by value, so the caller's font stays as it is.
QFont BoldFont(QFont font) {
  font.setBold(true);
  return font;
}

// The locale's long time format without a time zone, which a protocol's
// heading does not show.
QString LongTimeFormat(const QLocale& locale) {
  // In Qt's time formats "t" stands for the time zone. A format such as "H:mm:ss t" becomes
  // "H:mm:ss ", and trimming then takes off the blank left at the end.
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QLatin1Char('t'));
  return format.trimmed();
}

// The heading's date and time: the short date, a blank and the long time,
// the time left out at exactly midnight.
std::string ProtocolDateTimeText(const QDateTime& now) {
  const QLocale locale;  // the user's, or Russian where the system gives none
  QString text = locale.toString(now.date(), QLocale::ShortFormat);
  if (now.time() != QTime(0, 0)) text += QLatin1Char(' ') + locale.toString(now.time(), LongTimeFormat(locale));
  // The protocol is built from CP1251 bytes, so a locale's character without a place in that code
  // page must not stop the heading; hence the lossy conversion.
  return okb::Utf8ToCp1251Lossy(text.toStdString());
}

}  // namespace

// The initialiser list already creates the actions, and with them registers the icons, before the
// body builds buttons and menus that use both. The body then goes on in order of need: owned
// dialogs, layout, menus, signal connections and, at the end, the session's observer.
TMainForm::TMainForm(TUserDialogs& dialogs, QString configFolder, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), configFolder_(std::move(configFolder)), actions_(this) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Ostrel 2.0"));
  QFont formFont = font();
  // The font is set before CreateLayout because child widgets inherit it, and because the bold and
  // small fonts there are derived from font() at that moment.
  formFont.setPointSize(8);
  setFont(formFont);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(760, 560);

  // These dialogs have the window as parent and a unique_ptr as owner. That works because members
  // are destroyed before the QWidget base deletes its children, and a deleted child takes itself
  // off its parent's list.
  passwordForm_ = std::make_unique<TFormEnterPassword>(TFormEnterPassword::Kind::Read, this);
  aboutBox_ = std::make_unique<TAboutBox>(TAboutBox::Program::Consultation, this);
  formSettings_ = std::make_unique<TFormSettings>(dialogs_, this);
  recentFiles_ = new TRecentFiles(this);
  // The history grows from this signal, which ShowLoadedKnowledgeBase emits after a base has been
  // opened; a failed load adds nothing.
  connect(this, &TMainForm::KnowledgeBaseShown, recentFiles_, &TRecentFiles::AddToHistory);
  connect(recentFiles_, &TRecentFiles::HistoryChosen, this,
          [this](int, const QString& fileName) { HistoryClick(fileName); });

  // Has to come before CreateMenus and the explanation commands, which are given the tool bar and
  // the result list made here.
  CreateLayout();
  cases_ = new TMainFormCases(*this, dialogs_);
  CreateMenus();
  // A window shortcut works through the widgets its action has been added to. Adding each action
  // to the window itself keeps a key such as F8 working although its action stands in no menu.
  for (QAction* action : actions_.All()) addAction(action);
  // The callback finds the hypothesis selected in the result list. It uses the view's row as an
  // index into ResultList().items, so ResultRows() must list the hypotheses in that same order.
  // With no selection, or a row beyond the items, it returns null.
  explanations_ = new TExplanationCommands(session_, dialogs_, this, [this]() -> const THypotheses* {
    const QModelIndexList rows = ListBoxResult->selectionModel()->selectedRows();
    const auto& items = session_.ResultList().items;
    const int row = rows.isEmpty() ? -1 : rows.first().row();
    // The test for row >= 0 must stay first: -1 cast to std::size_t would become a huge index.
    return row >= 0 && static_cast<std::size_t>(row) < items.size() ? items[static_cast<std::size_t>(row)] : nullptr;
  });
  explanations_->PlaceInMenu(MenuConsultation);
  explanations_->PlaceInToolBar(ToolBarButtons);
  explanations_->AttachResultList(ListBoxResult);
  // Gives the keyboard back to the answer field, provided an answer can be entered at that moment;
  // a disabled field cannot take the focus.
  explanations_->SetReturnFocus([this]() {
    activateWindow();
    if (EditAsk->isEnabled()) EditAsk->setFocus(Qt::ActiveWindowFocusReason);
  });
  connect(passwordForm_.get(), &TFormEnterPassword::HelpRequested, this,
          [this]() { okb::ShowHelpAt(passwordForm_.get(), dialogs_, QStringLiteral("protect")); });
  okb::GiveWindowShortcutsPrecedence(this);

  connect(actions_.ActionLoadKNB, &QAction::triggered, this, &TMainForm::ActionLoadKNBExecute);
  connect(actions_.ActionRun, &QAction::triggered, this, &TMainForm::ActionRunExecute);
  connect(actions_.ActionSaveLog, &QAction::triggered, this, &TMainForm::ActionSaveLogExecute);
  connect(actions_.ActionResultsSortAlph, &QAction::triggered, this, &TMainForm::ActionResultsSortAlphExecute);
  connect(actions_.ActionResultsSortP, &QAction::triggered, this, &TMainForm::ActionResultsSortPExecute);
  connect(actions_.ActionUndo, &QAction::triggered, this, &TMainForm::ActionUndoExecute);
  connect(actions_.ActionHelpAbout, &QAction::triggered, this, &TMainForm::ActionHelpAboutExecute);
  connect(actions_.ActionHelpUserGuide, &QAction::triggered, this, &TMainForm::ActionHelpUserGuideExecute);
  connect(actions_.ActionFileExit, &QAction::triggered, this, &TMainForm::ActionFileExitExecute);
  connect(actions_.ActionSettings, &QAction::triggered, this, &TMainForm::ActionSettingsExecute);
  connect(actions_.ActionLoadCFG, &QAction::triggered, this, &TMainForm::ActionLoadCFGExecute);
  connect(actions_.ActionSaveCFG, &QAction::triggered, this, &TMainForm::ActionSaveCFGExecute);
  connect(actions_.ActionResetMainForm, &QAction::triggered, this, &TMainForm::ActionResetMainFormExecute);
  connect(actions_.ActionPToK, &QAction::triggered, this, &TMainForm::ActionPToKExecute);
  connect(actions_.ActionSkip, &QAction::triggered, this, &TMainForm::ActionSkipExecute);

  okb::KeepMinimumWidthForLayout(this, kMinimumWidth);
  // Installed on the application, since tool tip events go to the individual child widgets and not
  // to the window. The destructor takes it off again.
  qApp->installEventFilter(this);
  // Set once the widgets, models and actions exist, as SessionChanged writes to them without
  // testing for null.
  session_.SetObserver(this);
  // The session starts with the initial preferences in force: show them.
  SessionChanged(okb::kChangeHints | okb::kChangeControls);
}

TMainForm::~TMainForm() {
  // Both links are cut first, while the window is still whole: an event or a session change
  // arriving during the later destruction would otherwise reach a window half taken down.
  qApp->removeEventFilter(this);
  session_.SetObserver(nullptr);
}

// ---- Layout ----

void TMainForm::CreateLayout() {
  // Stacks the window from top to bottom: tool bar with the base's label, description, and
  // Splitter2 with the consultation over the evidence area. Splitter2 gets the stretch, so it
  // takes up the height that remains.
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("CentralWidget"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Panel5 = new QWidget(central);
  Panel5->setObjectName(QStringLiteral("Panel5"));
  auto* top = new QHBoxLayout(Panel5);
  top->setContentsMargins(0, 0, 4, 0);
  top->setSpacing(6);
  // CreateToolBar uses Panel5 as the parent of the bar, so Panel5 must have been created by now.
  CreateToolBar();
  top->addWidget(ToolBarButtons);
  LabelKNBNums = new QLabel(Panel5);
  LabelKNBNums->setObjectName(QStringLiteral("LabelKNBNums"));
  LabelKNBNums->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Plain text, so that a label or file name containing something like "<b>" is shown as written
  // and not taken as markup.
  LabelKNBNums->setTextFormat(Qt::PlainText);
  LabelKNBNums->setMinimumWidth(1);
  // The label's text may be long. With the Ignored policy and a minimum width of 1 its length does
  // not count in the layout, so it cannot force the window wider; it gets whatever the tool bar
  // leaves.
  LabelKNBNums->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(LabelKNBNums, 1);
  Panel5->setMinimumHeight(kTopBarHeight);
  column->addWidget(Panel5);

  auto* panelDescription = new QWidget(central);
  panelDescription->setObjectName(QStringLiteral("PanelDescription"));
  auto* description = new QVBoxLayout(panelDescription);
  description->setContentsMargins(0, 0, 0, 0);
  MemoDescription = new QPlainTextEdit(panelDescription);
  MemoDescription->setObjectName(QStringLiteral("MemoDescription"));
  MemoDescription->setReadOnly(true);
  MemoDescription->setFont(BoldFont(font()));
  MemoDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoDescription->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoDescription->setToolTip(QStringLiteral("Описание базы знаний"));
  MemoDescription->setBackgroundRole(QPalette::Window);
  {
    QPalette palette = MemoDescription->palette();
    // A text edit paints its background in the Base colour. Giving Base the window's colour makes
    // the description look like part of the window instead of an input field.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    MemoDescription->setPalette(palette);
  }
  description->addWidget(MemoDescription);
  // Three whole lines of the description, whatever the font, and no part of a fourth.
  panelDescription->setFixedHeight(okb::PlainTextHeightForLines(MemoDescription, 3));
  column->addWidget(panelDescription);

  Splitter2 = new QSplitter(Qt::Vertical, central);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  // Without this a pane could be dragged shut and vanish; now it stops at its minimum size.
  Splitter2->setChildrenCollapsible(false);
  Splitter2->setOpaqueResize(true);
  Splitter2->addWidget(CreateConsultationArea());
  Splitter2->addWidget(CreateEvidenceArea());
  // Extra height goes to the consultation area, while the evidence area keeps the height it was
  // given.
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  column->addWidget(Splitter2, 1);

  setCentralWidget(central);
}

void TMainForm::CreateToolBar() {
  ToolBarButtons = new QToolBar(Panel5);
  ToolBarButtons->setObjectName(QStringLiteral("ToolBarButtons"));
  // The bar lies in Panel5's own layout and not in a tool bar area of the main window, so it must
  // stay put.
  ToolBarButtons->setMovable(false);
  ToolBarButtons->setFloatable(false);
  ToolBarButtons->setIconSize(QSize(16, 16));
  ToolBarButtons->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBarButtons->setStyleSheet(QStringLiteral("QToolBar { border: 0px; }"));
  // Pairs an action with the object name its tool button is to carry.
  struct Button {
    QAction* action;
    const char* name;
  };
  const std::vector<std::vector<Button>> groups = {
      {{actions_.ActionLoadKNB, "ToolButtonLoadKNB"},
       {actions_.ActionRun, "ToolButtonRun"},
       {actions_.ActionSaveLog, "ToolButtonSaveLog"},
       {actions_.ActionUndo, "ToolButtonUndo"}},
      {{actions_.ActionLoadCFG, "ToolButton2"}, {actions_.ActionSaveCFG, "ToolButton3"}},
      {{actions_.ActionSettings, "ToolButton5"}},
      {{actions_.ActionHelpUserGuide, "ToolButton6"}},
  };
  for (const auto& group : groups) {
    for (const Button& button : group) {
      ToolBarButtons->addAction(button.action);
      // The bar creates the button itself when an action is added, so the button can be named only
      // afterwards, by asking for the action's widget.
      if (QWidget* widget = ToolBarButtons->widgetForAction(button.action)) {
        widget->setObjectName(QLatin1String(button.name));
      }
    }
    ToolBarButtons->addSeparator();
  }
}

// Makes a list view together with its model and delegate. The model comes back through the
// reference, for the Show methods to fill; the view is its parent and deletes it. kind is a
// TListRowDelegate::Kind passed as int, so callers must cast from that enum.
QListView* TMainForm::CreateList(const char* name, const QString& hint, TRowListModel*& model, int kind,
                                 bool multiple) {
  auto* view = new QListView(this);
  view->setObjectName(QLatin1String(name));
  view->setToolTip(hint);
  model = new TRowListModel(view);
  view->setModel(model);
  // A view does not take ownership of its delegate, so the view is also passed as the delegate's
  // parent.
  view->setItemDelegate(new TListRowDelegate(static_cast<TListRowDelegate::Kind>(kind), view));
  // Every row has the same height and width: the view lays out and draws
  // only the rows in sight, however long the list.
  view->setUniformItemSizes(true);
  view->setLayoutMode(QListView::SinglePass);
  // Several rows can be picked where a command works on a set of rows; the result list allows one,
  // as the explanation commands ask for a single hypothesis.
  view->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view->setSpacing(0);
  // Lets a splitter make the list smaller than its size hint. ListBoxUsed is given a larger
  // minimum height after it has been created.
  view->setMinimumSize(1, 1);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Base, Qt::white);
  view->setPalette(palette);
  return view;
}

QWidget* TMainForm::CreateConsultationArea() {
  // Lays out the result list on the left and, on the right, the processed evidences above the
  // query memo. The row beneath holds the sort group and the answer area.
  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("PanelConsultation"));
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);

  Splitter4 = new QSplitter(Qt::Horizontal, area);
  Splitter4->setObjectName(QStringLiteral("Splitter4"));
  Splitter4->setChildrenCollapsible(false);
  ListBoxResult = CreateList("ListBoxResult", QStringLiteral("Результаты"), resultModel_,
                             static_cast<int>(TListRowDelegate::Kind::Result), false);
  Splitter4->addWidget(ListBoxResult);

  auto* panel2 = new QWidget(Splitter4);
  panel2->setObjectName(QStringLiteral("Panel2"));
  auto* right = new QVBoxLayout(panel2);
  right->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Vertical, panel2);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  ListBoxUsed = CreateList("ListBoxUsed", QStringLiteral("Обработанные свидетельства"), usedModel_,
                           static_cast<int>(TListRowDelegate::Kind::Processed), true);
  // The answers given stay in sight however small the window: two rows, as
  // the query area keeps two lines, rather than a list squeezed to nothing.
  // The sideways scroll bar of long rows comes on top of them.
  ListBoxUsed->setMinimumHeight(2 * (ListBoxUsed->fontMetrics().lineSpacing() + 2) + 2 * ListBoxUsed->frameWidth() +
                                ListBoxUsed->horizontalScrollBar()->sizeHint().height());
  Splitter1->addWidget(ListBoxUsed);
  MemoLog = new QPlainTextEdit(Splitter1);
  MemoLog->setObjectName(QStringLiteral("MemoLog"));
  MemoLog->setReadOnly(true);
  MemoLog->setToolTip(QStringLiteral("Область запроса"));
  MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoLog->setFont(BoldFont(font()));
  // The asked evidence stays readable however small the window: its number and its text.
  MemoLog->setMinimumHeight(okb::PlainTextHeightForLines(MemoLog, 2));
  okb::KeepTextLinesShown(MemoLog, 2, 5);
  {
    QPalette palette = MemoLog->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, kNavy);
    MemoLog->setPalette(palette);
  }
  Splitter1->addWidget(MemoLog);
  // When the height changes, the processed list takes the difference and the query memo keeps its
  // own height.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  right->addWidget(Splitter1);
  Splitter4->addWidget(panel2);
  Splitter4->setStretchFactor(0, 0);
  Splitter4->setStretchFactor(1, 1);
  column->addWidget(Splitter4, 1);

  // Bottom row: the result sort group under the result list, the answer area
  // beside it.
  auto* panel7 = new QWidget(area);
  panel7->setObjectName(QStringLiteral("Panel7"));
  auto* row = new QHBoxLayout(panel7);
  row->setContentsMargins(0, 0, 0, 2);
  // The gap equals the splitter's handle. When the sort group is as wide as the result list, the
  // answer area therefore starts exactly below the right pane.
  row->setSpacing(Splitter4->handleWidth());
  GroupBoxResultsSort = new QGroupBox(QStringLiteral(" Сортировка результатов "), panel7);
  GroupBoxResultsSort->setObjectName(QStringLiteral("GroupBoxResultsSort"));
  auto* sortRow = new QHBoxLayout(GroupBoxResultsSort);
  sortRow->setContentsMargins(6, 2, 4, 2);
  RadioButtonResultsSortAlph = new QRadioButton(QStringLiteral("по именам"), GroupBoxResultsSort);
  RadioButtonResultsSortAlph->setObjectName(QStringLiteral("RadioButtonResultsSortAlph"));
  RadioButtonResultsSortAlph->setChecked(true);
  RadioButtonResultsSortP = new QRadioButton(QStringLiteral("по вероятностям"), GroupBoxResultsSort);
  RadioButtonResultsSortP->setObjectName(QStringLiteral("RadioButtonResultsSortP"));
  sortRow->addWidget(RadioButtonResultsSortAlph);
  sortRow->addWidget(RadioButtonResultsSortP);
  sortRow->addStretch(1);
  // The radio buttons stand for their actions: they run them and follow
  // their enabled state.
  auto bindRadio = [](QRadioButton* radio, QAction* action) {
    // The action is the one source of the enabled state; ShowControls sets the actions, and the
    // changed signal passes it on to the radio buttons.
    radio->setEnabled(action->isEnabled());
    // clicked comes from the user and not from setChecked. The action's handler can therefore
    // check the button without triggering the action a second time.
    QObject::connect(radio, &QRadioButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, radio, [radio, action] { radio->setEnabled(action->isEnabled()); });
  };
  bindRadio(RadioButtonResultsSortAlph, actions_.ActionResultsSortAlph);
  bindRadio(RadioButtonResultsSortP, actions_.ActionResultsSortP);
  row->addWidget(GroupBoxResultsSort);
  row->addWidget(CreateAnswerArea(), 1);
  column->addWidget(panel7);

  // The sort group stays under the result list whatever its width.
  connect(Splitter4, &QSplitter::splitterMoved, this, &TMainForm::AlignResultSortGroup);
  return area;
}

QWidget* TMainForm::CreateAnswerArea() {
  // Lays out, from left to right, the switch of the answer method, the two hint lines, the answer
  // field and its button. ShowControls enables the field and the button later.
  auto* bevel = new QFrame(this);
  bevel->setObjectName(QStringLiteral("BevelAnswer"));
  bevel->setFrameShape(QFrame::StyledPanel);
  bevel->setFrameShadow(QFrame::Sunken);
  auto* row = new QHBoxLayout(bevel);
  row->setContentsMargins(4, 3, 4, 3);
  row->setSpacing(6);

  SpeedButtonPToK = new QToolButton(bevel);
  SpeedButtonPToK->setObjectName(QStringLiteral("SpeedButtonPToK"));
  // The button takes icon, tool tip and enabled state from the action and follows its changes, so
  // nothing else has to update it.
  SpeedButtonPToK->setDefaultAction(actions_.ActionPToK);
  SpeedButtonPToK->setAutoRaise(true);
  SpeedButtonPToK->setIconSize(QSize(20, 20));
  // A click on the switch leaves the keyboard focus where it is, so the user can go on typing the
  // answer.
  SpeedButtonPToK->setFocusPolicy(Qt::NoFocus);
  row->addWidget(SpeedButtonPToK);

  auto* hints = new QVBoxLayout();
  hints->setSpacing(0);
  LabelAnswerHint1 = new okb::TOneLineFirstLabel(QStringLiteral("Вводите вероятность истинности свидетельства"), bevel);
  LabelAnswerHint1->setObjectName(QStringLiteral("LabelAnswerHint1"));
  LabelAnswerHint2 = new QLabel(bevel);
  LabelAnswerHint2->setObjectName(QStringLiteral("LabelAnswerHint2"));
  QFont small = font();
  small.setPointSizeF(7);
  LabelAnswerHint2->setFont(small);
  hints->addWidget(LabelAnswerHint1);
  hints->addWidget(LabelAnswerHint2);
  row->addLayout(hints);
  // A narrow window breaks the first hint rather than cut it: room for two of its lines.
  LabelAnswerHint1->setWordWrap(true);
  // The sum is two lines of the first hint, one of the second, the top and bottom margins of 3 set
  // above, and the frame on both sides. With line spacings of 13 and 11 and a frame of 1 this is
  // 26 + 11 + 6 + 2 = 45 pixels.
  bevel->setMinimumHeight(2 * LabelAnswerHint1->fontMetrics().lineSpacing() +
                          LabelAnswerHint2->fontMetrics().lineSpacing() + 2 * 3 + 2 * bevel->frameWidth());

  EditAsk = new QLineEdit(bevel);
  EditAsk->setObjectName(QStringLiteral("EditAsk"));
  EditAsk->setFont(BoldFont(font()));
  // There is no question to answer yet; ShowControls enables the field together with the button
  // and ActionSkip.
  EditAsk->setEnabled(false);
  EditAsk->setMinimumWidth(60);
  row->addWidget(EditAsk, 1);
  LabelAnswerHint1->setBuddy(EditAsk);

  BitBtnEnter = new QPushButton(QStringLiteral("Ввод"), bevel);
  BitBtnEnter->setObjectName(QStringLiteral("BitBtnEnter"));
  BitBtnEnter->setEnabled(false);
  BitBtnEnter->setAutoDefault(false);
  row->addWidget(BitBtnEnter);
  // "Пропустить вопрос" sits in the answer field itself: the row has no
  // width to spare for another button at the window's smallest size.
  EditAsk->addAction(actions_.ActionSkip, QLineEdit::TrailingPosition);

  connect(BitBtnEnter, &QPushButton::clicked, this, &TMainForm::BitBtnEnterClick);
  // A main window has no default button: Enter in the field presses "Ввод"
  // while it may be pressed.
  connect(EditAsk, &QLineEdit::returnPressed, this, [this] {
    if (BitBtnEnter->isEnabled()) BitBtnEnter->click();
  });
  return bevel;
}

QWidget* TMainForm::CreateEvidenceArea() {
  PanelQuestions = new QWidget(this);
  PanelQuestions->setObjectName(QStringLiteral("PanelQuestions"));
  // At the smallest window height the evidence area gives way to the asked
  // question and the answer field, keeping a few rows of its lists.
  PanelQuestions->setMinimumHeight(4 * QFontMetrics(font()).lineSpacing());
  auto* row = new QHBoxLayout(PanelQuestions);
  row->setContentsMargins(0, 0, 0, 0);
  Splitter3 = new QSplitter(Qt::Horizontal, PanelQuestions);
  Splitter3->setObjectName(QStringLiteral("Splitter3"));
  Splitter3->setChildrenCollapsible(false);
  ListBoxActive = CreateList("ListBoxActive", QStringLiteral("Активные свидетельства"), activeModel_,
                             static_cast<int>(TListRowDelegate::Kind::Evidence), true);
  ListBoxNonactive = CreateList("ListBoxNonactive", QStringLiteral("Отключённые свидетельства"), nonactiveModel_,
                                static_cast<int>(TListRowDelegate::Kind::Evidence), true);
  Splitter3->addWidget(ListBoxActive);
  Splitter3->addWidget(CreateEvidenceColumn());
  Splitter3->addWidget(ListBoxNonactive);
  // Width gained or lost by the window goes to the switched-off list; the active list and the
  // column between keep theirs.
  Splitter3->setStretchFactor(0, 0);
  Splitter3->setStretchFactor(1, 0);
  Splitter3->setStretchFactor(2, 1);
  row->addWidget(Splitter3);
  // The handler ignores the index that the signal carries and moves the selected rows. The double
  // click has selected its row by then, so a plain one moves that row.
  connect(ListBoxActive, &QListView::doubleClicked, this, &TMainForm::BitBtnDeactiveClick);
  connect(ListBoxNonactive, &QListView::doubleClicked, this, &TMainForm::BitBtnActiveClick);
  return PanelQuestions;
}

QWidget* TMainForm::CreateEvidenceColumn() {
  auto* panel6 = new QWidget(this);
  // Kept as a member because FitEvidenceColumn measures and widens this column after a base is
  // loaded.
  Panel6 = panel6;
  panel6->setObjectName(QStringLiteral("Panel6"));
  auto* column = new QVBoxLayout(panel6);
  column->setContentsMargins(3, 1, 3, 1);
  column->setSpacing(2);

  // Builds a heading line and hands its count label back through the reference, as SessionChanged
  // fills it and FitEvidenceColumn sets its minimum width.
  auto heading = [panel6](const QString& text, QLabel*& count, const char* countName) {
    auto* line = new QHBoxLayout();
    auto* label = new QLabel(text, panel6);
    label->setFont(BoldFont(panel6->font()));
    count = new QLabel(panel6);
    count->setObjectName(QLatin1String(countName));
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    line->addWidget(count, 1);
    return line;
  };
  auto selectAll = [panel6](const char* name) {
    auto* button = new QPushButton(QStringLiteral("выбрать все"), panel6);
    button->setObjectName(QLatin1String(name));
    button->setEnabled(false);
    return button;
  };
  // Builds a group with two radio buttons and hands back the QButtonGroup. The ids are part of the
  // contract: 0 is by alphabet and 1 by significance, and the sort handlers decide by checkedId().
  auto sortGroup = [panel6](const char* name, QButtonGroup*& buttons) {
    auto* group = new QGroupBox(QStringLiteral(" Сортировка "), panel6);
    group->setObjectName(QLatin1String(name));
    auto* items = new QVBoxLayout(group);
    items->setContentsMargins(6, 0, 2, 1);
    items->setSpacing(0);
    buttons = new QButtonGroup(group);
    const QString texts[] = {QStringLiteral("по алфавиту"), QStringLiteral("по значимости")};
    for (int i = 0; i < 2; ++i) {
      auto* radio = new QRadioButton(texts[i], group);
      // The names are built from the group's own: the second button of RadioGroupActiveSort is
      // RadioGroupActiveSortItem1.
      radio->setObjectName(QStringLiteral("%1Item%2").arg(QLatin1String(name)).arg(i));
      buttons->addButton(radio, i);
      items->addWidget(radio);
    }
    buttons->button(0)->setChecked(true);
    group->setEnabled(false);
    return group;
  };

  column->addLayout(heading(QStringLiteral("Активные"), LabelActiveNum, "LabelActiveNum"));
  LabelActiveNum->setToolTip(QStringLiteral("(актуальных + неактуальных)"));
  BitBtnActiveSelAll = selectAll("BitBtnActiveSelAll");
  column->addWidget(BitBtnActiveSelAll);
  RadioGroupActiveSort = sortGroup("RadioGroupActiveSort", activeSortButtons);
  activeSortButtons->setObjectName(QStringLiteral("activeSortButtons"));
  column->addWidget(RadioGroupActiveSort);

  auto* moves = new QHBoxLayout();
  auto glyphButton = [panel6](const char* name, const QIcon& icon, const QString& hint) {
    auto* button = new QPushButton(panel6);
    button->setObjectName(QLatin1String(name));
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    // The button shows an icon without text, so a screen reader gets the hint as its name.
    button->setAccessibleName(hint);
    button->setEnabled(false);
    return button;
  };
  BitBtnDeactive = glyphButton("BitBtnDeactive", DeactivateGlyph(), QStringLiteral("Отключить"));
  BitBtnActive = glyphButton("BitBtnActive", ActivateGlyph(), QStringLiteral("Сделать активными"));
  moves->addWidget(BitBtnDeactive);
  moves->addWidget(BitBtnActive);
  column->addLayout(moves);

  column->addLayout(heading(QStringLiteral("Отключённые"), LabelNonactiveNum, "LabelNonactiveNum"));
  BitBtnNonactiveSelAll = selectAll("BitBtnNonactiveSelAll");
  column->addWidget(BitBtnNonactiveSelAll);
  RadioGroupNonactiveSort = sortGroup("RadioGroupNonactiveSort", nonactiveSortButtons);
  nonactiveSortButtons->setObjectName(QStringLiteral("nonactiveSortButtons"));
  column->addWidget(RadioGroupNonactiveSort);
  column->addStretch(1);

  connect(BitBtnActiveSelAll, &QPushButton::clicked, this, &TMainForm::BitBtnActiveSelAllClick);
  connect(BitBtnNonactiveSelAll, &QPushButton::clicked, this, &TMainForm::BitBtnNonactiveSelAllClick);
  connect(BitBtnDeactive, &QPushButton::clicked, this, &TMainForm::BitBtnDeactiveClick);
  connect(BitBtnActive, &QPushButton::clicked, this, &TMainForm::BitBtnActiveClick);
  // idClicked is emitted when the user clicks; checking a button from code changes the mark
  // without running the handler.
  connect(activeSortButtons, &QButtonGroup::idClicked, this, &TMainForm::RadioGroupActiveSortClick);
  connect(nonactiveSortButtons, &QButtonGroup::idClicked, this, &TMainForm::RadioGroupNonactiveSortClick);

  // Fixed, so the splitter cannot resize the column. A size hint of 100 gives the design width of
  // 122, a hint of 140 gives 140.
  panel6->setFixedWidth(std::max(kEvidenceColumnWidth, panel6->sizeHint().width()));
  return panel6;
}

void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenuMain"));

  MenuFile = bar->addMenu(QStringLiteral("&Файл"));
  MenuFile->setObjectName(QStringLiteral("MenuFile"));
  MenuFile->addAction(actions_.ActionLoadKNB);
  MenuFile->addAction(actions_.ActionSaveLog);
  // cases_ has to exist by now, which is why the constructor creates it before it calls this
  // method.
  cases_->PlaceInMenu(MenuFile);
  MenuFile->addSeparator();
  MenuFile->addAction(actions_.ActionLoadCFG);
  MenuFile->addAction(actions_.ActionSaveCFG);
  MenuFile->addSeparator();
  MenuFile->addAction(actions_.ActionFileExit);
  recentFiles_->PlaceInMenu(MenuFile, actions_.ActionFileExit);
  for (int i = 0; i < TRecentFiles::historyCapacity; ++i) History[i] = recentFiles_->HistoryItem(i);
  HistoryEnd = recentFiles_->HistoryEnd();

  MenuConsultation = bar->addMenu(QStringLiteral("&Консультация"));
  MenuConsultation->setObjectName(QStringLiteral("MenuConsultation"));
  MenuConsultation->addAction(actions_.ActionRun);
  MenuConsultation->addAction(actions_.ActionUndo);
  MenuConsultation->addAction(actions_.ActionSkip);
  // Menu and menu action are switched as a pair, here and in ShowControls: the menu action is the
  // entry seen in the menu bar. Both stay off until a base is loaded.
  MenuConsultation->setEnabled(false);
  MenuConsultation->menuAction()->setEnabled(false);

  MenuSettings = bar->addMenu(QStringLiteral("&Настройки"));
  MenuSettings->setObjectName(QStringLiteral("MenuSettings"));
  MenuSettings->addAction(actions_.ActionSettings);
  MenuSettings->addSeparator();
  MenuSettings->addAction(actions_.ActionResetMainForm);

  MenuHelp = bar->addMenu(QStringLiteral("&Справка"));
  MenuHelp->setObjectName(QStringLiteral("MenuHelp"));
  MenuHelp->addAction(actions_.ActionHelpUserGuide);
  MenuHelp->addAction(actions_.ActionHelpAbout);
}

// ---- Start and close ----

void TMainForm::Start(const QStringList& arguments) {
  // Loading may open dialogs, and these run the event loop, in which a queued ApplicationIdle can
  // fire. While starting_ is set, that call leaves out FirstIdle.
  starting_ = true;
  if (!arguments.isEmpty() && !arguments.first().isEmpty()) {
    // Made absolute, so the name keeps its meaning if the current directory changes later.
    currentFileName_ = QFileInfo(arguments.first()).absoluteFilePath();
    // LoadKnowledgeBaseFile returns true when nothing was loaded, hence the negation.
    if (!LoadKnowledgeBaseFile()) ShowLoadedKnowledgeBase();
    LoadConfiguration(false);
  } else {
    // The flag passed is true just in this case, where the command line names no file.
    LoadConfiguration(true);
  }
  starting_ = false;
  // Comes after the configuration has been read, so that the preferences applied are the loaded
  // ones.
  session_.ApplyPreferences();
  // The first idle moment kept waiting while the start-up load ran its
  // dialogs: the association prompt comes after them, never on top.
  if (firstIdle_ && shown_) QTimer::singleShot(0, this, &TMainForm::ApplicationIdle);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Placing and sizing are done at the first showing. When the window is hidden and shown again,
  // it keeps the position and pane sizes the user gave it.
  if (!shown_) {
    shown_ = true;
    // The first showing centres the window at the size it has then.
    if (!isMaximized()) move(ScreenArea().topLeft() + okb::CentredOnScreen(ScreenArea().size(), frameGeometry().size()));
    // The design widths were made for a smaller font: the result list is at
    // least as wide as its sort group needs.
    panes_.resultWidth = std::max(panes_.resultWidth, GroupBoxResultsSort->minimumSizeHint().width());
    ApplyPaneSizes();
  }
  // A zero timer fires once control is back in the event loop, so the window can appear before the
  // idle work starts. FirstIdle clears firstIdle_, and later showings then queue nothing.
  if (firstIdle_) QTimer::singleShot(0, this, &TMainForm::ApplicationIdle);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (session_.Preferences().closeConfirm) {
    const auto answer = dialogs_.Message(this, QStringLiteral("Выйти из программы ?"), QStringLiteral("Подтвердите"),
                                         QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) {
      // An ignored close event keeps the window open. The return skips SaveConfiguration too, so a
      // refused close writes nothing.
      event->ignore();
      return;
    }
  }
  event->accept();
  // Written at every close; a failure is reported and the program closes all the same.
  SaveConfiguration();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the event, so no tool tip appears. The test on window() limits this to
  // the widgets of this window; dialogs are windows of their own and keep their tips. showHints_
  // follows the preferences through SessionChanged.
  if (!showHints_ && event->type() == QEvent::ToolTip) {
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Loading ----

bool TMainForm::LoadKnowledgeBaseFile() {
  // Opens the base named by currentFileName_ and returns true if nothing was loaded, be it by
  // failure or by cancelling, and false on success. The callers must mind this sense. The name is
  // encoded for the file system here; ShowKnowledgeBase decodes it the same way.
  const std::string fileName = QFile::encodeName(currentFileName_).toStdString();
  okb::TPasswordLoop loop;
  loop.prompt = [this](std::string& password) {
    // The field is emptied before the form is shown and on both ways out, so a typed password does
    // not linger in the form or show up at the next prompt.
    passwordForm_->Clear();
    if (dialogs_.Exec(passwordForm_.get()) != QDialog::Accepted) {
      passwordForm_->Clear();
      return okb::TPromptResult::Cancelled;
    }
    // The password is needed as CP1251 bytes. A character outside that code page is reported as
    // NotRepresentable instead of being replaced, since a replaced character would silently make
    // another password.
    const bool representable = okb::ToCp1251(passwordForm_->Password(), password);
    passwordForm_->Clear();
    return representable ? okb::TPromptResult::Given : okb::TPromptResult::NotRepresentable;
  };
  loop.tell = [this](okb::TPasswordCase passwordCase) { Fail(Text(okb::PasswordCaseText(passwordCase))); };
  const okb::TOpenOutcome outcome = okb::OpenForPurpose(
      okb::TOpenPurpose::Consultation,
      [this, &fileName](const char* password) {
        // A null password marks an attempt without one, which opens the file by name. An attempt
        // with a password passes no name, so it relies on the Open that came before.
        return password == nullptr ? session_.Open(fileName) : session_.OpenWithPassword(password);
      },
      loop);
  // Cancelling the prompt is the user's choice and no fault, so no message is shown, yet the
  // caller learns that nothing was loaded.
  if (outcome.cancelled) return true;
  okb::TLoadResult result = outcome.result;
  // After a password the loader's own faults keep their messages; every
  // refusal of the container reads as the general one.
  if (outcome.passwordGiven && !result.Ok() && result.code != okb::kUnknownEvidence &&
      result.code != okb::kSyntaxFault) {
    result.code = okb::kOpenFailed;
  }
  // Success needs no display work here: the session reports its new base through SessionChanged.
  if (result.Ok()) return false;
  // The program's message, then what the loader expected and found there.
  Fail(Text(result.Text()));
  return true;
}

void TMainForm::ShowLoadedKnowledgeBase() {
  ScrollToStart(MemoDescription);
  // Emitted after a successful load; the constructor has connected it to the history of recent
  // files.
  emit KnowledgeBaseShown(currentFileName_);
}

void TMainForm::ActionLoadKNBExecute() {
  // Kept to be put back if the load fails, because LoadKnowledgeBaseFile takes the name from
  // currentFileName_, which must be changed before the call.
  const QString remembered = currentFileName_;
  TFileRequest request;
  request.caption = QStringLiteral("Загрузка базы знаний");
  request.filter = QStringLiteral("Базы знаний (*.okb);;Все файлы (*)");
  if (!remembered.isEmpty()) {
    request.directory = QFileInfo(remembered).absolutePath();
    request.selectedFile = remembered;
  }
  const QString chosen = dialogs_.OpenFileName(this, request);
  // An empty name means the dialog was cancelled; current name and base stay as they are.
  if (chosen.isEmpty()) return;
  currentFileName_ = chosen;
  if (LoadKnowledgeBaseFile()) {
    // The new file was not opened, so the next dialog should again start from the earlier one.
    currentFileName_ = remembered;
    return;
  }
  ShowLoadedKnowledgeBase();
}

// The common error box: takes text already in Unicode, so callers convert session texts with Text
// first.
void TMainForm::Fail(const QString& text) {
  dialogs_.Message(this, text, Text(okb::ErrorCaption()), QMessageBox::Critical);
}

// ---- Consultation ----

void TMainForm::ActionRunExecute() { session_.Run(); }

// Reached through zero timers from showEvent, Start and kChangeDue. The first call after start-up
// also runs FirstIdle; each call lets the session do its pending work.
void TMainForm::ApplicationIdle() {
  if (firstIdle_ && !starting_) FirstIdle();
  session_.Idle();
}

void TMainForm::FirstIdle() {
  // Cleared before anything else: the association check may open a dialog, whose event loop could
  // run ApplicationIdle again and ask a second time.
  firstIdle_ = false;
  if (configFolder_.isEmpty()) return;
  // The check works on a copy. The copy goes back to the session if checkAssociation has changed,
  // so an unchanged answer causes no new round of preferences.
  TPreferences preferences = session_.Preferences();
  okb::CheckAssociationAtFirstIdle(preferences, dialogs_, this, okb::CurrentAssociationContext(configFolder_));
  if (preferences.checkAssociation != session_.Preferences().checkAssociation) session_.SetPreferences(preferences);
}

void TMainForm::BitBtnEnterClick() {
  // The lossy conversion lets any typed text through to AcceptAnswer, which decides whether it is
  // a valid answer.
  const std::string text = okb::Utf8ToCp1251Lossy(EditAsk->text().toStdString());
  if (session_.AcceptAnswer(text) == okb::TAnswerResult::Refused) {
    dialogs_.Message(this, Text(okb::WrongValueText()), Text(okb::ErrorCaption()), QMessageBox::NoIcon);
    // After the message the user can correct the value at once. The text is left in the field, as
    // nothing here clears it.
    if (EditAsk->isEnabled()) EditAsk->setFocus();
  }
}

void TMainForm::ActionPToKExecute() { session_.SwitchAnswerMethod(); }

void TMainForm::ActionSkipExecute() { session_.SkipQuestion(); }

// Row numbers are positions in the list as last filled from ActiveRows(), so view and session must
// agree on the order. With nothing selected, an empty vector is passed.
void TMainForm::BitBtnDeactiveClick() { session_.SwitchOff(SelectedRows(ListBoxActive)); }

void TMainForm::BitBtnActiveClick() { session_.SwitchOn(SelectedRows(ListBoxNonactive)); }

void TMainForm::BitBtnActiveSelAllClick() { ListBoxActive->selectAll(); }

void TMainForm::BitBtnNonactiveSelAllClick() { ListBoxNonactive->selectAll(); }

// ShowProcessed leaves the last row selected, so without another choice this withdraws that row.
void TMainForm::ActionUndoExecute() { session_.Withdraw(SelectedRows(ListBoxUsed)); }

void TMainForm::ActionResultsSortAlphExecute() {
  if (!session_.KnowledgeBaseLoaded()) return;
  // The action can be triggered without a click on the radio button, so the mark is set here.
  // setChecked emits no clicked signal and therefore does not start the action again.
  RadioButtonResultsSortAlph->setChecked(true);
  session_.SetResultSortMode(okb::kSortByName);
}

void TMainForm::ActionResultsSortPExecute() {
  if (!session_.KnowledgeBaseLoaded()) return;
  RadioButtonResultsSortP->setChecked(true);
  session_.SetResultSortMode(okb::kSortByValue);
}

void TMainForm::RadioGroupActiveSortClick() {
  if (!session_.KnowledgeBaseLoaded()) return;
  // Id 0 is the button "по алфавиту" from CreateEvidenceColumn; any other id sorts by value.
  session_.SetActiveSortMode(activeSortButtons->checkedId() == 0 ? okb::kSortByName : okb::kSortByValue);
}

void TMainForm::RadioGroupNonactiveSortClick() {
  if (!session_.KnowledgeBaseLoaded()) return;
  session_.SetDisabledSortMode(nonactiveSortButtons->checkedId() == 0 ? okb::kSortByName : okb::kSortByValue);
}

// ---- Display ----

void TMainForm::SessionChanged(unsigned changes) {
  // changes is a bit mask, and one call may carry several bits. Each block reads the current state
  // from session_, so nothing but the mask has to be passed.
  if (changes & okb::kChangeKnowledgeBase) ShowKnowledgeBase();
  if (changes & okb::kChangeResults) ShowResults();
  if (changes & okb::kChangeActive) {
    activeModel_->SetRows(session_.ActiveRows());
    LabelActiveNum->setText(Text(session_.ActiveCountLabel()));
  }
  if (changes & okb::kChangeNonactive) {
    // Named also for a new base, which may bring the same rows (the same file
    // opened again): rows that did not change keep their selection.
    if (nonactiveModel_->Rows() != session_.NonactiveRows()) nonactiveModel_->SetRows(session_.NonactiveRows());
    LabelNonactiveNum->setText(Text(session_.NonactiveCountLabel()));
  }
  if (changes & okb::kChangeProcessed) ShowProcessed();
  if (changes & okb::kChangeQuery) {
    MemoLog->setPlainText(JoinLines(session_.QueryLines()));
    ScrollToStart(MemoLog);
  }
  if (changes & okb::kChangeHints) {
    LabelAnswerHint1->setText(Text(session_.HintLine1()));
    LabelAnswerHint2->setText(Text(session_.HintLine2()));
    // Copied to a member because eventFilter consults it for events all over the application.
    showHints_ = session_.Preferences().showHints;
  }
  // Must come before the answer text below: ShowControls enables EditAsk, and setFocus has no
  // effect on a disabled widget.
  if (changes & okb::kChangeControls) ShowControls();
  if (changes & okb::kChangeAnswerText) {
    EditAsk->setText(Text(session_.AnswerText()));
    // With a question open the whole text is selected, so typing replaces the suggested answer.
    // Without one the focus stays where it is.
    if (session_.AskedQuestion() != nullptr) {
      EditAsk->setFocus();
      EditAsk->selectAll();
    }
  }
  // Queued and not called directly: the session is in the middle of reporting a change, and Idle
  // would enter it again from within its own call.
  if (changes & okb::kChangeDue) QTimer::singleShot(0, this, &TMainForm::ApplicationIdle);
  // Null until the constructor has created it. It comes last, so it finds the window's lists
  // already up to date.
  if (explanations_ != nullptr) explanations_->SessionChanged(changes);
}

void TMainForm::ShowControls() {
  // Copies the session's control states to actions and widgets. Commands in menus, tool bar and
  // buttons follow their action, so a widget is set directly just where it has no action.
  const okb::TControlStates controls = session_.Controls();
  actions_.ActionRun->setEnabled(controls.run);
  // Caption, hint and image of this one action depend on the session's state, so they are renewed
  // together with its enabled flag.
  SetActionTexts(actions_.ActionRun, Text(session_.RunCaption()), Text(session_.RunHint()));
  actions_.ActionRun->setIcon(MainImage(session_.RunImage()));

  const bool loaded = controls.knowledgeBaseCommands;
  // The two sort actions pass their state on to the radio buttons connected in
  // CreateConsultationArea.
  for (QAction* action : {actions_.ActionSaveLog, actions_.ActionResultsSortAlph, actions_.ActionResultsSortP}) {
    action->setEnabled(loaded);
  }
  MenuConsultation->setEnabled(loaded);
  MenuConsultation->menuAction()->setEnabled(loaded);
  for (QWidget* widget : std::initializer_list<QWidget*>{BitBtnActiveSelAll, BitBtnNonactiveSelAll, BitBtnDeactive,
                                                         BitBtnActive, RadioGroupActiveSort, RadioGroupNonactiveSort}) {
    widget->setEnabled(loaded);
  }
  actions_.ActionUndo->setEnabled(controls.undo);
  // Field, button and skip command share one flag: while no answer can be entered, there is
  // nothing to confirm or skip either.
  EditAsk->setEnabled(controls.answerEntry);
  BitBtnEnter->setEnabled(controls.answerEntry);
  BitBtnEnter->setDefault(controls.answerEntry);
  actions_.ActionSkip->setEnabled(controls.answerEntry);
}

void TMainForm::ShowResults() {
  // The selected row is noted before SetRows replaces the rows. It is restored by number, not by
  // hypothesis, so after a new sorting another hypothesis may be selected. If row 4 was selected
  // and 3 rows remain, the selection stays empty.
  const QModelIndexList selected =
      ListBoxResult->selectionModel() ? ListBoxResult->selectionModel()->selectedRows() : QModelIndexList();
  const int row = selected.isEmpty() ? -1 : selected.first().row();
  resultModel_->SetRows(session_.ResultRows());
  if (row >= 0 && row < resultModel_->rowCount()) {
    const QModelIndex index = resultModel_->index(row);
    ListBoxResult->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  }
}

void TMainForm::ShowProcessed() {
  // After filling the list, the last row is selected and scrolled into view, ready for
  // ActionUndoExecute. An empty list has no such row, hence the test.
  usedModel_->SetRows(session_.ProcessedRows());
  const int rows = usedModel_->rowCount();
  if (rows > 0) {
    const QModelIndex last = usedModel_->index(rows - 1);
    ListBoxUsed->selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
    ListBoxUsed->scrollTo(last);
  }
}

// Widens the middle column so that the largest counts of the base fit without being cut. For 250
// evidences digits is "000", and each 0 in a label made for zero counts is replaced by it before
// measuring. A number below 1 is treated as 1 and gives one digit.
void TMainForm::FitEvidenceColumn(std::int32_t evidences) {
  // Digits are of one width in the fonts in use: the widest counts of a
  // base have as many as its number of evidences, each of them.
  const QString digits(QString::number(std::max(evidences, 1)).size(), QLatin1Char('0'));
  auto fit = [&digits](QLabel* count, const std::string& label) {
    const QString widest = Text(label).replace(QLatin1Char('0'), digits);
    // The minimum can grow but not shrink: after a large base a small one leaves the label as wide
    // as it was.
    count->setMinimumWidth(std::max(count->minimumWidth(), count->fontMetrics().horizontalAdvance(widest)));
  };
  fit(LabelActiveNum, okb::ActiveCountLabel(0, 0));
  fit(LabelNonactiveNum, okb::NonactiveCountLabel(0));
  // The rows' hints are cached until the layout is run again, and through.
  Panel6->layout()->invalidate();
  Panel6->layout()->activate();
  // Valid because the layout has just been run again; the hint now includes the new label widths.
  const int needed = Panel6->sizeHint().width();
  if (needed <= Panel6->width()) return;
  // The splitter keeps the widths it was given: the column's new one is
  // taken from the switched-off list beside it.
  const QList<int> sizes = Splitter3->sizes();
  Panel6->setFixedWidth(needed);
  // The active list keeps its width, and the switched-off list gets the rest, at least 1 pixel.
  // With a splitter of 760, an active list of 346 and a column of 140, the rest is 274.
  Splitter3->setSizes({sizes.value(0), needed, std::max(1, Splitter3->width() - sizes.value(0) - needed)});
}

void TMainForm::ShowKnowledgeBase() {
  // Again once the window is laid out in its fonts: a base named on the
  // command line is loaded before the window is first shown.
  FitEvidenceColumn(session_.EvidenceCount());
  // The window is the timer's context object, so the call is dropped if the window is gone by
  // then. The count is read anew at that time, in case another base has been loaded meanwhile.
  QTimer::singleShot(0, this, [this] { FitEvidenceColumn(session_.EvidenceCount()); });
  LabelKNBNums->setText(okb::KnowledgeBaseLabelText(session_.KnowledgeBaseLabel(), session_.FileName()));
  // The label may be cut when the window is narrow; the tool tip holds the full file name.
  LabelKNBNums->setToolTip(QFile::decodeName(session_.FileName().c_str()));
  MemoDescription->setPlainText(JoinLines(session_.DescriptionLines()));
  ScrollToStart(MemoDescription);
}

// ---- Protocol ----

std::vector<std::string> TMainForm::DescriptionDisplayLines() const {
  // Gives the description line by line as the memo wraps it, so the protocol breaks its lines
  // where the window does, and the result depends on the memo's width and font.
  std::vector<std::string> lines;
  // An empty text document still has one empty block, which would put a blank line into the
  // protocol.
  if (session_.DescriptionLines().empty()) return lines;
  QTextDocument* document = MemoDescription->document();
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // Asking for the block's rectangle lays it out at the memo's width.
    layout->blockBoundingRect(block);
    const QString text = block.text();
    const QTextLayout* blockLayout = block.layout();
    const int count = blockLayout ? blockLayout->lineCount() : 0;
    // A block without laid-out lines is taken whole, so its text is not lost.
    if (count == 0) {
      lines.push_back(okb::Utf8ToCp1251Lossy(text.toStdString()));
      continue;
    }
    for (int i = 0; i < count; ++i) {
      const QTextLine line = blockLayout->lineAt(i);
      // The positions of a line count from the start of its block. A paragraph of 100 characters
      // wrapped after 60 gives mid(0, 60) and mid(60, 40).
      const QString piece = text.mid(line.textStart(), line.textLength());
      std::string bytes;
      // The exact conversion is tried first; the lossy one steps in if the piece holds a character
      // that CP1251 lacks.
      if (!okb::ToCp1251(piece, bytes)) bytes = okb::Utf8ToCp1251Lossy(piece.toStdString());
      lines.push_back(std::move(bytes));
    }
  }
  return lines;
}

std::vector<std::string> TMainForm::ProtocolLines() const {
  // The time is taken at the call, so the heading shows when the protocol was made and not when
  // the consultation began.
  return okb::BuildProtocol(session_, ProtocolDateTimeText(QDateTime::currentDateTime()), DescriptionDisplayLines());
}

void TMainForm::ActionSaveLogExecute() {
  if (!session_.KnowledgeBaseLoaded()) return;
  TFileRequest request;
  request.caption = QStringLiteral("Сохранение протокола");
  request.filter = QStringLiteral("Файлы протоколов (*.log);;Текстовые файлы (*.txt);;Все файлы (*)");
  request.defaultSuffix = QStringLiteral("log");
  // Offers the file used last time in this window; the first time the dialog gets no suggestion.
  if (!logFileName_.isEmpty()) {
    request.directory = QFileInfo(logFileName_).absolutePath();
    request.selectedFile = logFileName_;
  }
  QString fileName = dialogs_.SaveFileName(this, request);
  if (fileName.isEmpty()) return;
  // Covers a name returned without a suffix: "report" becomes "report.log", while "report.txt"
  // stays as chosen.
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".log");
  // Remembered before writing, so after a failed attempt the dialog offers the same name again.
  logFileName_ = fileName;
  WriteProtocol(fileName, okb::JoinLinesCrLf(ProtocolLines()));
}

// Returns true once the bytes are written. On failure it shows the reason from errorNumber and
// returns false.
bool TMainForm::WriteProtocol(const QString& fileName, const std::string& bytes) {
  int errorNumber = 0;
  // The call reports success as 0, so the comparison must not be turned into a plain truth test.
  if (okb::WriteFileAtomically(QFile::encodeName(fileName).toStdString(), bytes.data(), bytes.size(),
                               &errorNumber) == 0) {
    return true;
  }
  // Both values go into one arg call, which fills the places in a single pass. With two chained
  // calls, a file name containing "%2" would be mistaken for a place to fill.
  Fail(QStringLiteral("Не удалось сохранить протокол в файле\n%1\n%2")
           .arg(fileName, QString::fromUtf8(okb::FileErrorReasonUtf8(errorNumber))));
  return false;
}

// ---- Commands of the preferences and configuration ----

void TMainForm::ActionHelpUserGuideExecute() { okb::ShowHelp(this, dialogs_, 0); }

void TMainForm::ActionHelpAboutExecute() {
  dialogs_.Exec(aboutBox_.get());
}

// Goes through closeEvent, so the exit command asks for confirmation and saves the configuration
// like any other way of closing the window.
void TMainForm::ActionFileExitExecute() { close(); }

// Gives three splitters the wanted size of one pane and leaves the rest, at least 1 pixel, to its
// neighbour; in Splitter3 the middle column keeps its width.
void TMainForm::SetPaneSizes(int questionsHeight, int queryHeight, int resultWidth, int activeWidth) {
  // Raised to the area's own minimum first, so that the remainder is reckoned with the height it
  // will really take. With a splitter height of 500 and an area of 196, the consultation gets 304.
  const int evidence = std::max(questionsHeight, PanelQuestions->minimumSizeHint().height());
  Splitter2->setSizes({std::max(1, Splitter2->height() - evidence), evidence});
  Splitter1->setSizes({std::max(1, Splitter1->height() - queryHeight), queryHeight});
  Splitter4->setSizes({resultWidth, std::max(1, Splitter4->width() - resultWidth)});
  const int column = Splitter3->widget(1)->width();
  Splitter3->setSizes({activeWidth, column, std::max(1, Splitter3->width() - activeWidth - column)});
  // Called by hand because splitterMoved reports dragging by the user and is not emitted by
  // setSizes.
  AlignResultSortGroup();
}

// Runs after each drag of Splitter4 and after SetPaneSizes. If the group needs 230 pixels, a list
// of 193 gives it 230 and a list of 300 gives it 300.
void TMainForm::AlignResultSortGroup() {
  // Under the result list, but never so narrow that its buttons are cut.
  GroupBoxResultsSort->setFixedWidth(
      std::max(Splitter4->sizes().value(0, kResultListWidth), GroupBoxResultsSort->minimumSizeHint().width()));
}
