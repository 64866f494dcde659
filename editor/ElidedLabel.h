// A one-line label that gives way to its neighbours: when its text is wider
// than the room it has, it is cut with an ellipsis, but a place in
// parentheses at its end (where a fault stands) is kept whole. The owner
// gives it the whole text as its tooltip; text() is always the whole text.
#pragma once

#include <QLabel>

class TElidedLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

  // The text shown at the label's present width.
  QString ShownText() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
