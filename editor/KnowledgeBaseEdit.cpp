/*
 * Keeps three views of one document in step: the coloured text, the gutter and the marks of the
 * caret line and the fault. Colours are made lazily, block by block, just before drawing, and a
 * stamp on each block tells whether they still hold. What a line or field means comes from
 * TTextStructure, whose SectionsChanged signal brings a new gutter width and a repaint. Tooltips,
 * Ctrl+click and the hand cursor share one path: a mouse position becomes a text cursor, then a
 * field, then an evidence number.
 */
#include "KnowledgeBaseEdit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QToolTip>
#include <algorithm>

#include "LineNumberGutter.h"
#include "TextStructure.h"

namespace {

using okb::TFieldKind;
using okb::TLineRole;

// What the colours of a block were made from; a block whose text or whose
// section changed since is coloured again when it is next drawn.
class TColourStamp : public QTextBlockUserData {
 public:
  // Both numbers must match the block's present state for ColourBlock to leave it alone.
  int revision = -1;
  std::uint64_t generation = 0;
};

QTextCharFormat Foreground(const QColor& colour, bool italic = false) {
  QTextCharFormat format;
  format.setForeground(colour);
  if (italic) format.setFontItalic(true);
  return format;
}

QTextCharFormat FieldFormat(TFieldKind kind) {
  switch (kind) {
    case TFieldKind::Name:
      return Foreground(QColor(0x9a, 0x1b, 0x1b));
    case TFieldKind::Prior:
      return Foreground(QColor(0x7a, 0x2a, 0x9a));
    case TFieldKind::EvidenceNumber:
      return Foreground(QColor(0x00, 0x55, 0xcc));
    case TFieldKind::IfTrue:
      return Foreground(QColor(0x1a, 0x7a, 0x1a));
    case TFieldKind::IfFalse:
      return Foreground(QColor(0xb0, 0x5a, 0x00));
  }
  return {};
}

// The decimal digits of n: 9 gives 1, 10 gives 2, and 0 still takes 1.
int Digits(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

TKnowledgeBaseEdit::TKnowledgeBaseEdit(QWidget* parent)
    : QPlainTextEdit(parent), structure_(new okb::TTextStructure(document(), this)), gutter_(new TLineNumberGutter(this)) {
  // Without tracking, move events would come only while a button is held, and the hand cursor
  // could not follow a plain Ctrl+hover.
  setMouseTracking(true);
  connect(this, &QPlainTextEdit::blockCountChanged, this, &TKnowledgeBaseEdit::UpdateGutterWidth);
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // A pure scroll moves the gutter's pixels along with the text, so only the uncovered strip is
    // painted; otherwise just the rows of the changed rectangle are.
    if (dy != 0) {
      gutter_->scroll(0, dy);
    } else {
      gutter_->update(0, rect.y(), gutter_->width(), rect.height());
    }
  });
  connect(structure_, &okb::TTextStructure::SectionsChanged, this, [this] {
    UpdateGutterWidth();
    gutter_->update();
    viewport()->update();
  });
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TKnowledgeBaseEdit::UpdateSelections);
  // The document tells of a change before it lays the changed lines out
  // again: colouring a few changed lines now spares them a second layout.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
    // The cap keeps a large paste or load from being coloured here; blocks past the first 64 wait
    // until ColourVisibleBlocks reaches them.
    constexpr int kFewLines = 64;
    QTextBlock block = document()->findBlock(position);
    // Taking the larger count covers both insertion and removal. With 5 characters typed at
    // position 100, the blocks that start at or before 105 are looked at; blocks that did not
    // change return early by their stamp.
    const int end = position + std::max(removed, added);
    for (int i = 0; block.isValid() && i < kFewLines && block.position() <= end; ++i, block = block.next()) {
      ColourBlock(block);
    }
  });
  // No signal has come yet for the document as it stands, so the margin and the caret mark are set
  // by hand once.
  UpdateGutterWidth();
  UpdateSelections();
}

TKnowledgeBaseEdit::~TKnowledgeBaseEdit() = default;

void TKnowledgeBaseEdit::SetColouring(bool on) {
  if (on == colouring_) return;
  colouring_ = on;
  // A new generation makes every block's stamp stale, so each block gains or loses its colours
  // when it is next drawn.
  ++colouringGeneration_;
  viewport()->update();
}

// ---- colouring --------------------------------------------------------------

void TKnowledgeBaseEdit::paintEvent(QPaintEvent* event) {
  // Only the lines about to be drawn are coloured: a base of millions of
  // lines would otherwise be formatted whole at every load.
  ColourVisibleBlocks();
  QPlainTextEdit::paintEvent(event);
}

void TKnowledgeBaseEdit::ColourVisibleBlocks() {
  const qreal bottom = viewport()->rect().bottom();
  const QPointF offset = contentOffset();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    // Blocks run downwards, so the first one that starts below the viewport ends the walk.
    if (blockBoundingGeometry(block).translated(offset).top() > bottom) break;
    ColourBlock(block);
  }
}

void TKnowledgeBaseEdit::ColourBlock(const QTextBlock& block) {
  // Two counters in one number: the switch's generation above the low 32 bits, the structure's in
  // them. With 1 and 5 this is 4294967301; switching the colours makes the first 2, and no stamp
  // made before matches.
  const std::uint64_t generation = colouringGeneration_ * 0x100000000ULL + structure_->Generation();
  // The cast is unchecked: the user data of this document's blocks must be set by nothing but this
  // method.
  auto* stamp = static_cast<TColourStamp*>(block.userData());
  if (stamp && stamp->revision == block.revision() && stamp->generation == generation) return;

  QList<QTextLayout::FormatRange> ranges;
  if (colouring_) {
    // A block's length counts its closing separator, which takes no colour.
    const int length = block.length() - 1;
    auto add = [&ranges](int start, int count, const QTextCharFormat& format) {
      if (count > 0) ranges.append({start, count, format});
    };
    switch (structure_->Role(block)) {
      case TLineRole::Description:
        add(0, length, Foreground(QColor(0x5f, 0x6b, 0x5f), true));
        break;
      case TLineRole::Evidence:
        add(0, length, Foreground(QColor(0x1f, 0x3f, 0x8f)));
        break;
      case TLineRole::Outcome: {
        // Each field's range takes its comma too: fewer, adjacent ranges
        // make fewer runs for the layout to shape and draw.
        const std::vector<okb::TFieldSpan> fields = okb::OutcomeFields(block.text());
        for (std::size_t i = 0; i < fields.size(); ++i) {
          // A range runs to the start of the next field, the last one to the end of the line:
          // fields that start at 0, 5 and 9 in a line of 10 characters give 0 to 5, 5 to 9 and 9
          // to 10.
          const int end = i + 1 < fields.size() ? fields[i + 1].start : length;
          add(fields[i].start, end - fields[i].start, FieldFormat(fields[i].kind));
        }
        break;
      }
      // These lines get no ranges and keep the control's ordinary text colour.
      case TLineRole::Separator:
      case TLineRole::AfterText:
        break;
    }
  }
  QTextLayout* layout = block.layout();
  // A block that had no formats and needs none is spared the new layout; one that had some must
  // still get the empty list, or its old colours would stay.
  if (!(ranges.isEmpty() && layout->formats().isEmpty())) {
    layout->setFormats(ranges);
    // Formats are no part of the text: the layout of this block alone is
    // made again, with no change of the document, its undo or its flag.
    document()->markContentsDirty(block.position(), block.length());
  }
  if (!stamp) {
    stamp = new TColourStamp;
    // The block takes ownership of the stamp and deletes it with itself. QTextBlock is only a
    // handle, so the cast lets the data be set through a const reference.
    const_cast<QTextBlock&>(block).setUserData(stamp);
  }
  stamp->revision = block.revision();
  stamp->generation = generation;
}

// ---- gutter -----------------------------------------------------------------

int TKnowledgeBaseEdit::GutterWidth() const {
  // Two columns: line numbers, at least two digits wide, then evidence numbers if there are any.
  // With digits 7 pixels wide, 1500 lines and 120 evidences it is 8 + 28, then 3 + 28, in all 67.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('9'));
  int width = 8 + digit * std::max(2, Digits(blockCount()));
  const std::int32_t evidences = structure_->EvidenceCount();
  // Evidences are numbered from 0, so the widest number is the count less one.
  if (evidences > 0) width += digit / 2 + digit * (Digits(evidences - 1) + 1);
  return width;
}

void TKnowledgeBaseEdit::UpdateGutterWidth() {
  // The margin moves the viewport aside, and the gutter is laid over the space it leaves. Both use
  // the same width, so the gutter never covers text.
  setViewportMargins(GutterWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  gutter_->setGeometry(area.left(), area.top(), GutterWidth(), area.height());
}

void TKnowledgeBaseEdit::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  UpdateGutterWidth();
}

void TKnowledgeBaseEdit::PaintGutter(QWidget* gutter, const QRect& area) {
  QPainter painter(gutter);
  painter.fillRect(area, QColor(0xf0, 0xf0, 0xf0));
  painter.setFont(font());
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('9'));
  // This must agree with the first column in GutterWidth, or the evidence numbers would run out of
  // their space.
  const int lineColumn = 4 + digit * std::max(2, Digits(blockCount()));
  const int caretLine = textCursor().blockNumber();
  const QPointF offset = contentOffset();
  const int height = fontMetrics().height();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = blockBoundingGeometry(block).translated(offset);
    if (box.top() > area.bottom()) break;
    // Blocks above the area to paint are passed over, not a reason to stop, since the walk starts
    // at the top of the viewport.
    if (box.bottom() < area.top() || !block.isVisible()) continue;
    const int top = static_cast<int>(box.top());
    painter.setPen(block.blockNumber() == caretLine ? QColor(0x20, 0x20, 0x20) : QColor(0x90, 0x90, 0x90));
    painter.drawText(0, top, lineColumn, height, Qt::AlignRight, QString::number(block.blockNumber() + 1));
    const std::int32_t evidence = structure_->EvidenceNumber(block);
    if (evidence >= 0) {
      painter.setPen(QColor(0x8c, 0x9c, 0xc8));
      painter.drawText(lineColumn, top, gutter->width() - lineColumn - 3, height, Qt::AlignRight,
                       QString::number(evidence));
    }
  }
}

// ---- caret line and fault -------------------------------------------------

void TKnowledgeBaseEdit::SetFault(std::int32_t line, std::int32_t column, const QString& message) {
  // A tooltip of a fault that is gone would stay for its whole time.
  if (!faultMessage_.isEmpty() && message != faultMessage_ && QToolTip::isVisible() &&
      QToolTip::text() == faultMessage_) {
    QToolTip::hideText();
  }
  faultMessage_ = message;
  // A null cursor stands for "no fault"; UpdateSelections and ToolTipAt both test for it.
  fault_ = QTextCursor();
  faultLine_ = false;
  if (!message.isEmpty()) {
    QTextBlock block = document()->findBlockByNumber(line - 1);
    // A line number outside the text, such as one left from before lines were removed, puts the
    // mark on the last line.
    if (!block.isValid()) block = document()->lastBlock();
    const QString text = block.text();
    // The mark runs from the column to the next comma. In "a,bc,d", column 3 marks "bc"; column 2
    // is the comma itself, which is then marked alone; column 99 is clamped to the end, where
    // nothing is left to underline, and the whole line is marked.
    const int start = std::clamp(column - 1, 0, static_cast<int>(text.size()));
    int end = start;
    while (end < text.size() && text[end] != u',') ++end;
    if (end == start && end < text.size()) ++end;
    fault_ = QTextCursor(block);
    if (end > start) {
      fault_.setPosition(block.position() + start);
      // The selection is held by a QTextCursor, which the document moves along with later edits,
      // so the mark stays on its text.
      fault_.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    } else {
      faultLine_ = true;
    }
  }
  UpdateSelections();
}

void TKnowledgeBaseEdit::UpdateSelections() {
  // setExtraSelections replaces the whole list, so both marks are built anew even when only one
  // has changed.
  QList<QTextEdit::ExtraSelection> selections;
  QTextEdit::ExtraSelection caretLine;
  caretLine.format.setBackground(QColor(0xff, 0xf8, 0xd6));
  caretLine.format.setProperty(QTextFormat::FullWidthSelection, true);
  caretLine.cursor = textCursor();
  // Only this copy loses its selection; the user's own stays. Without this, a selection over
  // several lines would be marked as the caret's line.
  caretLine.cursor.clearSelection();
  selections.append(caretLine);
  if (!fault_.isNull()) {
    QTextEdit::ExtraSelection fault;
    fault.cursor = fault_;
    if (faultLine_) {
      fault.format.setBackground(QColor(0xff, 0xd8, 0xd8));
      fault.format.setProperty(QTextFormat::FullWidthSelection, true);
    } else {
      fault.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      fault.format.setUnderlineColor(QColor(0xd0, 0x00, 0x00));
    }
    selections.append(fault);
  }
  setExtraSelections(selections);
  gutter_->update();
}

// ---- evidence lookup ------------------------------------------------------

std::int32_t TKnowledgeBaseEdit::EvidenceAtCursor(const QTextCursor& cursor) const {
  okb::TFieldSpan field;
  const QTextBlock block = cursor.block();
  // A caret in a name or a probability gives -1 too: only the field that holds the number counts
  // as a reference.
  if (!structure_->FieldAt(block, cursor.positionInBlock(), field) || field.kind != TFieldKind::EvidenceNumber) {
    return -1;
  }
  return okb::EvidenceNumberOf(block.text().mid(field.start, field.length), structure_->EvidenceCount());
}

std::int32_t TKnowledgeBaseEdit::EvidenceAtCaret() const { return EvidenceAtCursor(textCursor()); }

std::int32_t TKnowledgeBaseEdit::EvidenceAt(const QPoint& pos) const { return EvidenceAtCursor(cursorForPosition(pos)); }

bool TKnowledgeBaseEdit::GoToEvidence(std::int32_t number) {
  const QTextBlock block = structure_->EvidenceBlock(number);
  // An unknown number returns before the caret moves, which lets mousePressEvent fall back to an
  // ordinary click.
  if (!block.isValid()) return false;
  setTextCursor(QTextCursor(block));
  centerCursor();
  setFocus();
  return true;
}

QString TKnowledgeBaseEdit::ToolTipAt(const QPoint& pos) const {
  const QTextCursor at = cursorForPosition(pos);
  // The fault is asked first, so its message hides the explanation of the field under it.
  if (!fault_.isNull()) {
    const bool onFault = faultLine_ ? at.blockNumber() == fault_.blockNumber()
                                    : at.position() >= fault_.selectionStart() && at.position() <= fault_.selectionEnd();
    if (onFault) return faultMessage_;
  }
  okb::TFieldSpan field;
  const QTextBlock block = at.block();
  if (!structure_->FieldAt(block, at.positionInBlock(), field)) return {};
  const QString line = block.text();
  // The rule a field belongs to names its evidence in the field that opens it.
  okb::TFieldSpan number = field;
  if (field.kind == TFieldKind::IfTrue || field.kind == TFieldKind::IfFalse) {
    const std::vector<okb::TFieldSpan> fields = okb::OutcomeFields(line);
    for (const okb::TFieldSpan& f : fields) {
      // The fields come from left to right, so the last match is the nearest number before the
      // field. With rules for 3 and then 5 on the line, a probability after the 5 first gets 3,
      // then 5.
      if (f.kind == TFieldKind::EvidenceNumber && f.start < field.start) number = f;
    }
  } else if (field.kind != TFieldKind::EvidenceNumber) {
    return field.kind == TFieldKind::Prior ? QStringLiteral("Априорная вероятность исхода P(H)") : QString();
  }
  // A probability with no evidence number before it leaves number equal to the field itself, and
  // there is nothing to explain.
  if (number.kind != TFieldKind::EvidenceNumber) return {};
  const QString numberText = line.mid(number.start, number.length);
  const std::int32_t evidence = okb::EvidenceNumberOf(numberText, structure_->EvidenceCount());
  const QString what = field.kind == TFieldKind::IfTrue    ? QStringLiteral("P(E|H) для свидетельства")
                       : field.kind == TFieldKind::IfFalse ? QStringLiteral("P(E|не H) для свидетельства")
                                                           : QStringLiteral("Свидетельство");
  if (evidence < 0) return QStringLiteral("Свидетельства %1 нет").arg(numberText.trimmed());
  const QTextBlock target = structure_->EvidenceBlock(evidence);
  QString text = target.text();
  if (text.size() > 200) text = text.left(200) + QStringLiteral("…");
  // The evidence's text goes in last, together with the hint in a single call, so a "%1" written
  // in the base is shown as it is and not taken for a place to fill.
  return QStringLiteral("%1 %2 (строка %3):\n%4%5")
      .arg(what)
      .arg(evidence)
      .arg(target.blockNumber() + 1)
      .arg(text, field.kind == TFieldKind::EvidenceNumber ? QStringLiteral("\nCtrl+щелчок — перейти") : QString());
}

bool TKnowledgeBaseEdit::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, viewport());
    }
    // The event ends here even without a text; passed on, it could bring up the control's own
    // tooltip.
    return true;
  }
  return QPlainTextEdit::viewportEvent(event);
}

void TKnowledgeBaseEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
    const std::int32_t evidence = EvidenceAt(event->position().toPoint());
    // A jump swallows the press, so the base class does not move the caret back to the clicked
    // place.
    if (evidence >= 0 && GoToEvidence(evidence)) {
      event->accept();
      return;
    }
  }
  QPlainTextEdit::mousePressEvent(event);
}

void TKnowledgeBaseEdit::PasteText() {
  if (isReadOnly()) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) return;
  // Only the plain text is taken, whatever other formats the clipboard offers, and it replaces the
  // selection if there is one.
  insertPlainText(data->text());
  ensureCursorVisible();
}

void TKnowledgeBaseEdit::keyPressEvent(QKeyEvent* event) {
  // Paste is caught before the base class sees the key, since that would run its own paste.
  if (event->matches(QKeySequence::Paste)) {
    PasteText();
    event->accept();
    return;
  }
  // Alt with a letter is a command (a menu's key in another keyboard
  // layout), never a letter of the base. AltGr, which types letters in some
  // layouts, is no Alt here.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !event->text().isEmpty() &&
      event->text().at(0).isPrint()) {
    // An ignored key goes on to the parent widget instead of being typed.
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TKnowledgeBaseEdit::mouseMoveEvent(QMouseEvent* event) {
  // The field is looked up only while Ctrl is held, so ordinary mouse moves cost no search.
  const bool link = (event->modifiers() & Qt::ControlModifier) && EvidenceAt(event->position().toPoint()) >= 0;
  viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
  QPlainTextEdit::mouseMoveEvent(event);
}
