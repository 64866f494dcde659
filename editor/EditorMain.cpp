/*
 * Builds the editor's main window and carries out its commands: loading, checking and saving a
 * base, and the usual edits on the text or on a password entry. The decisions about files lie with
 * document_, which reaches the user only through the callbacks made in DocumentDialogs; a command
 * gathers the text, calls document_ and then puts the caret, focus and label where the answer
 * says. The text control holds the modified state, and document_ gets a copy of it by signal and
 * again before a load or a close. Actions come first, then the controls, then the menus, because
 * each step uses what the one before it made.
 */
#include "EditorMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <openssl/crypto.h>

#include "AboutBox.h"
#include "CaseLearningMenu.h"
#include "EditorAssist.h"
#include "EditorNavigation.h"
#include "EditorText.h"
#include "HelpViewer.h"
#include "KnowledgeBaseEdit.h"
#include "PasswordForm.h"
#include "QtText.h"
#include "TextSearch.h"
#include "UserDialogs.h"
#include "WidgetMetrics.h"
#include "Utf8Opening.h"

namespace {

const QString kFileFilter = QStringLiteral("Базы знаний (*.okb);;Все файлы (*)");
const QString kErrorCaption = QStringLiteral("Ошибка!");
const QString kWarningCaption = QStringLiteral("Внимание!");

// A copy of a password in Windows-1251 that is wiped when it goes.
class TPasswordBytes {
 public:
  TPasswordBytes() = default;
  // Not copyable, so the password's bytes have one holder and one place where they are wiped.
  TPasswordBytes(const TPasswordBytes&) = delete;
  TPasswordBytes& operator=(const TPasswordBytes&) = delete;
  ~TPasswordBytes() {
    // OPENSSL_cleanse rather than memset, which a compiler may drop for a buffer that is about to
    // be freed.
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  }
  // False when Windows-1251 cannot hold text.
  bool Assign(const QString& text) { return okb::ToCp1251(text, bytes_); }
  // The pointer holds until the next Assign or the end of this object, so whoever keeps the
  // password longer must copy it first.
  const char* CStr() const { return bytes_.c_str(); }
  bool Empty() const { return bytes_.empty(); }

 private:
  std::string bytes_;
};

// Makes an action that owner deletes. The object name matters beyond looks: TEditorAssist finds
// ActionClose by it. An empty hint, shortcut or icon leaves that property at Qt's default; the
// icon "load" becomes the resource ":/editor/icons/load.svg".
QAction* MakeAction(QObject* owner, const char* name, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut, const QString& icon) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QLatin1String(name));
  if (!hint.isEmpty()) {
    action->setToolTip(hint);
    action->setStatusTip(hint);
  }
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (!icon.isEmpty()) action->setIcon(QIcon(QStringLiteral(":/editor/icons/%1.svg").arg(icon)));
  return action;
}

}  // namespace

// The callbacks for document_ are made before a single control exists. That works because they
// capture only this and look the controls up when called, so document_ must not call one until the
// constructor is through.
TFormEditor::TFormEditor(TUserDialogs& dialogs, QWidget* parent, const QString& settingsFolder)
    : QMainWindow(parent), dialogs_(dialogs), document_(DocumentDialogs()) {
  setObjectName(QStringLiteral("FormEditor"));
  setWindowTitle(QStringLiteral("Редактор баз знаний для Ostrel 2.0 +"));
  setWindowIcon(QIcon(QStringLiteral(":/editor/icons/okbeditor.svg")));
  CreateActions();
  CreateControls();
  // Before CreateMenus, which puts the navigation actions for going to a line and going back into
  // the edit menu.
  Navigation = new TEditorNavigation(RichEditKNBText, dialogs_, this);
  CreateMenus();
  // After CreateMenus: the constructor looks up the File1 menu by name to insert its own action.
  // The cast holds because CreateControls makes the text control as a TKnowledgeBaseEdit.
  Assist = new TEditorAssist(this, static_cast<TKnowledgeBaseEdit*>(RichEditKNBText), settingsFolder);
  Cases = new TCaseLearningMenu(this, dialogs_);

  Search = new TTextSearch(RichEditKNBText, dialogs_, this);
  LabelFile = new QLabel(this);
  LabelFile->setObjectName(QStringLiteral("LabelFile"));
  // Index 0 puts the file name to the left of the check label and the switches, which Assist has
  // already added to the status bar.
  statusBar()->insertPermanentWidget(0, LabelFile);
  connect(RichEditKNBText->document(), &QTextDocument::modificationChanged, this, &TFormEditor::UpdateFileLabel);
  // Keeps the copy of the modified state in document_ in step while the user types. The load and
  // close commands still read it afresh.
  connect(RichEditKNBText->document(), &QTextDocument::modificationChanged, this,
          [this](bool modified) { document_.SetModified(modified); });
  UpdateFileLabel();
  AboutBox = new TAboutBox(TAboutBox::Program::Editor, this);
  PasswordForm = new TFormEnterPassword(TFormEnterPassword::Kind::Edit, this);
  PasswordForm->setObjectName(QStringLiteral("FormEnterPassword"));

  resize(620, 425);
  setMinimumSize(512, 300);
  okb::KeepMinimumWidthForLayout(this, 512);  // the password strip's labels whole
  // A session may have no primary screen; the window is then left wherever the system puts it.
  // Otherwise it is centred in the area free of panels: at 620 x 425 in a free area of 1920 x 1080
  // from the origin, the centre (959, 539) gives the corner (649, 327).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }

  // The signals tell of changes only, so the label and the action states are set once by hand for
  // the empty text the window starts with.
  UpdateCaretLabel();
  UpdateEditActions();
  UpdateCheckAction();
  RichEditKNBText->setFocus();
}

TFormEditor::~TFormEditor() {
  // The window still has the focus while QWidget's destructor hides it: the
  // focus change it announces must not reach this half-destroyed editor.
  disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// Makes the actions that the toolbar, the context menu and the menu bar share, so disabling one
// greys it in all of them and stops its key. Must run before CreateControls and CreateMenus, which
// add these pointers.
void TFormEditor::CreateActions() {
  ActionLoadKNB = MakeAction(this, "ActionLoadKNB", QStringLiteral("&Загрузить базу знаний..."),
                             QStringLiteral("Загрузить базу знаний из файла"), Qt::Key_F2, QStringLiteral("load"));
  // Ctrl+O as well: what every program opens a file with.
  ActionLoadKNB->setShortcuts({QKeySequence(Qt::Key_F2), QKeySequence(Qt::CTRL | Qt::Key_O)});
  ActionSaveKNB = MakeAction(this, "ActionSaveKNB", QStringLiteral("&Сохранить базу знаний..."),
                             QStringLiteral("Сохранить базу знаний в файле"), Qt::Key_F4, QStringLiteral("save"));
  ActionQuickSave = MakeAction(this, "ActionQuickSave", QStringLiteral("Со&хранить"),
                               QStringLiteral("Сохранить базу знаний в тот же файл"),
                               QKeySequence(Qt::CTRL | Qt::Key_S), QString());
  ActionCheckKNB = MakeAction(this, "ActionCheckKNB", QStringLiteral("&Проверить базу знаний..."),
                              QStringLiteral("Проверить базу знаний"), Qt::Key_F3, QStringLiteral("check"));
  ActionUserGuide = MakeAction(this, "ActionUserGuide", QStringLiteral("&Руководство пользователя"),
                               QStringLiteral("Руководство пользователя"), Qt::Key_F1, QStringLiteral("guide"));
  EditCopy = MakeAction(this, "EditCopy", QStringLiteral("&Копировать"), QStringLiteral("Копировать"),
                        QKeySequence(Qt::CTRL | Qt::Key_C), QStringLiteral("copy"));
  EditCut = MakeAction(this, "EditCut", QStringLiteral("&Вырезать"), QStringLiteral("Вырезать"),
                       QKeySequence(Qt::CTRL | Qt::Key_X), QStringLiteral("cut"));
  EditDelete = MakeAction(this, "EditDelete", QStringLiteral("О&чистить"), QStringLiteral("Очистить"),
                          QKeySequence(Qt::CTRL | Qt::Key_Delete), QStringLiteral("delete"));
  EditPaste = MakeAction(this, "EditPaste", QStringLiteral("Вст&авить"), QStringLiteral("Вставить"),
                         QKeySequence(Qt::CTRL | Qt::Key_V), QStringLiteral("paste"));
  EditSelectAll = MakeAction(this, "EditSelectAll", QStringLiteral("В&ыделить всё"), QStringLiteral("Выделить всё"),
                             QKeySequence(Qt::CTRL | Qt::Key_A), QString());
  EditUndo = MakeAction(this, "EditUndo", QStringLiteral("&Отмена"), QStringLiteral("Отмена"),
                        QKeySequence(Qt::ALT | Qt::Key_Backspace), QStringLiteral("undo"));
  // Ctrl+Z as well: what every Linux program undoes with.
  EditUndo->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Backspace), QKeySequence(Qt::CTRL | Qt::Key_Z)});
  EditRedo = MakeAction(this, "EditRedo", QStringLiteral("&Повторить"), QStringLiteral("Повторить отменённое"),
                        QKeySequence(Qt::CTRL | Qt::Key_Y), QString());
  // Replaces the single key given to MakeAction, so the list has to repeat Ctrl+Y to keep it.
  EditRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  EditFind = MakeAction(this, "EditFind", QStringLiteral("&Найти..."), QStringLiteral("Найти"),
                        QKeySequence(Qt::CTRL | Qt::Key_F), QStringLiteral("find"));
  EditReplace = MakeAction(this, "EditReplace", QStringLiteral("&Заменить..."), QStringLiteral("Заменить"),
                           QKeySequence(Qt::CTRL | Qt::Key_H), QStringLiteral("replace"));
  ActionClose = MakeAction(this, "ActionClose", QStringLiteral("В&ыход"), QString(), QKeySequence(), QString());
  HelpAbout1 = MakeAction(this, "HelpAbout1", QStringLiteral("&О программе..."), QString(), QKeySequence(), QString());

  for (QAction* action : {ActionLoadKNB, ActionSaveKNB, ActionQuickSave, ActionCheckKNB, ActionUserGuide, EditCopy,
                          EditCut, EditDelete, EditPaste, EditSelectAll, EditUndo, EditRedo, EditFind, EditReplace,
                          ActionClose, HelpAbout1}) {
    addAction(action);  // shortcuts work wherever the focus is in the window
  }

  connect(ActionLoadKNB, &QAction::triggered, this, &TFormEditor::ActionLoadKNBExecute);
  connect(ActionSaveKNB, &QAction::triggered, this, &TFormEditor::ActionSaveKNBExecute);
  connect(ActionQuickSave, &QAction::triggered, this, &TFormEditor::ActionQuickSaveExecute);
  connect(EditRedo, &QAction::triggered, this, &TFormEditor::EditRedoExecute);
  connect(ActionCheckKNB, &QAction::triggered, this, &TFormEditor::ActionCheckKNBExecute);
  connect(ActionUserGuide, &QAction::triggered, this, &TFormEditor::ActionUserGuideExecute);
  connect(EditCopy, &QAction::triggered, this, &TFormEditor::EditCopyExecute);
  connect(EditCut, &QAction::triggered, this, &TFormEditor::EditCutExecute);
  connect(EditDelete, &QAction::triggered, this, &TFormEditor::EditDeleteExecute);
  connect(EditPaste, &QAction::triggered, this, &TFormEditor::EditPasteExecute);
  connect(EditSelectAll, &QAction::triggered, this, &TFormEditor::EditSelectAllExecute);
  connect(EditUndo, &QAction::triggered, this, &TFormEditor::EditUndoExecute);
  // A lambda, because Search is created only after this connection is made: the pointer is read
  // when the command runs, not now.
  connect(EditFind, &QAction::triggered, this, [this] { Search->EditFindExecute(); });
  connect(EditReplace, &QAction::triggered, this, [this] { Search->EditReplaceExecute(); });
  connect(ActionClose, &QAction::triggered, this, &QWidget::close);
  connect(HelpAbout1, &QAction::triggered, this, &TFormEditor::HelpAbout1Click);
}

// Lays out the toolbar, the password strip and the text, then connects their signals. The handlers
// use Assist, which is created later, so nothing here may ask for the context menu yet.
void TFormEditor::CreateControls() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(20, 20));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar1->addAction(ActionLoadKNB);
  ToolBar1->addAction(ActionSaveKNB);
  ToolBar1->addSeparator();
  ToolBar1->addAction(EditUndo);
  ToolBar1->addSeparator();
  ToolBar1->addAction(EditCut);
  ToolBar1->addAction(EditCopy);
  ToolBar1->addAction(EditPaste);
  ToolBar1->addSeparator();
  ToolBar1->addAction(EditFind);
  ToolBar1->addAction(EditReplace);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionCheckKNB);
  ToolBar1->addSeparator();
  ToolBar1->addAction(ActionUserGuide);
  ToolBar1->addSeparator();
  // Buttons of the design's 25 x 25: at the smallest width the caret label
  // beside them keeps room for a line number of six digits.
  for (QAction* action : ToolBar1->actions()) {
    // Separators have widgets too and keep their own width. The caret label joins the toolbar
    // after this loop; added earlier, it would be squeezed to a button's size as well.
    if (QWidget* button = ToolBar1->widgetForAction(action); button && !action->isSeparator()) button->setFixedSize(25, 25);
  }
  LabelInfo = new QLabel(ToolBar1);
  LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
  LabelInfo->setToolTip(QStringLiteral("Позиция курсора"));
  LabelInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  LabelInfo->setContentsMargins(2, 0, 2, 0);
  ToolBar1->addWidget(LabelInfo);
  addToolBar(Qt::TopToolBarArea, ToolBar1);

  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("Panel1"));
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  Panel3 = new QFrame(central);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  Panel3->setMinimumHeight(29);
  auto* strip = new QHBoxLayout(Panel3);
  strip->setContentsMargins(6, 3, 6, 3);
  strip->setSpacing(6);
  MaskEditEdit = new QLineEdit(Panel3);
  MaskEditEdit->setObjectName(QStringLiteral("MaskEditEdit"));
  MaskEditOpen = new QLineEdit(Panel3);
  MaskEditOpen->setObjectName(QStringLiteral("MaskEditOpen"));
  for (QLineEdit* entry : {MaskEditEdit, MaskEditOpen}) {
    entry->setEchoMode(QLineEdit::Password);
    // 42 is the code of the asterisk, the same character the minimum width below is measured with.
    // Change one and the other must follow.
    entry->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The design width, narrower when the window is: the labels beside stay whole.
    entry->setMinimumWidth(okb::LineEditWidthFor(entry, QString(8, QLatin1Char('*'))));
    entry->setMaximumWidth(121);
  }
  MaskEditEdit->setToolTip(QStringLiteral("Пустой пароль: база знаний сохраняется открытым текстом"));
  MaskEditOpen->setToolTip(QStringLiteral("Пустой пароль: базу знаний можно читать без пароля"));
  Label2 = new QLabel(QStringLiteral("Пароль на &редактирование"), Panel3);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setBuddy(MaskEditEdit);
  Label3 = new QLabel(QStringLiteral("Пароль на &чтение"), Panel3);
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setBuddy(MaskEditOpen);
  Bevel1 = new QFrame(Panel3);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::VLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  strip->addWidget(Label2);
  strip->addWidget(MaskEditEdit);
  strip->addSpacing(4);
  strip->addWidget(Bevel1);
  strip->addSpacing(4);
  strip->addWidget(Label3);
  strip->addWidget(MaskEditOpen);
  strip->addStretch(1);
  column->addWidget(Panel3);

  // Whatever the type of the member, the object must stay a TKnowledgeBaseEdit: the constructor
  // and EditPasteExecute cast to it without a check.
  RichEditKNBText = new TKnowledgeBaseEdit(central);
  RichEditKNBText->setObjectName(QStringLiteral("RichEditKNBText"));
  RichEditKNBText->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEditKNBText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  RichEditKNBText->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  RichEditKNBText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The control then emits customContextMenuRequested instead of opening Qt's standard menu.
  RichEditKNBText->setContextMenuPolicy(Qt::CustomContextMenu);
  // A tab is no character of the language (it ends the text for the loader),
  // so Tab moves the focus as in every form, rather than spoiling the base.
  RichEditKNBText->setTabChangesFocus(true);
  column->addWidget(RichEditKNBText, 1);
  setCentralWidget(central);

  // Serves as a list of actions: Assist copies them into a new menu for each click and adds the
  // lookup commands there.
  PopupMenuEdit = new QMenu(this);
  PopupMenuEdit->setObjectName(QStringLiteral("PopupMenuEdit"));
  PopupMenuEdit->addAction(EditUndo);
  PopupMenuEdit->addSeparator();
  PopupMenuEdit->addAction(EditCut);
  PopupMenuEdit->addAction(EditCopy);
  PopupMenuEdit->addAction(EditPaste);
  PopupMenuEdit->addSeparator();
  PopupMenuEdit->addAction(EditDelete);
  PopupMenuEdit->addAction(EditSelectAll);
  connect(RichEditKNBText, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    Assist->ShowContextMenu(PopupMenuEdit, at);
  });
  // Shift+F10 opens the context menu at the caret, as the Menu key does.
  auto* menuKey = new QAction(RichEditKNBText);
  menuKey->setObjectName(QStringLiteral("ActionContextMenu"));
  menuKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
  // Answers only while the text itself has the focus, so the key does not open the text's menu
  // from a password entry.
  menuKey->setShortcutContext(Qt::WidgetShortcut);
  RichEditKNBText->addAction(menuKey);
  // The caret's rectangle is in viewport coordinates, as is the point the right click delivers, so
  // both ways suit ShowContextMenu.
  connect(menuKey, &QAction::triggered, this,
          [this] { Assist->ShowContextMenu(PopupMenuEdit, RichEditKNBText->cursorRect().center()); });

  // The caret label and the action states follow the controls' own signals.
  connect(RichEditKNBText, &QPlainTextEdit::cursorPositionChanged, this, &TFormEditor::UpdateCaretLabel);
  // The text's undo, redo and selection states are remembered in flags because the actions may be
  // showing a password entry's state when the signal comes. UpdateEditActions returns to the flags
  // once the focus leaves the entry.
  connect(RichEditKNBText, &QPlainTextEdit::undoAvailable, this, [this](bool available) {
    textCanUndo_ = available;
    UpdateEditActions();
  });
  connect(RichEditKNBText, &QPlainTextEdit::redoAvailable, this, [this](bool available) {
    textCanRedo_ = available;
    UpdateEditActions();
  });
  connect(RichEditKNBText, &QPlainTextEdit::copyAvailable, this, [this](bool available) {
    textHasSelection_ = available;
    UpdateEditActions();
  });
  connect(RichEditKNBText, &QPlainTextEdit::textChanged, this, &TFormEditor::UpdateCheckAction);
  for (QLineEdit* entry : {MaskEditEdit, MaskEditOpen}) {
    // QLineEdit has no signal for undo or redo becoming available, so each change of its text or
    // selection prompts a fresh look.
    connect(entry, &QLineEdit::selectionChanged, this, &TFormEditor::UpdateEditActions);
    connect(entry, &QLineEdit::textChanged, this, &TFormEditor::UpdateEditActions);
  }
  // A signal of the whole application: it comes for focus moves in dialogs too, and the slot has
  // to cope with a focus that lies outside this window or nowhere.
  connect(qApp, &QApplication::focusChanged, this, &TFormEditor::UpdateEditActions);
}

// Builds the menu bar from the actions made earlier. The object names are part of the contract:
// the assist looks for File1 to place its switch before the exit command.
void TFormEditor::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file = bar->addMenu(QStringLiteral("&Файл"));
  file->setObjectName(QStringLiteral("File1"));
  file->addAction(ActionLoadKNB);
  file->addAction(ActionSaveKNB);
  file->addAction(ActionQuickSave);
  file->addSeparator();
  file->addAction(ActionClose);

  QMenu* edit = bar->addMenu(QStringLiteral("&Правка"));
  edit->setObjectName(QStringLiteral("Edit1"));
  edit->addAction(EditUndo);
  edit->addAction(EditRedo);
  edit->addSeparator();
  edit->addAction(EditCut);
  edit->addAction(EditCopy);
  edit->addAction(EditPaste);
  edit->addSeparator();
  edit->addAction(EditDelete);
  edit->addAction(EditSelectAll);
  edit->addSeparator();
  edit->addAction(EditFind);
  edit->addAction(EditReplace);
  edit->addAction(Navigation->EditGoToLine);
  edit->addAction(Navigation->EditGoBack);
  edit->addSeparator();
  edit->addAction(ActionCheckKNB);

  QMenu* help = bar->addMenu(QStringLiteral("&Справка"));
  help->setObjectName(QStringLiteral("Help1"));
  help->addAction(ActionUserGuide);
  help->addAction(HelpAbout1);

  // The menus' keys are Cyrillic letters; with a Latin keyboard layout the
  // same menus answer to the Latin letter of their name (F, P, H) and to the
  // key that carries their letter in the Russian layout (A, G, C).
  const struct {
    QMenu* menu;
    Qt::Key keys[2];
  } latinKeys[] = {{file, {Qt::Key_F, Qt::Key_A}}, {edit, {Qt::Key_P, Qt::Key_G}}, {help, {Qt::Key_H, Qt::Key_C}}};
  for (const auto& entry : latinKeys) {
    for (const Qt::Key key : entry.keys) {
      // The shortcut belongs to the window, so it works from the text as well as from the entries.
      // Two are made for each menu: Alt+F and Alt+A both open the first one.
      auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
      QMenu* menu = entry.menu;
      // The menu pointer is captured by value: the table is a local array and is gone by the time
      // the key is pressed.
      connect(shortcut, &QShortcut::activated, this, [bar, menu] { bar->setActiveAction(menu->menuAction()); });
    }
  }
}

// ---- state of the controls ------------------------------------------------

void TFormEditor::UpdateCaretLabel() {
  const QTextCursor caret = RichEditKNBText->textCursor();
  LabelInfo->setText(QStringLiteral("( %1 строка, %2 столбец )")
                         .arg(caret.blockNumber() + 1)
                         .arg(caret.positionInBlock() + 1));
}

// Decides what the edit commands act on: a password entry only while it has the focus, otherwise
// the text, even if the focus is on a list, in another window or nowhere. The commands and
// UpdateEditActions both ask here, so what is enabled matches what would be changed.
QWidget* TFormEditor::EditTarget() const {
  QWidget* focus = QApplication::focusWidget();
  if (focus == MaskEditEdit || focus == MaskEditOpen) return focus;
  return RichEditKNBText;
}

// Shows the state of whichever control EditTarget names. If the text can be undone but the focus
// is in an untouched password entry, undo is greyed, and it comes back when the focus leaves the
// entry.
void TFormEditor::UpdateEditActions() {
  if (auto* entry = qobject_cast<QLineEdit*>(EditTarget())) {
    EditUndo->setEnabled(entry->isUndoAvailable());
    EditRedo->setEnabled(entry->isRedoAvailable());
    // A password entry never gives its text away, so there is nothing to copy.
    EditCopy->setEnabled(false);
    EditCut->setEnabled(false);
    return;
  }
  EditUndo->setEnabled(textCanUndo_);
  EditRedo->setEnabled(textCanRedo_);
  EditCopy->setEnabled(textHasSelection_);
  EditCut->setEnabled(textHasSelection_);
}

// Takes the modified mark from the text and the name from document_, so it must be called after
// either changes. The name has no signal of its own here, hence the calls after loading and
// saving.
void TFormEditor::UpdateFileLabel() {
  const bool modified = RichEditKNBText->document()->isModified();
  const QString fileName = FileName();
  const QString name = fileName.isEmpty() ? QStringLiteral("Новая база знаний") : QFileInfo(fileName).fileName();
  LabelFile->setText(modified ? QStringLiteral("%1 (изменён)").arg(name) : name);
  LabelFile->setToolTip(fileName.isEmpty() ? QString() : QDir::toNativeSeparators(fileName));
}

// Disabling the action also silences F3 and the toolbar button, so an empty text cannot be checked
// from any of them.
void TFormEditor::UpdateCheckAction() { ActionCheckKNB->setEnabled(!RichEditKNBText->document()->isEmpty()); }

// ---- standard edit actions ------------------------------------------------

void TFormEditor::EditCopyExecute() {
  // Does nothing while a password entry has the focus, rather than copying a selection from the
  // text that the user is not working in.
  if (EditTarget() == RichEditKNBText) RichEditKNBText->copy();
}

void TFormEditor::EditCutExecute() {
  if (EditTarget() == RichEditKNBText) RichEditKNBText->cut();
}

void TFormEditor::EditDeleteExecute() {
  if (auto* entry = qobject_cast<QLineEdit*>(EditTarget())) {
    // With a selection, del() removes just that; without one it would take the character after the
    // caret, so the call is skipped.
    if (entry->hasSelectedText()) entry->del();
    return;
  }
  // Without a selection, what Ctrl+Del does in any text control: the rest
  // of the word after the caret goes.
  QTextCursor caret = RichEditKNBText->textCursor();
  // The selection runs to the start of the next word, so the gap goes as well: from the start of
  // "one two" only "two" is left. At the end of the text the caret cannot move, the selection
  // stays empty and nothing is removed.
  if (!caret.hasSelection()) caret.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
  if (caret.hasSelection()) {
    // Removing through the cursor keeps the edit in the undo history.
    caret.removeSelectedText();
    RichEditKNBText->setTextCursor(caret);
  }
}

void TFormEditor::EditPasteExecute() {
  if (auto* entry = qobject_cast<QLineEdit*>(EditTarget())) {
    entry->paste();
  } else {
    // The text goes through the control's own PasteText instead of QPlainTextEdit::paste; a new
    // way of pasting should take the same path.
    static_cast<TKnowledgeBaseEdit*>(RichEditKNBText)->PasteText();
  }
}

void TFormEditor::EditSelectAllExecute() {
  if (auto* entry = qobject_cast<QLineEdit*>(EditTarget())) {
    entry->selectAll();
  } else {
    RichEditKNBText->selectAll();
  }
}

void TFormEditor::EditRedoExecute() {
  if (auto* entry = qobject_cast<QLineEdit*>(EditTarget())) {
    entry->redo();
  } else {
    RichEditKNBText->redo();
  }
}

void TFormEditor::EditUndoExecute() {
  if (auto* entry = qobject_cast<QLineEdit*>(EditTarget())) {
    entry->undo();
  } else {
    RichEditKNBText->undo();
  }
}

// ---- file commands ----------------------------------------------------------

okb::TDocumentDialogs TFormEditor::DocumentDialogs() {
  // The callbacks through which document_ asks, tells and shows things without knowing any widget.
  // They capture this, so document_ must not use them after the window is gone.
  okb::TDocumentDialogs d;
  d.editPassword = [this](std::string& password) {
    // Cleared before the form opens, so nothing from an earlier prompt is in it, and again on
    // either way out, so the typed password does not stay in the form.
    PasswordForm->Clear();
    if (dialogs_.Exec(PasswordForm) != QDialog::Accepted) {
      PasswordForm->Clear();
      return okb::TPromptResult::Cancelled;
    }
    // Holds the converted password only until the callback returns and is then wiped; the caller's
    // string receives a copy of its own.
    TPasswordBytes bytes;
    const bool representable = bytes.Assign(PasswordForm->Password());
    PasswordForm->Clear();
    if (!representable) return okb::TPromptResult::NotRepresentable;
    password = bytes.CStr();
    return okb::TPromptResult::Given;
  };
  d.tell = [this](const okb::TDocumentNotice& notice) {
    QString text = QString::fromStdString(notice.text);
    // The notice's text has a place marker for the file, filled here with the name in the system's
    // form. A notice without a file skips arg, which would otherwise warn about a marker it cannot
    // find.
    if (!notice.file.empty()) text = text.arg(QDir::toNativeSeparators(QFile::decodeName(notice.file.c_str())));
    if (notice.kind == okb::TDocumentNotice::Kind::Error) {
      ShowError(text);
    } else {
      dialogs_.Message(this, text, kWarningCaption, QMessageBox::Warning, QMessageBox::Ok);
    }
  };
  d.ask = [this](const okb::TDocumentQuestion& question) {
    // The default button is Yes only for the question about reading as UTF-8. For the others it is
    // No, so that pressing Enter out of habit does not agree to them.
    const bool proposeYes = question.kind == okb::TDocumentQuestion::Kind::ReadAsUtf8;
    return dialogs_.Message(this, QString::fromStdString(question.text),
                            proposeYes ? kWarningCaption : QStringLiteral("Подтвердите"), QMessageBox::Warning,
                            QMessageBox::Yes | QMessageBox::No,
                            proposeYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
  };
  d.saveFirst = [this](const std::string& question) {
    const QMessageBox::StandardButton answer = dialogs_.Message(
        this, QString::fromStdString(question), kWarningCaption, QMessageBox::Warning,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) return okb::TSaveFirst::Save;
    // An answer other than Yes or No counts as Cancel, so dismissing the question does not discard
    // the text.
    return answer == QMessageBox::No ? okb::TSaveFirst::DoNotSave : okb::TSaveFirst::Cancel;
  };
  // Lets document_ start a full save from inside one of its own calls. The command returns
  // nothing, so the outcome is read from SaveSucceeded, which SaveText sets on each run.
  d.save = [this] {
    ActionSaveKNBExecute();
    return SaveSucceeded;
  };
  d.saveFileName = [this]() -> std::string {
    TFileRequest request;
    request.caption = QStringLiteral("Сохранение базы знаний");
    request.filter = kFileFilter;
    request.defaultSuffix = QStringLiteral("okb");
    request.selectedFile = FileName();
    if (!request.selectedFile.isEmpty()) request.directory = QFileInfo(request.selectedFile).absolutePath();
    // Noted before the dialog opens, because afterwards the focused widget can no longer be asked
    // for. It gets the focus back only if it belongs to this window; otherwise the text does.
    QWidget* focus = QApplication::focusWidget();
    const QString name = dialogs_.SaveFileName(this, request);
    // The dialog's overwrite question leaves the focus nowhere: typing would
    // be lost until the user clicks into the window.
    activateWindow();
    (focus && focus->window() == this ? focus : RichEditKNBText)->setFocus();
    return QFile::encodeName(name).toStdString();
  };
  d.showText = [this](std::string_view bytes, bool readAsUtf8, bool modified) {
    // The loaded base's passwords are never shown: it is saved protected
    // again only when the user types them anew.
    MaskEditEdit->clear();
    MaskEditOpen->clear();
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto count = static_cast<std::uint32_t>(bytes.size());
    RichEditKNBText->setPlainText(readAsUtf8 ? okb::Utf8ToEditorText(bytes) : okb::Cp1251ToEditorText(data, count));
    // Must follow setPlainText, which resets the modified state along with the undo history. The
    // caller may want a freshly shown text to count as modified.
    RichEditKNBText->document()->setModified(modified);
    // Remembered places and the list of uses refer to lines of the previous text, so they are
    // dropped as soon as the new one is in.
    Navigation->Forget();
    Assist->TextReplaced();
    UpdateFileLabel();
    UpdateCaretLabel();
  };
  d.busy = [](bool on) {
    if (on) {
      // Override cursors stack up: each call with true needs its call with false, or the wait
      // cursor stays.
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  };
  return d;
}

// The opposite of the encodeName calls: document_ keeps the name as the bytes the file system
// uses, and the window works with a QString.
QString TFormEditor::FileName() const { return QFile::decodeName(document_.FileName().c_str()); }

void TFormEditor::ShowError(const QString& text) { dialogs_.Message(this, text, kErrorCaption, QMessageBox::Critical); }

// Asks about unsaved changes before the file dialog. If the user backs out of either one, the text
// stays as it is.
void TFormEditor::ActionLoadKNBExecute() {
  // The control does not announce every change of its modified state: it is
  // read afresh before the question.
  document_.SetModified(RichEditKNBText->document()->isModified());
  if (!document_.MayDiscard(okb::TDiscard::BeforeLoading)) return;

  TFileRequest request;
  request.caption = QStringLiteral("Загрузка базы знаний");
  request.filter = kFileFilter;
  request.selectedFile = FileName();
  if (!request.selectedFile.isEmpty()) request.directory = QFileInfo(request.selectedFile).absolutePath();
  const QString name = dialogs_.OpenFileName(this, request);
  if (name.isEmpty()) return;
  LoadFile(name);
}

// Asks nothing about unsaved changes, so a caller with a text that may be modified must do that
// first, as ActionLoadKNBExecute does. The new text arrives through the showText callback while
// Load runs.
void TFormEditor::LoadFile(const QString& name) {
  document_.Load(QFile::encodeName(name).toStdString());
  // Done again after Load returns, so the label shows the name document_ ends up with, however the
  // load went.
  UpdateFileLabel();
}

void TFormEditor::ActionSaveKNBExecute() { SaveText(false); }

void TFormEditor::ActionQuickSaveExecute() { SaveText(true); }

// Fills in only what concerns the text: its bytes, its first character and the place of a
// character Windows-1251 cannot hold. SaveText adds the passwords and the check switch; the check
// command does without them.
void TFormEditor::GatherText(okb::TSaveInput& input) const {
  const QTextDocument& text = *RichEditKNBText->document();
  input.empty = text.isEmpty();
  const QChar first = text.characterAt(0);
  // QTextDocument stores a line break as a paragraph separator, U+2029. It is turned into a
  // newline, so a text that begins with an empty line reports the character the file would have.
  input.firstCharacter = first == QChar::ParagraphSeparator ? U'\n' : first.unicode();
  okb::TTextPosition bad;
  input.representable = okb::DocumentToCp1251(text, input.bytes, &bad);
  input.badLine = bad.line;
  input.badColumn = bad.column;
}

// Hands the text, both passwords and the check switch to document_, then applies the answer to the
// window. The quick flag is only passed on; what it changes is decided in document_.
void TFormEditor::SaveText(bool quick) {
  okb::TSaveInput input;
  GatherText(input);
  // Pairs each password in input with the entry it is typed in. The bindings copy pointers, so the
  // writes below land in input itself.
  for (auto [entry, control] : {std::pair{&input.editPassword, MaskEditEdit}, {&input.readPassword, MaskEditOpen}}) {
    TPasswordBytes bytes;
    // Kept apart from representable so that a password Windows-1251 cannot hold is not mistaken
    // for an empty one: it arrives as typed, not representable and without bytes.
    entry->typed = !control->text().isEmpty();
    entry->representable = bytes.Assign(control->text());
    if (entry->representable) entry->bytes.Assign(bytes.CStr());
  }
  input.checkBeforeSaving = Assist->ActionCheckBeforeSaving->isChecked();

  okb::TDocumentPlace place;
  SaveSucceeded = document_.Save(input, quick, place);
  if (place.line > 0) PlaceCaret(place.line, place.column);
  if (place.editPasswordEntry) MaskEditEdit->setFocus();
  // Only a successful save touches the text's modified state. After a failed or cancelled one it
  // stays as it was, and the next load or close still asks.
  if (SaveSucceeded) RichEditKNBText->document()->setModified(document_.Modified());
  UpdateFileLabel();
}

void TFormEditor::ActionCheckKNBExecute() {
  okb::TSaveInput input;
  GatherText(input);
  okb::TCheckReport report;
  okb::TDocumentPlace place;
  // The message is shown only when Check returns true, but a place is followed either way. The
  // caret moves after the message closes, so the user returns to the text at the fault.
  if (document_.Check(input, report, place)) {
    dialogs_.Message(this, QString::fromStdString(report.text), QString::fromStdString(report.caption),
                     report.fault ? QMessageBox::Critical : QMessageBox::NoIcon);
  }
  if (place.line > 0) PlaceCaret(place.line, place.column);
}

// Moves the caret to a line and column counted from 1, scrolls there and gives the text the focus.
// Saving, checking and the lists under the text all come through here, so the place left behind is
// remembered first for the command that goes back.
void TFormEditor::PlaceCaret(std::int32_t line, std::int32_t column) {
  Navigation->RememberPlace();
  QTextDocument* document = RichEditKNBText->document();
  QTextCursor caret(document);
  const QTextBlock block = document->findBlockByNumber(line - 1);
  if (block.isValid()) {
    // The control counts a line break as one position; the column is placed
    // within its own line, at most at the line's end.
    const int inLine = std::clamp(column - 1, 0, block.length() - 1);
    // The block's length includes its line break, so length minus 1 is the end of the line. For
    // "abc" the length is 4: column 9 gives min(8, 3) = 3, just after the c, and column 0 is
    // raised to position 0.
    caret.setPosition(block.position() + inLine);
  } else {
    // A fault after the last line (the text ended too early).
    caret.movePosition(QTextCursor::End);
  }
  RichEditKNBText->setFocus();
  RichEditKNBText->setTextCursor(caret);
  RichEditKNBText->ensureCursorVisible();
}

void TFormEditor::ActionUserGuideExecute() { okb::ShowHelp(this, dialogs_, 0); }

void TFormEditor::HelpAbout1Click() { dialogs_.Exec(AboutBox); }

// True when the window may close. As before a load, the modified state is read from the text
// itself, since the copy in document_ may lag behind.
bool TFormEditor::FormCloseQuery() {
  document_.SetModified(RichEditKNBText->document()->isModified());
  return document_.MayDiscard(okb::TDiscard::BeforeClosing);
}

// The exit command calls QWidget::close and so arrives here like the window's own close button;
// the question about unsaved changes is therefore asked in one place. Ignoring the event keeps the
// window open.
void TFormEditor::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}
