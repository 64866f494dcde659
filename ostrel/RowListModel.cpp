/*
 * Serves stored byte strings to Qt views, decoding a row on request and finding the longest once
 * per reset.
 */
#include "RowListModel.h"

#include "QtText.h"

TRowListModel::TRowListModel(QObject* parent) : QAbstractListModel(parent) {}

void TRowListModel::SetRows(const std::vector<std::string>& rows) {
  beginResetModel();
  rows_ = rows;
  longest_ = 0;
  for (std::size_t i = 1; i < rows_.size(); ++i) {
    // Strict comparison keeps the first of equally long rows: sizes 3, 5, 5 give index 1.
    if (rows_[i].size() > rows_[longest_].size()) longest_ = i;
  }
  endResetModel();
}

void TRowListModel::Clear() { SetRows({}); }

const std::string& TRowListModel::LongestRow() const {
  // Static, so the reference returned for an empty model outlives the call.
  static const std::string none;
  return rows_.empty() ? none : rows_[longest_];
}

int TRowListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children, so a valid parent reports 0.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TRowListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) {
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
    case kRowTextRole:
      return okb::FromCp1251(rows_[static_cast<std::size_t>(index.row())]);
    default:
      return {};
  }
}
