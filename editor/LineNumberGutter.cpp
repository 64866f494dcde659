/*
 * Hands both the widget's width and its painting to the editor that owns it, so no drawing state
 * lives here.
 */
#include "LineNumberGutter.h"

#include <QPaintEvent>

#include "KnowledgeBaseEdit.h"

TLineNumberGutter::TLineNumberGutter(TKnowledgeBaseEdit* edit) : QWidget(edit), edit_(edit) {
  setObjectName(QStringLiteral("LineNumberGutter"));
}

QSize TLineNumberGutter::sizeHint() const { return {edit_->GutterWidth(), 0}; }

void TLineNumberGutter::paintEvent(QPaintEvent* event) { edit_->PaintGutter(this, event->rect()); }
