/*
 * Computes the label's preferred size from the width of its unwrapped text, with margins, and the
 * height of a single line.
 */
#include "OneLineFirstLabel.h"

#include <algorithm>

namespace okb {

QSize TOneLineFirstLabel::sizeHint() const {
  const QMargins margins = contentsMargins();
  const int oneLine = fontMetrics().horizontalAdvance(text()) + 2 * margin() + margins.left() + margins.right();
  return QSize(std::max(oneLine, QLabel::minimumSizeHint().width()),
               fontMetrics().height() + 2 * margin() + margins.top() + margins.bottom());
}

}  // namespace okb
