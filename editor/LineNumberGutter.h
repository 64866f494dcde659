// The strip left of the editor's text with the line numbers; it draws what
// TKnowledgeBaseEdit tells it.
#pragma once

#include <QWidget>

class TKnowledgeBaseEdit;

class TLineNumberGutter : public QWidget {
  Q_OBJECT

 public:
  explicit TLineNumberGutter(TKnowledgeBaseEdit* edit);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TKnowledgeBaseEdit* edit_;
};
