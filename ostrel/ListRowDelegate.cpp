/*
 * Paints and measures list rows from the raw Windows-1251 bytes held by the row model, converting
 * them to Unicode only when text is drawn or measured. The kind fixed at construction selects the
 * same three cases in paint and in sizeHint. Both rely on the same indent, fonts and column
 * helpers, so a change of weight or offset in one must be matched in the other, or the measured
 * width no longer fits the drawn text.
 */
#include "ListRowDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "ListRows.h"
#include "QtText.h"
#include "RowListModel.h"

namespace {

// The colours of the lists' rows.
const QColor kSelected(0xC0, 0xC0, 0xC0);  // silver
const QColor kDimmed(0x80, 0x80, 0x80);    // gray: irrelevant evidences, unreliable outcomes
const QColor kReliable(0x80, 0x00, 0x00);  // maroon
const QColor kAnswer(0x00, 0x00, 0xFF);    // blue

constexpr int kMinimumRowHeight = 13;
constexpr int kTextIndent = 1;

// A model of another class, a proxy included, or a row out of range gives the empty string, which
// is static because a reference is returned. The reference must not be kept past a change of the
// model's rows.
const std::string& RowBytes(const QModelIndex& index) {
  static const std::string none;
  const auto* model = qobject_cast<const TRowListModel*>(index.model());
  if (!model || index.row() < 0 || static_cast<std::size_t>(index.row()) >= model->Rows().size()) {
    return none;
  }
  return model->Rows()[static_cast<std::size_t>(index.row())];
}

QFont Bold(QFont font) {
  font.setBold(true);
  return font;
}

QFont Regular(QFont font) {
  font.setBold(false);
  return font;
}

}  // namespace

TListRowDelegate::TListRowDelegate(Kind kind, QObject* parent) : QStyledItemDelegate(parent), kind_(kind) {}

// Leaves room for four bold digits: if they measure 28 pixels, the answers start at 1 + 28 + 3 =
// 32.
int TListRowDelegate::AnswerColumn(const QFont& font) {
  return kTextIndent + QFontMetrics(Bold(font)).horizontalAdvance(QStringLiteral("9999")) + 3;
}

// Measured in the regular weight because answers are drawn in it. With answers at 32 and 98 pixels
// for the fourteen digits, the text starts at 32 + 98 + 5 = 135.
int TListRowDelegate::TextColumn(const QFont& font) {
  return AnswerColumn(font) + QFontMetrics(Regular(font)).horizontalAdvance(QStringLiteral("99999999999999")) + 5;
}

void TListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const std::string& row = RowBytes(index);
  const QRect rect = option.rect;
  painter->save();
  painter->fillRect(rect, (option.state & QStyle::State_Selected) ? kSelected : QColor(Qt::white));

  const QFont listFont = option.font;
  // x counts from the row's left edge; the width shrinks by the same amount, so the rectangle
  // still ends at the row's right edge.
  auto drawAt = [&](int x, const QFont& font, const QColor& colour, std::string_view bytes) {
    painter->setFont(font);
    painter->setPen(colour);
    const QRect textRect(rect.left() + x, rect.top(), rect.width() - x, rect.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      okb::FromCp1251(bytes));
  };

  switch (kind_) {
    case Kind::Evidence: {
      const bool dimmed = okb::EvidenceRowLook(row) == okb::TRowLook::Dimmed;
      drawAt(kTextIndent, dimmed ? Regular(listFont) : Bold(listFont), dimmed ? kDimmed : QColor(Qt::black),
             okb::RowDisplayText(row));
      break;
    }
    case Kind::Result: {
      QColor colour(Qt::black);
      switch (okb::ResultRowLook(row)) {
        case okb::TRowLook::Dimmed: colour = kDimmed; break;
        case okb::TRowLook::Highlighted: colour = kReliable; break;
        case okb::TRowLook::Normal: break;
      }
      drawAt(kTextIndent, listFont, colour, okb::RowDisplayText(row));
      break;
    }
    case Kind::Processed: {
      const okb::TProcessedRowParts parts = okb::SplitProcessedRow(row);
      drawAt(kTextIndent, Bold(listFont), Qt::black, parts.number);
      drawAt(AnswerColumn(listFont), Regular(listFont), kAnswer, parts.answer);
      drawAt(TextColumn(listFont), Regular(listFont), Qt::black, parts.text);
      break;
    }
  }

  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    // Only the base part is assigned, since the item option and the focus option are different
    // subclasses; the focus colour is therefore set separately.
    focus.QStyleOption::operator=(option);
    focus.rect = rect;
    // Some styles, the Windows one among them, leave out the focus frame without this flag.
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = kSelected;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

QSize TListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QFont listFont = option.font;
  // Bold height serves every kind, so a row's height does not depend on its look.
  const int height = std::max(kMinimumRowHeight, QFontMetrics(Bold(listFont)).height());
  const auto* model = qobject_cast<const TRowListModel*>(index.model());
  if (!model || model->Rows().empty()) return {0, height};

  // One measurement per rebuild: the view asks only the first row (uniform
  // sizes), and the answer is the width the longest row needs.
  const std::string& bytes = model->LongestRow();
  int width = 0;
  switch (kind_) {
    case Kind::Evidence:
      width = kTextIndent + QFontMetrics(Bold(listFont)).horizontalAdvance(okb::FromCp1251(okb::RowDisplayText(bytes)));
      break;
    case Kind::Result:
      width = kTextIndent + QFontMetrics(listFont).horizontalAdvance(okb::FromCp1251(okb::RowDisplayText(bytes)));
      break;
    case Kind::Processed:
      // The number and answer need no measuring, as their columns have fixed room before the text
      // column.
      width = TextColumn(listFont) +
              QFontMetrics(Regular(listFont)).horizontalAdvance(okb::FromCp1251(okb::SplitProcessedRow(bytes).text));
      break;
  }
  // The longest row by characters need not be the widest in a proportional
  // font: leave room for a few more characters.
  width += 4 * QFontMetrics(Bold(listFont)).averageCharWidth();
  return {width, height};
}
