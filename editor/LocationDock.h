// A dockable list of places in the text, each a line, a column and a
// message: the live check's fault and warnings ("Замечания") and the
// outcomes that use an evidence. Activating a row (double-click, Enter)
// asks for the caret to go there.
#pragma once

#include <QAbstractListModel>
#include <QDockWidget>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "KnowledgeBaseLint.h"

class QListView;

struct TLocationRow {
  enum class TMark { None, Warning, Fault };
  std::int32_t line = 0;
  std::int32_t column = 0;
  QString text;
  TMark mark = TMark::None;
};

// The rows first, then the warnings, whose texts are made only for the rows
// shown.
class TLocationModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using TWarnings = std::shared_ptr<const std::vector<okb::TLintWarning>>;
  using QAbstractListModel::QAbstractListModel;
  void SetRows(std::vector<TLocationRow> rows, TWarnings warnings = {});
  int Count() const;
  TLocationRow Row(int index) const;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<TLocationRow> rows_;
  TWarnings warnings_;
};

class TLocationDock : public QDockWidget {
  Q_OBJECT

 public:
  TLocationDock(const QString& title, const QString& name, QWidget* parent);
  void SetRows(std::vector<TLocationRow> rows, TLocationModel::TWarnings warnings = {}) {
    model_->SetRows(std::move(rows), std::move(warnings));
  }
  int Count() const { return model_->Count(); }
  TLocationRow Row(int index) const { return model_->Row(index); }
  QListView* List() const { return list_; }

 signals:
  void PlaceRequested(std::int32_t line, std::int32_t column);

 private:
  TLocationModel* model_;
  QListView* list_;
};
