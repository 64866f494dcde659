// Draws the rows of the main window's four lists from their stored texts: the
// leading mark chooses the colour and weight and is not shown; the processed
// list is drawn in three columns placed by measured widths.
#pragma once

#include <QStyledItemDelegate>

class TListRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  enum class Kind {
    Evidence,   // ListBoxActive, ListBoxNonactive
    Result,     // ListBoxResult
    Processed,  // ListBoxUsed
  };

  // The delegate reads the rows' bytes from a TRowListModel.
  explicit TListRowDelegate(Kind kind, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // Every row is as high as a line of the list's font (at least 13 pixels) and
  // as wide as the longest row of the list needs.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The x positions (from the row's left edge) of the answer and text columns
  // of the processed list for the list's font.
  static int AnswerColumn(const QFont& font);
  static int TextColumn(const QFont& font);

 private:
  Kind kind_;
};
