/*
 * Shows places in the text as one flat list drawn from two sources, a vector of rows and a shared
 * vector of warnings behind it. The model builds a row from its index on demand and formats it for
 * text, tooltip and icon. Activating an item looks its row up again and sends line and column on
 * by signal.
 */
#include "LocationDock.h"

#include <QAbstractButton>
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

void TLocationModel::SetRows(std::vector<TLocationRow> rows, TWarnings warnings) {
  // Both sources change inside one reset, so a view does not see new rows counted with old
  // warnings.
  beginResetModel();
  rows_ = std::move(rows);
  warnings_ = std::move(warnings);
  endResetModel();
}

int TLocationModel::Count() const {
  return static_cast<int>(rows_.size() + (warnings_ ? warnings_->size() : 0));
}

// The index must lie from 0 to Count() - 1; it is not checked here. With 2 rows and 3 warnings,
// index 3 is the warning at 3 - 2 = 1.
TLocationRow TLocationModel::Row(int index) const {
  const auto i = static_cast<std::size_t>(index);
  if (i < rows_.size()) return rows_[i];
  const okb::TLintWarning& w = (*warnings_)[i - rows_.size()];
  return {w.line, w.column, QString::fromStdString(w.text), TLocationRow::TMark::Warning};
}

// A valid parent is an item of the list, and items have no children.
int TLocationModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

QVariant TLocationModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const TLocationRow row = Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return QStringLiteral("%1:%2  %3").arg(row.line).arg(row.column).arg(row.text);
    case Qt::ToolTipRole:
      return QStringLiteral("%1 строка, %2 столбец\n%3").arg(row.line).arg(row.column).arg(row.text);
    case Qt::DecorationRole:
      if (row.mark == TLocationRow::TMark::None) return {};
      return QApplication::style()->standardIcon(row.mark == TLocationRow::TMark::Fault ? QStyle::SP_MessageBoxCritical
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
  // Lets the view take one item's size for all, so a long list is laid out without making every
  // warning's text.
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setIconSize(QSize(16, 16));
  setWidget(list_);
  // The title bar's own buttons speak as the rest of the window does.
  if (auto* button = findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_floatbutton"))) {
    button->setToolTip(QStringLiteral("Открепить список от окна или вернуть его на место"));
  }
  if (auto* button = findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"))) {
    button->setToolTip(QStringLiteral("Закрыть список"));
  }
  connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
    const TLocationRow row = model_->Row(index.row());
    emit PlaceRequested(row.line, row.column);
  });
}
