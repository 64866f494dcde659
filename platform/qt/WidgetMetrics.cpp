#include "WidgetMetrics.h"

#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace okb {

int PlainTextHeightForLines(QPlainTextEdit* edit, int lines) {
  edit->ensurePolished();
  const QMargins margins = edit->contentsMargins();
  return margins.top() + margins.bottom() + static_cast<int>(edit->document()->documentMargin()) +
         lines * edit->fontMetrics().lineSpacing();
}

void KeepMinimumWidthForLayout(QWidget* window, int designWidth) {
  window->ensurePolished();
  if (QLayout* layout = window->layout()) layout->activate();
  window->setMinimumWidth(std::max(designWidth, window->minimumSizeHint().width()));
}

int LineEditWidthFor(const QWidget* edit, const QString& text) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
  // The text, the line edit's own side margins and a caret's room.
  const QSize contents(edit->fontMetrics().horizontalAdvance(text) + 2 * 2 + 4, edit->fontMetrics().height());
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

}  // namespace okb
