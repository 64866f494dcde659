/*
 * Puts a proxy between the dialog's views and its QFileSystemModel that replaces the display text
 * of two columns and passes all else through. The text is built from the model's file information,
 * with sizes going through FileSizeText.
 */
#include "FileDialogColumns.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace okb {

namespace {

// The columns of QFileSystemModel.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

class TLocaleFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole && (index.column() == kSizeColumn || index.column() == kDateColumn)) {
      // Over any other kind of source model the columns keep their own text.
      if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
        const QFileInfo info = files->fileInfo(mapToSource(index));
        if (index.column() == kDateColumn) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        if (info.isDir()) return QString();
        return FileSizeText(info.size());
      }
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

QString FileSizeText(qint64 bytes) {
  const QLocale locale;
  if (bytes < 1024) return QStringLiteral("%1 байт").arg(locale.toString(bytes));
  static const char* const kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so larger sizes just get a larger number.
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
    value /= 1024.0;
    ++unit;
  }
  // Two decimals below 10, one below 100, none above, trailing zeros dropped.
  const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
  // 1976 bytes are 1.9297 units and give "1,93"; exactly 12 units give "12,0", which loses the
  // zero and then the comma.
  QString number = locale.toString(value, 'f', decimals);
  if (decimals > 0) {
    while (number.endsWith(QLatin1Char('0'))) number.chop(1);
    if (number.endsWith(locale.decimalPoint())) number.chop(locale.decimalPoint().size());
  }
  return QStringLiteral("%1 %2").arg(number, QString::fromUtf8(kUnits[unit]));
}

void ShowFileColumnsInLocale(QFileDialog& dialog) {
  // The dialog is the proxy's parent and deletes it.
  dialog.setProxyModel(new TLocaleFileColumns(&dialog));
}

}  // namespace okb
