/*
 * Builds a small dialog with a labelled spin box and the Ok and Cancel buttons; Prepare fills in
 * the label, range and value for the present text, and Line reads the choice back.
 */
#include "GoToLineDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

TGoToLineDialog::TGoToLineDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormGoToLine"));
  setWindowTitle(QStringLiteral("Переход к строке"));
  LabelLine = new QLabel(this);
  LabelLine->setObjectName(QStringLiteral("LabelLine"));
  SpinBoxLine = new QSpinBox(this);
  SpinBoxLine->setObjectName(QStringLiteral("SpinBoxLine"));
  LabelLine->setBuddy(SpinBoxLine);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LabelLine);
  layout->addWidget(SpinBoxLine);
  layout->addWidget(buttons);
  setMinimumWidth(260);
}

void TGoToLineDialog::Prepare(int lines, int current) {
  LabelLine->setText(QStringLiteral("&Номер строки (от 1 до %1):").arg(lines));
  // The range is set before the value because setValue clamps to it: with 10 lines, a current of
  // 15 becomes 10. A count of 0 still gives the valid range 1 to 1.
  SpinBoxLine->setRange(1, std::max(1, lines));
  SpinBoxLine->setValue(current);
  SpinBoxLine->selectAll();
  SpinBoxLine->setFocus();
}

int TGoToLineDialog::Line() const { return SpinBoxLine->value(); }
