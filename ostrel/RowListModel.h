// The rows of one of the main window's lists as a Qt model: each row keeps its
// whole stored text (Windows-1251, mark included), so what the list holds is
// what a protocol copies. Built for lists of 10^5 rows: the texts are kept as
// one vector and converted only when a visible row asks for them.
#pragma once

#include <QAbstractListModel>
#include <string>
#include <vector>

class TRowListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // The whole row as a QString (DisplayRole gives the same text).
  static constexpr int kRowTextRole = Qt::UserRole + 1;

  explicit TRowListModel(QObject* parent = nullptr);

  // Replaces every row (a reset: views drop their selection).
  void SetRows(const std::vector<std::string>& rows);
  void Clear();
  const std::vector<std::string>& Rows() const { return rows_; }
  // The row with the most characters (empty without rows); the delegate sizes
  // every row (uniform item sizes) so that the longest scrolls to its end.
  const std::string& LongestRow() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<std::string> rows_;
  std::size_t longest_ = 0;
};
