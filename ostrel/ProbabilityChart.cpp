/*
 * Turns the series given to SetData into a picture and answers which step or name lies under the
 * mouse. Paint holds all the drawing; paintEvent, Image and Svg only prepare a painter with the
 * widget's font and call it. Paint and ToolTipAt both take their geometry from LayoutFor, so a
 * change of layout there reaches the drawing and the hit test together. The shared state is data_,
 * which the drawing and the tool tips only read.
 */
#include "ProbabilityChart.h"

#include <QBuffer>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kMargin = 8;
constexpr int kSwatch = 14;

QString AxisText(double value, bool percent) {
  return percent ? QStringLiteral("%1 %").arg(value * 100.0, 0, 'f', 0) : QString::number(value, 'f', 1);
}

// Three decimals of a percentage are as fine as five of a probability: 0.25 gives "25.000 %" or
// "0.25000".
QString ValueText(float value, bool percent) {
  return percent ? QStringLiteral("%1 %").arg(static_cast<double>(value) * 100.0, 0, 'f', 3)
                 : QString::number(static_cast<double>(value), 'f', 5);
}

}  // namespace

TProbabilityChart::TProbabilityChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProbabilityChart"));
  setMouseTracking(true);
  // This promises Qt that every pixel is painted, so Qt does not clear the background first. The
  // white fill at the start of Paint keeps the promise; without it old pixels would remain.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TProbabilityChart::SetData(TChartData data) {
  data_ = std::move(data);
  update();
}

QString TProbabilityChart::FittingText(const QFontMetrics& metrics, const QStringList& choices, int width) {
  for (const QString& text : choices) {
    if (metrics.horizontalAdvance(text) <= width) return text;
  }
  // A negative width, possible in a very narrow legend, is raised to 0 before eliding.
  return choices.isEmpty() ? QString() : metrics.elidedText(choices.back(), Qt::ElideRight, std::max(0, width));
}

QColor TProbabilityChart::SeriesColor(std::size_t k) {
  // The eight drawn without asking, then the outcomes added by hand: each a
  // colour of its own, never one of the eight again.
  static const QColor kColors[] = {
      QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
      QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
      QColor(0x00, 0x00, 0x00), QColor(0xbc, 0xbd, 0x22), QColor(0x39, 0x3b, 0x79), QColor(0x84, 0x3c, 0x39),
      QColor(0x63, 0x79, 0x39), QColor(0x7b, 0x41, 0x73), QColor(0xe7, 0xba, 0x52), QColor(0x6b, 0x6e, 0xcf)};
  constexpr std::size_t kNamed = std::size(kColors);
  // The first outcome past the 16 named colours gets hue 0, the next 137, then 274, then 411 - 360
  // = 51. As 137 and 360 share no factor, a hue comes back only after 360 outcomes.
  if (k < kNamed) return kColors[k];
  // Beyond them hues a golden angle apart, darker than the named ones.
  return QColor::fromHsv(static_cast<int>((k - kNamed) * 137 % 360), 255, 140);
}

// The colours here must match those of the dashed lines in Paint, which are written out there a
// second time; the colour is what links a legend entry to its line.
std::vector<TProbabilityChart::TThresholdEntry> TProbabilityChart::ThresholdEntries() const {
  const QString reliable = ValueText(data_.resultsTrue, data_.percent);
  const QString unreliable = ValueText(data_.resultsFalse, data_.percent);
  return {{QColor(0x80, 0, 0), QStringLiteral("порог достоверности ") + reliable, reliable},
          {Qt::gray, QStringLiteral("порог недостоверности ") + unreliable, unreliable}};
}

// The number of the last step in the longest series: five values are the prior and steps 1 to 4,
// so the result is 4. No values and a prior alone both give 0, so callers raise it to 1 before
// dividing.
int TProbabilityChart::Steps() const {
  std::size_t steps = 0;
  for (const auto& s : data_.series) steps = std::max(steps, s.values.size());
  return steps == 0 ? 0 : static_cast<int>(steps) - 1;
}

TProbabilityChart::TLayout TProbabilityChart::LayoutFor(const QRect& area, const QFontMetrics& metrics) const {
  TLayout layout;
  // The legend takes the widest name it can show whole, at most half.
  int legendWidth = 0;
  for (const auto& s : data_.series) legendWidth = std::max(legendWidth, metrics.horizontalAdvance(s.name));
  if (data_.thresholds) {
    for (const TThresholdEntry& entry : ThresholdEntries()) {
      legendWidth = std::max(legendWidth, metrics.horizontalAdvance(entry.text));
    }
  }
  // The extra width is the swatch and three margins: a widest name of 100 pixels asks for 100 + 14
  // + 24 = 138, cut to half the area if that is less.
  legendWidth = data_.series.empty() ? 0 : std::min(legendWidth + kSwatch + 3 * kMargin, area.width() / 2);
  const int axisLabels = std::max(metrics.horizontalAdvance(AxisText(1.0, data_.percent)),
                                  metrics.horizontalAdvance(AxisText(0.5, data_.percent)));
  const int left = area.left() + kMargin + axisLabels + kMargin;
  const int top = area.top() + kMargin + metrics.height() / 2;
  // Below the plot there is room for two lines of text, the step numbers and the axis caption.
  const int bottom = area.bottom() - kMargin - 2 * metrics.height() - kMargin;
  const int right = area.right() - legendWidth - kMargin;
  layout.plot = QRect(QPoint(left, top), QPoint(std::max(left + 1, right), std::max(top + 1, bottom)));
  layout.legend = QRect(QPoint(right + kMargin, top), QPoint(area.right() - kMargin, area.bottom() - kMargin));
  return layout;
}

void TProbabilityChart::Paint(QPainter& painter, const QRect& area) const {
  // The painter belongs to the caller, so its state is saved here and must be restored on each way
  // out, the early return for an empty chart included.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(area, Qt::white);
  const QFontMetrics metrics(painter.font());
  if (data_.series.empty()) {
    painter.setPen(Qt::darkGray);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, data_.emptyText);
    painter.restore();
    return;
  }
  const TLayout layout = LayoutFor(area, metrics);
  const QRect& plot = layout.plot;
  // A chart of priors alone has Steps() 0; counting it as 1 keeps the x scale from dividing by
  // zero.
  const int steps = std::max(1, Steps());
  const auto x = [&](double step) { return plot.left() + step * plot.width() / steps; };
  // Screen y grows downwards, so probability 0 lies on the bottom edge and larger values are
  // subtracted from it.
  const auto y = [&](double p) { return plot.bottom() - p * plot.height(); };

  // Grid and the probability axis.
  painter.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
  for (int k = 0; k <= 10; ++k) painter.drawLine(QPointF(plot.left(), y(k / 10.0)), QPointF(plot.right(), y(k / 10.0)));
  painter.setPen(Qt::black);
  for (int k = 0; k <= 10; k += 2) {
    const QString text = AxisText(k / 10.0, data_.percent);
    const QRectF box(area.left() + kMargin, y(k / 10.0) - metrics.height() / 2.0, plot.left() - area.left() - 2 * kMargin,
                     metrics.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
  }
  // The step axis: a label wherever it fits.
  const int labelWidth = metrics.horizontalAdvance(QString::number(steps)) + kMargin;
  // The smallest spacing at which labels do not collide: labels 22 pixels wide, 100 steps and a
  // plot of 600 pixels give 3.67, rounded up to every 4th step. The double divisor keeps the
  // fraction for ceil.
  const int every = std::max(1, static_cast<int>(std::ceil(labelWidth * steps / std::max(1.0, double(plot.width())))));
  for (int s = 0; s <= Steps(); s += every) {
    painter.setPen(QPen(QColor(0xee, 0xee, 0xee), 1));
    painter.drawLine(QPointF(x(s), plot.top()), QPointF(x(s), plot.bottom()));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x(s) - labelWidth, plot.bottom() + 2, 2 * labelWidth, metrics.height()), Qt::AlignHCenter,
                     QString::number(s));
  }
  painter.drawText(QRectF(plot.left(), plot.bottom() + 2 + metrics.height(), plot.width(), metrics.height()),
                   Qt::AlignHCenter,
                   FittingText(metrics,
                               {QStringLiteral("Шаг консультации (0 — априорные вероятности)"),
                                QStringLiteral("Шаг консультации"), QStringLiteral("Шаг")},
                               plot.width()));
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(plot);

  if (data_.thresholds) {
    const struct {
      float value;
      QColor color;
      QString text;
    } lines[] = {{data_.resultsTrue, QColor(0x80, 0, 0), QStringLiteral("порог достоверности")},
                 {data_.resultsFalse, Qt::gray, QStringLiteral("порог недостоверности")}};
    // The lines alone in the plot: their names go to the legend, where no
    // curve runs under them.
    for (const auto& line : lines) {
      // Clamping keeps the line inside the plot for a threshold outside 0..1; the legend still
      // prints the value as given.
      const double v = std::clamp(static_cast<double>(line.value), 0.0, 1.0);
      painter.setPen(QPen(line.color, 1.5, Qt::DashLine));
      painter.drawLine(QPointF(plot.left(), y(v)), QPointF(plot.right(), y(v)));
    }
  }

  for (std::size_t k = 0; k < data_.series.size(); ++k) {
    const auto& values = data_.series[k].values;
    // Skipped because the path starts at values[0]. The series keeps its legend row.
    if (values.empty()) continue;
    const QColor color = SeriesColor(k);
    QPainterPath path(QPointF(x(0), y(values[0])));
    for (std::size_t s = 1; s < values.size(); ++s) path.lineTo(QPointF(x(double(s)), y(values[s])));
    painter.setPen(QPen(color, 2));
    // The markers of the previous series leave a solid brush behind; without this reset drawPath
    // would fill the area enclosed by the curve.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // Markers are 5 pixels wide and are drawn only where steps lie at least 6 apart: 600 pixels
    // carry them for 100 steps, but not for 101, where the integer quotient is 5.
    if (plot.width() / steps >= 6) {
      painter.setBrush(color);
      for (std::size_t s = 0; s < values.size(); ++s) painter.drawEllipse(QPointF(x(double(s)), y(values[s])), 2.5, 2.5);
    }
  }

  // The legend: a swatch and the name, cut with an ellipsis to fit (the
  // tool tip of the line names it whole).
  painter.setPen(Qt::black);
  int row = layout.legend.top();
  for (std::size_t k = 0; k < data_.series.size() && row + metrics.height() <= layout.legend.bottom(); ++k) {
    painter.fillRect(QRect(layout.legend.left(), row + (metrics.height() - kSwatch / 2) / 2, kSwatch, kSwatch / 2),
                     SeriesColor(k));
    const int textLeft = layout.legend.left() + kSwatch + kMargin / 2;
    const QString name = metrics.elidedText(data_.series[k].name, Qt::ElideRight, layout.legend.right() - textLeft);
    painter.drawText(QRect(textLeft, row, layout.legend.right() - textLeft, metrics.height()), Qt::AlignLeft, name);
    // ToolTipAt finds the row by dividing by this same height plus 2, so the two must change
    // together.
    row += metrics.height() + 2;
  }
  if (data_.thresholds) {
    row += metrics.height() / 2;
    for (const TThresholdEntry& entry : ThresholdEntries()) {
      if (row + metrics.height() > layout.legend.bottom()) break;
      const int middle = row + metrics.height() / 2;
      painter.setPen(QPen(entry.color, 1.5, Qt::DashLine));
      painter.drawLine(QPointF(layout.legend.left(), middle), QPointF(layout.legend.left() + kSwatch, middle));
      painter.setPen(Qt::black);
      const int textLeft = layout.legend.left() + kSwatch + kMargin / 2;
      const int width = layout.legend.right() - textLeft;
      // Where the words do not fit, the value alone: the swatch's colour
      // tells which threshold it is.
      painter.drawText(QRect(textLeft, row, width, metrics.height()), Qt::AlignLeft,
                       FittingText(metrics, {entry.text, entry.value}, width));
      row += metrics.height() + 2;
    }
  }
  painter.restore();
}

void TProbabilityChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  Paint(painter, rect());
}

QImage TProbabilityChart::Image(const QSize& size) const {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font());
  Paint(painter, QRect(QPoint(0, 0), size));
  // Painting must end before the image is handed out, since a painter may not outlive its use of
  // the device.
  painter.end();
  return image;
}

QByteArray TProbabilityChart::Svg(const QSize& size, const QString& title) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setTitle(title);
  // The widget's own resolution makes fonts given in points match the pixel metrics by which Paint
  // places its texts.
  generator.setResolution(logicalDpiX());
  QPainter painter(&generator);
  painter.setFont(font());
  Paint(painter, QRect(QPoint(0, 0), size));
  // The generator writes the document to the buffer when painting ends, so bytes is complete only
  // after this call.
  painter.end();
  return bytes;
}

QString TProbabilityChart::ToolTipAt(const QPoint& point) const {
  if (data_.series.empty()) return {};
  const TLayout layout = LayoutFor(rect(), fontMetrics());
  if (layout.legend.contains(point)) {
    const int row = (point.y() - layout.legend.top()) / (fontMetrics().height() + 2);
    // The threshold entries lie below the names, so their rows run past the series and give no
    // tool tip.
    if (row >= 0 && static_cast<std::size_t>(row) < data_.series.size()) return data_.series[row].name;
    return {};
  }
  // Four pixels of tolerance let the markers on the plot's edges be reached from outside.
  if (!layout.plot.adjusted(-4, -4, 4, 4).contains(point)) return {};
  const int steps = std::max(1, Steps());
  // Rounds to the nearest step: with 4 steps over 600 pixels, an offset of 220 is 1.47 and gives
  // step 1. The clamp catches the tolerance strip and holds a chart of priors alone at step 0.
  const int step = std::clamp(
      static_cast<int>(std::lround(double(point.x() - layout.plot.left()) * steps / std::max(1, layout.plot.width()))), 0,
      Steps());
  QString text;
  if (step == 0) {
    text = QStringLiteral("Шаг 0: априорные вероятности");
  } else {
    const QString evidence = step - 1 < data_.stepTexts.size() ? data_.stepTexts[step - 1] : QString();
    const QString answer = step - 1 < data_.stepAnswers.size() ? data_.stepAnswers[step - 1] : QString();
    // Both texts go into one arg call, which replaces them in a single pass: a "%3" inside the
    // evidence is not taken for the place of the answer.
    text = QStringLiteral("Шаг %1: %2\nОтвет: %3").arg(step).arg(evidence, answer);
  }
  for (const auto& s : data_.series) {
    // Series may differ in length; one that ends before this step is left out.
    if (static_cast<std::size_t>(step) < s.values.size()) {
      text += QStringLiteral("\n%1: %2").arg(ValueText(s.values[step], data_.percent), s.name);
    }
  }
  return text;
}

bool TProbabilityChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    // The tool tip event counts as handled even when there is no text. Other events must reach
    // QWidget::event, which among other things leads to paintEvent.
    return true;
  }
  return QWidget::event(event);
}
