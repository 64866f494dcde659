/*
 * Builds a fixed-size modal prompt around one masked entry and lets OK close it only when
 * something was typed. The constructor makes the widgets, sizes the dialog from their finished
 * texts, wires the buttons and F1, and centres it on the primary screen. A caller runs Clear,
 * shows the dialog and, once it is accepted, takes the text from Password; OK goes through
 * BitBtn1Click, Cancel straight to reject.
 */
#include "PasswordForm.h"

#include <QAction>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TFormEnterPassword::TFormEnterPassword(Kind kind, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEnterPassword"));
  setWindowTitle(QStringLiteral("Введите пароль"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = formFont;
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setAlignment(Qt::AlignCenter);
  MaskEditPassword = new QLineEdit(this);
  MaskEditPassword->setObjectName(QStringLiteral("MaskEditPassword"));
  MaskEditPassword->setEchoMode(QLineEdit::Password);
  MaskEditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  Label1->setText(kind == Kind::Read ? QStringLiteral("Введите пароль для чтения базы знаний")
                                     : QStringLiteral("Введите пароль для редактирования базы знаний"));

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  BitBtn1->setAutoDefault(true);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отмена"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  // Buttons in a dialog are auto-default unless told otherwise; with this off, Enter on a focused
  // Cancel still goes to OK.
  BitBtn2->setAutoDefault(false);

  // The design's 253 x 96, or what the prompt's text needs in the font in use.
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(11);
  buttons->addWidget(BitBtn1, 1);
  buttons->addWidget(BitBtn2, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 6, 4, 6);
  column->setSpacing(6);
  column->addWidget(Label1);
  column->addWidget(MaskEditPassword);
  column->addLayout(buttons);
  // Each dimension takes the larger value, so a hint of 300 x 90 gives 300 x 96. The texts and
  // fonts have to be set by now, as the size is not computed again.
  setFixedSize(column->sizeHint().expandedTo(QSize(253, 96)));

  connect(BitBtn1, &QPushButton::clicked, this, &TFormEnterPassword::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = new QAction(this);
  help->setObjectName(QStringLiteral("ActionHelp"));
  help->setShortcut(Qt::Key_F1);
  // The prompt is modal: the main window's F1 cannot reach it.
  help->setShortcutContext(Qt::WindowShortcut);
  // The shortcut works only once its action belongs to a widget; triggering it emits the signal
  // and leaves the dialog open.
  addAction(help);
  connect(help, &QAction::triggered, this, &TFormEnterPassword::HelpRequested);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

void TFormEnterPassword::Clear() {
  // Overwrite before clearing so the old text does not linger in the buffer.
  MaskEditPassword->setText(QString(MaskEditPassword->text().size(), QLatin1Char(' ')));
  MaskEditPassword->clear();
  MaskEditPassword->setFocus();
}

QString TFormEnterPassword::Password() const { return MaskEditPassword->text(); }

// Only emptiness is tested: a single blank is accepted and handed on untrimmed.
void TFormEnterPassword::BitBtn1Click() {
  // An empty entry is no answer: the dialog stays open and says nothing.
  if (MaskEditPassword->text().isEmpty()) return;
  accept();
}
