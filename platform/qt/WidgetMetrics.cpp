#include "WidgetMetrics.h"

#include <QLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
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

void WidenForCaption(QMessageBox& box) {
  QFont bold = box.font();
  bold.setBold(true);
  const int titleHeight = QFontMetrics(bold).height() + 8;
  // The title's text, the window's icon and its three buttons, each about
  // as wide as the title is high, and some air on both sides.
  const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 4 * titleHeight + 2 * titleHeight;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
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
