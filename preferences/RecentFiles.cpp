/*
 * Keeps a short list of file names and mirrors it in a fixed set of menu actions. The actions are
 * created once and then only shown, hidden or relabelled by MenuFileClick, which runs after each
 * list change and whenever the menu opens. A chosen item leaves as the HistoryChosen signal;
 * opening the file is up to the receiver.
 */
#include "RecentFiles.h"

#include <QAction>
#include <QMenu>

TRecentFiles::TRecentFiles(QObject* parent) : QObject(parent) {
  for (int i = 0; i < historyCapacity; ++i) {
    QAction* item = new QAction(this);
    item->setObjectName(QStringLiteral("History%1").arg(i + 1));
    item->setVisible(false);
    // The index is captured by value, so each action keeps its own position.
    connect(item, &QAction::triggered, this, [this, i] { HistoryClick(i); });
    items_[i] = item;
  }
  historyEnd_ = new QAction(this);
  historyEnd_->setObjectName(QStringLiteral("HistoryEnd"));
  historyEnd_->setSeparator(true);
  historyEnd_->setVisible(false);
}

void TRecentFiles::AddToHistory(const QString& fileName) {
  // Removing first makes a repeated name move to the head: A, B, C with C added becomes C, A, B.
  historyList_.removeAll(fileName);
  historyList_.prepend(fileName);
  while (historyList_.size() > historyCapacity) historyList_.removeLast();
  MenuFileClick();
}

void TRecentFiles::SetHistory(const QStringList& entries) {
  historyList_ = entries.mid(0, historyCapacity);
  MenuFileClick();
}

QList<QAction*> TRecentFiles::Actions() const {
  QList<QAction*> all(std::begin(items_), std::end(items_));
  all.append(historyEnd_);
  return all;
}

void TRecentFiles::PlaceInMenu(QMenu* menu, QAction* before) {
  menu->insertActions(before, Actions());
  connect(menu, &QMenu::aboutToShow, this, &TRecentFiles::MenuFileClick);
}

void TRecentFiles::MenuFileClick() {
  historyEnd_->setVisible(false);
  for (int i = 0; i < historyCapacity; ++i) {
    QAction* item = items_[i];
    if (i < historyList_.size()) {
      historyEnd_->setVisible(true);
      item->setVisible(true);
      // An ampersand of the name is shown as itself, not as a mnemonic.
      QString shown = historyList_[i];
      shown.replace(u'&', QStringLiteral("&&"));
      // The name is inserted last, so a "%1" inside it is not taken for a placeholder.
      item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
      item->setToolTip(historyList_[i]);
      item->setStatusTip(historyList_[i]);
    } else {
      item->setVisible(false);
    }
  }
}

void TRecentFiles::HistoryClick(int index) {
  if (index < 0 || index >= historyList_.size()) return;
  // A copy: the receiver's load changes the list.
  const QString fileName = historyList_[index];
  emit HistoryChosen(index, fileName);
}
