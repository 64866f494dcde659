// A word-wrapping label that keeps one line wherever the layout gives it the
// room: a word-wrapping QLabel asks for less width and breaks its text even
// where one line would fit.
#pragma once

#include <QLabel>

namespace okb {

class TOneLineFirstLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // One line of the text, or the wrapping minimum where that is wider.
  QSize sizeHint() const override;
};

}  // namespace okb
