/*
 * Builds the actions of the consultation window and supplies the icons they and the evidence
 * buttons show. The TMainActions constructor first registers the icon resource, then makes each
 * action through MakeAction, which sets the texts with SetActionTexts and looks up the image with
 * MainImage. MainImage maps a number to an SVG file of that resource, so icons can be asked for
 * once a TMainActions has been constructed. The QObject passed as owner owns the actions; the
 * struct itself just holds pointers to them.
 */
#include "MainActions.h"

#include <QAction>
#include <QKeySequence>

// The icons live in a static library: their resource must be registered by
// hand (outside any namespace, as the macro requires).
static void RegisterIconResource() { Q_INIT_RESOURCE(icons); }

namespace {

// The name is the bare file name: "undo" becomes ":/icons/undo.svg". The path is found once
// RegisterIconResource has run.
QIcon IconFile(const char* name) { return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))); }

// Makes one action with owner as its QObject parent, so it is deleted with the owner and must not
// be deleted through TMainActions. An empty shortcut or a negative image leaves that property
// unset.
QAction* MakeAction(QObject* owner, const char* objectName, const QString& caption, const QString& hint,
                    const QKeySequence& shortcut, int image, bool enabled) {
  auto* action = new QAction(owner);
  action->setObjectName(QLatin1String(objectName));
  // Texts go through the same function that the window uses later to change them, so text, icon
  // text and tips stay in step.
  SetActionTexts(action, caption, hint);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (image >= 0) action->setIcon(MainImage(image));
  action->setEnabled(enabled);
  return action;
}

}  // namespace

// The position in kFiles is the number in TMainImage, so the two lists must be changed together.
// Image 8, kImageUndo, picks the ninth name, "undo". A number below 0 or above 9 gives an empty
// icon instead of reading past the array.
QIcon MainImage(int image) {
  static const char* const kFiles[] = {"load-knb", "run",      "reset", "save-log", "load-cfg",
                                       "save-cfg", "settings", "help",  "undo",     "answer-method"};
  if (image < 0 || image >= static_cast<int>(std::size(kFiles))) return {};
  return IconFile(kFiles[image]);
}

QIcon DeactivateGlyph() { return IconFile("deactivate"); }
QIcon ActivateGlyph() { return IconFile("activate"); }

void SetActionTexts(QAction* action, const QString& caption, const QString& hint) {
  action->setText(caption);
  action->setIconText(caption);
  action->setToolTip(hint.isEmpty() ? QString() : hint);
  action->setStatusTip(hint);
}

TMainActions::TMainActions(QObject* owner) {
  // A function-local static is initialised once per process, so a second TMainActions does not
  // register the resource again. It has to come before the first MakeAction, which already loads
  // icons from it.
  static const bool registered = (RegisterIconResource(), true);
  (void)registered;
  // Any negative number would do, as MakeAction sets an icon from 0 upwards.
  constexpr int kNoImage = -1;
  const QKeySequence none;
  ActionLoadKNB = MakeAction(owner, "ActionLoadKNB", QStringLiteral("&Загрузить базу знаний..."),
                             QStringLiteral("Загрузить базу знаний из файла"), Qt::Key_F2, kImageLoadKNB, true);
  // Starts disabled, like the other commands that need a loaded base or an asked question; the
  // window enables them when the session reports its state.
  ActionRun = MakeAction(owner, "ActionRun", QStringLiteral("&Начать консультацию"),
                         QStringLiteral("Начать консультацию с экспертной системой"), Qt::Key_F3, kImageRun,
                         false);
  ActionSaveLog = MakeAction(owner, "ActionSaveLog", QStringLiteral("&Сохранить протокол..."),
                             QStringLiteral("Сохранить протокол консультации в файле"), Qt::Key_F4,
                             kImageSaveLog, false);
  ActionResultsSortAlph = MakeAction(owner, "ActionResultsSortAlph",
                                     QStringLiteral("&Сортировка результатов по именам"), QString(), none,
                                     kNoImage, false);
  ActionResultsSortP = MakeAction(owner, "ActionResultsSortP", QStringLiteral("С&ортировка по вероятностям"),
                                  QString(), none, kNoImage, false);
  ActionUndo = MakeAction(owner, "ActionUndo", QStringLiteral("&Отменить выделенные ответы"),
                          QStringLiteral("Отменить выделенные ответы"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                          kImageUndo, false);
  ActionHelpAbout = MakeAction(owner, "ActionHelpAbout", QStringLiteral("&О программе..."),
                               QStringLiteral("О программе"), none, kNoImage, true);
  ActionHelpUserGuide = MakeAction(owner, "ActionHelpUserGuide", QStringLiteral("&Руководство пользователя"),
                                   QStringLiteral("Руководство пользователя"), Qt::Key_F1, kImageUserGuide, true);
  ActionFileExit = MakeAction(owner, "ActionFileExit", QStringLiteral("В&ыход"), QString(), none, kNoImage, true);
  ActionSettings = MakeAction(owner, "ActionSettings", QStringLiteral("&Предпочтения..."),
                              QStringLiteral("Настройка предпочтений"), Qt::Key_F7, kImageSettings, true);
  ActionLoadCFG = MakeAction(owner, "ActionLoadCFG", QStringLiteral("З&агрузить конфигурацию..."),
                             QStringLiteral("Загрузить конфигурацию из файла"), Qt::Key_F5, kImageLoadCFG, true);
  ActionSaveCFG = MakeAction(owner, "ActionSaveCFG", QStringLiteral("С&охранить конфигурацию..."),
                             QStringLiteral("Сохранить конфигурацию в файле"), Qt::Key_F6, kImageSaveCFG, true);
  ActionResetMainForm = MakeAction(owner, "ActionResetMainForm", QStringLiteral("&Вернуть окну вид по умолчанию"),
                                   QStringLiteral("Вернуть окну вид по умолчанию"), none, kNoImage, true);
  ActionPToK = MakeAction(owner, "ActionPToK", QString(), QStringLiteral("Переключить способ ввода ответа"),
                          Qt::Key_F8, kImagePToK, true);
  ActionSkip = MakeAction(owner, "ActionSkip", QStringLiteral("П&ропустить вопрос"),
                          QStringLiteral("Пропустить вопрос: отключить заданное свидетельство без ответа "
                                         "(его можно включить снова)"),
                          QKeySequence(Qt::CTRL | Qt::Key_P), kNoImage, false);
  // This icon has no number in TMainImage, so the action is made with kNoImage and gets its icon
  // here by file name.
  ActionSkip->setIcon(IconFile("skip"));
  // Shortcuts act wherever the focus is in the window, as an action list's do.
  for (QAction* action : All()) action->setShortcutContext(Qt::WindowShortcut);
}

// The list must name each pointer of the struct: the constructor sets the shortcut context through
// it, and the window adds its actions through it. An action left out would get neither.
std::vector<QAction*> TMainActions::All() const {
  return {ActionLoadKNB, ActionRun,       ActionSaveLog,       ActionResultsSortAlph, ActionResultsSortP,
          ActionUndo,    ActionHelpAbout, ActionHelpUserGuide, ActionFileExit,        ActionSettings,
          ActionLoadCFG, ActionSaveCFG,   ActionResetMainForm, ActionPToK,            ActionSkip};
}
