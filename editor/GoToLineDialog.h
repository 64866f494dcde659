// The dialog of "go to line": the number of a line of the text.
#pragma once

#include <QDialog>

class QLabel;
class QSpinBox;

class TGoToLineDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TGoToLineDialog(QWidget* parent = nullptr);

  // Offers 1 .. lines, proposing current.
  void Prepare(int lines, int current);
  int Line() const;

  QLabel* LabelLine;
  QSpinBox* SpinBoxLine;
};
