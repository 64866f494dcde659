// The chart "График вероятностей": each drawn outcome's probability (0..1)
// over the steps of the consultation (0 = the priors), a legend, the two
// thresholds as dashed lines when the result marks are on (named in the
// legend, off the curves), a tool tip naming the step's evidence and answer.
// Drawn with QPainter by one routine that serves the screen, the PNG and the
// SVG alike.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

// What the chart shows, in the window's own terms (texts converted).
struct TChartData {
  struct TSeries {
    QString name;
    std::vector<float> values;  // index 0 the prior, k after step k
  };
  std::vector<TSeries> series;
  QStringList stepTexts;    // per step from 1: the evidence
  QStringList stepAnswers;  // per step from 1: the answer as listed
  bool thresholds = false;  // draw resultsTrue / resultsFalse
  float resultsTrue = 1.0f;
  float resultsFalse = 0.0f;
  bool percent = false;  // axis labels as percentages
  QString emptyText;     // shown when there is no series
};

class TProbabilityChart : public QWidget {
  Q_OBJECT

 public:
  explicit TProbabilityChart(QWidget* parent = nullptr);

  void SetData(TChartData data);
  const TChartData& Data() const { return data_; }

  // Draws the whole chart into area of any painter (screen, image, SVG).
  void Paint(QPainter& painter, const QRect& area) const;
  // The chart alone as a picture of the given size.
  QImage Image(const QSize& size) const;
  QByteArray Svg(const QSize& size, const QString& title) const;
  // The tool tip at a point of the widget: the step under it, its evidence
  // and answer, and every drawn outcome's value there; empty off the plot.
  QString ToolTipAt(const QPoint& point) const;
  // Colour of series k: every one distinct from the others.
  static QColor SeriesColor(std::size_t k);
  // The first of choices (longest first) that fits width whole; the last one
  // cut with an ellipsis when none does. A label is never clipped mid-word.
  static QString FittingText(const QFontMetrics& metrics, const QStringList& choices, int width);

  QSize sizeHint() const override { return {720, 440}; }
  QSize minimumSizeHint() const override { return {360, 240}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct TLayout {
    QRect plot;
    QRect legend;
  };
  TLayout LayoutFor(const QRect& area, const QFontMetrics& metrics) const;
  // The two thresholds' legend entries: colour, the whole text, the value.
  struct TThresholdEntry {
    QColor color;
    QString text;
    QString value;
  };
  std::vector<TThresholdEntry> ThresholdEntries() const;
  int Steps() const;

  TChartData data_;
};
