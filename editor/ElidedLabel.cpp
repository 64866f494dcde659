#include "ElidedLabel.h"

#include <QPainter>
#include <QStyle>

QString TElidedLabel::ShownText() const {
  const QFontMetrics metrics = fontMetrics();
  const QString whole = text();
  const int room = contentsRect().width();
  if (metrics.horizontalAdvance(whole) <= room) return whole;
  // A place in parentheses at the end, "(L строка, C столбец)", stays whole.
  const qsizetype open = whole.endsWith(QLatin1Char(')')) ? whole.lastIndexOf(QStringLiteral(" (")) : -1;
  if (open > 0) {
    const QString place = whole.mid(open);
    const int left = room - metrics.horizontalAdvance(place);
    if (left > metrics.horizontalAdvance(QStringLiteral("В…"))) {
      return metrics.elidedText(whole.left(open), Qt::ElideRight, left) + place;
    }
  }
  return metrics.elidedText(whole, Qt::ElideRight, room);
}

QSize TElidedLabel::minimumSizeHint() const {
  // Room for a few letters and the ellipsis: the rest is the tooltip's.
  const QSize whole = QLabel::minimumSizeHint();
  return {std::min(whole.width(), fontMetrics().horizontalAdvance(QStringLiteral("Ошибок…"))), whole.height()};
}

void TElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                        ShownText(), foregroundRole());
}
