#include "PasswordForm.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

TFormEnterPassword::TFormEnterPassword(Kind kind, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEnterPassword"));
  setWindowTitle(QStringLiteral("Введите пароль"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setModal(true);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);
  setFixedSize(253, 96);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = formFont;
  bold.setBold(true);
  Label1->setFont(bold);
  MaskEditPassword = new QLineEdit(this);
  MaskEditPassword->setObjectName(QStringLiteral("MaskEditPassword"));
  MaskEditPassword->setEchoMode(QLineEdit::Password);
  MaskEditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
  if (kind == Kind::Read) {
    Label1->setText(QStringLiteral("Введите пароль для чтения базы знаний"));
    Label1->setGeometry(3, 8, 245, 16);
    MaskEditPassword->setGeometry(4, 32, 245, 21);
  } else {
    Label1->setText(QStringLiteral("Введите пароль для редактирования базы знаний"));
    Label1->setGeometry(3, 3, 246, 28);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    MaskEditPassword->setGeometry(4, 34, 245, 21);
  }

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(4, 64, 117, 25);
  BitBtn1->setDefault(true);
  BitBtn1->setAutoDefault(true);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Отмена"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(132, 64, 117, 25);
  BitBtn2->setAutoDefault(false);

  connect(BitBtn1, &QPushButton::clicked, this, &TFormEnterPassword::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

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

void TFormEnterPassword::BitBtn1Click() {
  // An empty entry is no answer: the dialog stays open and says nothing.
  if (MaskEditPassword->text().isEmpty()) return;
  accept();
}
