// A dockable list of places in the text, each a line, a column and a
// message: the live check's fault and warnings ("Замечания") and the
// outcomes that use an evidence. Activating a row (double-click, Enter)
// asks for the caret to go there.
#pragma once

#include <QAbstractListModel>
#include <QDockWidget>
#include <QString>
#include <cstdint>
#include <vector>

class QListView;

struct TLocationRow {
  std::int32_t line = 0;
  std::int32_t column = 0;
  QString text;
  bool fault = false;
};

class TLocationModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  void SetRows(std::vector<TLocationRow> rows);
  const std::vector<TLocationRow>& Rows() const { return rows_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<TLocationRow> rows_;
};

class TLocationDock : public QDockWidget {
  Q_OBJECT

 public:
  TLocationDock(const QString& title, const QString& name, QWidget* parent);
  void SetRows(std::vector<TLocationRow> rows) { model_->SetRows(std::move(rows)); }
  const std::vector<TLocationRow>& Rows() const { return model_->Rows(); }
  QListView* List() const { return list_; }

 signals:
  void PlaceRequested(std::int32_t line, std::int32_t column);

 private:
  TLocationModel* model_;
  QListView* list_;
};
