#include "QueryAreaFit.h"

#include <QResizeEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

#include "WidgetMetrics.h"

namespace okb {

namespace {

// The lines the edit's text takes when wrapped at its viewport's width, laid
// out here because the edit lays out only what it has drawn.
int WrappedLines(const QPlainTextEdit* edit) {
  const qreal width = std::max<qreal>(1.0, edit->viewport()->width() - 2 * edit->document()->documentMargin());
  int lines = 0;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout layout(block.text(), edit->font());
    QTextOption option = layout.textOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++lines;
    }
    layout.endLayout();
  }
  return lines;
}

class TTextLinesShown : public QObject {
 public:
  TTextLinesShown(QPlainTextEdit* edit, int minLines, int maxLines)
      : QObject(edit), edit_(edit), viewport_(edit->viewport()), minLines_(minLines), maxLines_(maxLines) {
    viewport_->installEventFilter(this);
    connect(edit->document(), &QTextDocument::contentsChanged, this, &TTextLinesShown::Fit);
    Fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only a new width changes the wrapping; the height is ours. The event's
    // type is looked at first: the edit may be half destroyed when its
    // viewport gets its last events.
    if (event->type() == QEvent::Resize && watched == viewport_) {
      const auto* resize = static_cast<QResizeEvent*>(event);
      if (resize->oldSize().width() != resize->size().width()) Fit();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Fit() {
    const int lines = std::clamp(WrappedLines(edit_), minLines_, maxLines_);
    const int height = PlainTextHeightForLines(edit_, lines);
    if (edit_->minimumHeight() != height) edit_->setMinimumHeight(height);
  }

  QPlainTextEdit* edit_;
  QObject* viewport_;
  int minLines_;
  int maxLines_;
};

}  // namespace

void KeepTextLinesShown(QPlainTextEdit* edit, int minLines, int maxLines) {
  new TTextLinesShown(edit, minLines, maxLines);
}

}  // namespace okb
