#include "LocationDock.h"

#include <QApplication>
#include <QListView>
#include <QStyle>

namespace {

// A few rows high: the window is small, and the text comes first.
class TLocationList : public QListView {
 public:
  using QListView::QListView;
  QSize sizeHint() const override { return {256, 4 * (fontMetrics().height() + 6) + 2 * frameWidth()}; }
};

}  // namespace

void TLocationModel::SetRows(std::vector<TLocationRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int TLocationModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TLocationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TLocationRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return QStringLiteral("%1:%2  %3").arg(row.line).arg(row.column).arg(row.text);
    case Qt::ToolTipRole:
      return QStringLiteral("%1 строка, %2 столбец\n%3").arg(row.line).arg(row.column).arg(row.text);
    case Qt::DecorationRole:
      return QApplication::style()->standardIcon(row.fault ? QStyle::SP_MessageBoxCritical
                                                           : QStyle::SP_MessageBoxWarning);
    default:
      return {};
  }
}

TLocationDock::TLocationDock(const QString& title, const QString& name, QWidget* parent)
    : QDockWidget(title, parent), model_(new TLocationModel(this)), list_(new TLocationList(this)) {
  setObjectName(name);
  list_->setObjectName(name + QStringLiteral("List"));
  list_->setModel(model_);
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setIconSize(QSize(16, 16));
  setWidget(list_);
  connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
    const TLocationRow& row = model_->Rows()[static_cast<std::size_t>(index.row())];
    emit PlaceRequested(row.line, row.column);
  });
}
