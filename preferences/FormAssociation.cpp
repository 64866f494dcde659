/*
 * Builds a fixed-size prompt in code and holds the check that decides whether to show it.
 * CheckAssociation opens the prompt only when the preference is on and the association is missing,
 * then stores the check box's state back and registers the program after a yes.
 * CheckAssociationAtFirstIdle puts a once-per-run guard in front of it, kept as a property of the
 * application object. The prompt only collects the answer; registering happens after it has
 * closed.
 */
#include "FormAssociation.h"

#include <QCoreApplication>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "HelpViewer.h"
#include "Preferences.h"
#include "UserDialogs.h"

namespace {

// The help topic of the prompt.
constexpr int kHelpContext = 3;
// The prompt's client width; its height follows from the wrapped texts.
constexpr int kClientWidth = 426;
constexpr int kClientHeight = 153;

// Word wrap makes a label's height depend on its width, which is why the constructor measures the
// layout with totalHeightForWidth. The plain-text format keeps Qt from guessing that a caption is
// rich text.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon) {
  auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

TFormAssociation::TFormAssociation(TUserDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormAssociation"));
  setWindowTitle(QStringLiteral("Предупреждение!"));

  Label1 = NewLabel(this, "Label1",
                    QStringLiteral("   Тип файлов \".okb\" (базы знаний) не ассоциирован с программой \"Ostrel + 2.0\"   "
                                   "(возможно,   другая   программа использует файлы этого типа)."),
                    true);
  Label2 = NewLabel(this, "Label2",
                    QStringLiteral("   Сделать программу  \"Ostrel\"  запускаемой по умолчанию при обращении к файлам "
                                   "\".okb\" ?"),
                    true);
  BitBtnYes = NewButton(this, "BitBtnYes", QStringLiteral("Да"), QStyle::SP_DialogYesButton);
  BitBtnYes->setDefault(true);
  BitBtn2 = NewButton(this, "BitBtn2", QStringLiteral("Нет"), QStyle::SP_DialogNoButton);
  BitBtn1 = NewButton(this, "BitBtn1", QStringLiteral("Справка"), QStyle::SP_DialogHelpButton);
  // With auto-default off, Enter on the focused help button goes to the default button, BitBtnYes,
  // instead of opening the help.
  BitBtn1->setAutoDefault(false);
  CheckBoxCheckAssociation = new QCheckBox(
      QStringLiteral("Информировать об отсутствии ассоциации с программой файлов \".okb\""), this);
  CheckBoxCheckAssociation->setObjectName(QStringLiteral("CheckBoxCheckAssociation"));
  // A starting state only: CheckAssociation sets the box again from the preferences before it
  // shows the prompt.
  CheckBoxCheckAssociation->setChecked(true);
  Label3 = NewLabel(this, "Label3",
                    QStringLiteral("(Данную установку можно позднее изменить в окне настройки предпочтений)"), false);

  ActionHelp = new QAction(QStringLiteral("Справка"), this);
  ActionHelp->setObjectName(QStringLiteral("ActionHelp"));
  ActionHelp->setShortcut(QKeySequence(Qt::Key_F1));
  ActionHelp->setShortcutContext(Qt::WindowShortcut);
  // A shortcut works only for an action added to a widget; without this F1 would do nothing.
  addAction(ActionHelp);
  connect(ActionHelp, &QAction::triggered, this, &TFormAssociation::ActionHelpExecute);
  connect(BitBtn1, &QPushButton::clicked, ActionHelp, &QAction::trigger);
  connect(BitBtnYes, &QPushButton::clicked, this, &TFormAssociation::BitBtnYesClick);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BitBtnYes);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addLayout(buttons);
  layout->addWidget(CheckBoxCheckAssociation);
  layout->addWidget(Label3);

  // Fixed size: the design width, and the height the wrapped texts need.
  const int width = qMax(kClientWidth, layout->minimumSize().width());
  // The larger value wins: texts that need 180 pixels give 180, texts that need 120 still give
  // 153.
  const int height = qMax(kClientHeight, layout->totalHeightForWidth(width));
  setFixedSize(width, height);
}

void TFormAssociation::BitBtnYesClick() { accept(); }

void TFormAssociation::ActionHelpExecute() { okb::ShowHelp(this, dialogs_, kHelpContext); }

void TFormAssociation::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // With an available area of 1920 by 1040 at the origin and a client of 426 by 153, this is (959,
  // 519) minus (212, 76), so the prompt moves to (747, 443).
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

namespace okb {

namespace {

// Once per run: the mark lives with the application object, made in main.
constexpr char kCheckedProperty[] = "okbAssociationCheckedAtFirstIdle";

// An unset property reads as an invalid QVariant, whose toBool is false, so a fresh application
// object counts as due. With no application object the check is not due.
bool FirstIdleDue() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && !app->property(kCheckedProperty).toBool();
}

// The property holds the opposite of due: true means the check has already been made.
void SetFirstIdleDue(bool due) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kCheckedProperty, !due);
}

}  // namespace

bool CheckAssociation(TPreferences& preferences, TUserDialogs& dialogs, QWidget* parent,
                      const TAssociationContext& context) {
  // The setting is tested first, so IsAssociated is not called at all when the user has switched
  // the check off.
  if (!preferences.checkAssociation || IsAssociated(context)) return false;
  TFormAssociation prompt(dialogs, parent);
  prompt.CheckBoxCheckAssociation->setChecked(preferences.checkAssociation);
  const int result = dialogs.Exec(&prompt);
  // Taken whatever the result, so a user who answers no can still switch the question off. The
  // prompt is a local object, so its check box can still be read after it has closed.
  preferences.checkAssociation = prompt.CheckBoxCheckAssociation->isChecked();
  if (result == QDialog::Accepted) {
    QString error;
    if (!RegisterAssociation(context, error)) {
      dialogs.Message(parent, error, QStringLiteral("Ошибка!"), QMessageBox::Critical);
    }
  }
  // Reports that the prompt was shown, even if the user refused or registering failed.
  return true;
}

bool CheckAssociationAtFirstIdle(TPreferences& preferences, TUserDialogs& dialogs, QWidget* parent,
                                 const TAssociationContext& context) {
  if (!FirstIdleDue()) return false;
  // Marked before the prompt opens, because events handled while it is open could bring another
  // idle moment and a second prompt. The run's one check is used up even if CheckAssociation then
  // shows nothing.
  SetFirstIdleDue(false);
  return CheckAssociation(preferences, dialogs, parent, context);
}

void RearmAssociationCheckAtFirstIdleForTests() { SetFirstIdleDue(true); }

}  // namespace okb
