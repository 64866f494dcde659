#include "HelpViewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include "UserDialogs.h"

namespace okb {

namespace {

QString& OverriddenPath() {
  static QString path;
  return path;
}

QPointer<QTextBrowser>& Window() {
  static QPointer<QTextBrowser> window;
  return window;
}

}  // namespace

QString HelpFilePath() {
  if (!OverriddenPath().isEmpty()) return OverriddenPath();
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  return exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral(".hlp");
}

void SetHelpFilePath(const QString& path) { OverriddenPath() = path; }

bool ShowHelp(QWidget* parent, TUserDialogs& dialogs, int context) {
  const QString path = HelpFilePath();
  if (!QFileInfo(path).isReadable()) {
    dialogs.Message(parent, QStringLiteral("Не удаётся открыть файл справки\n%1").arg(path),
                    QStringLiteral("Ошибка!"), QMessageBox::Critical);
    return false;
  }
  QPointer<QTextBrowser>& window = Window();
  if (!window) {
    window = new QTextBrowser();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setOpenExternalLinks(true);
    window->resize(760, 600);
  }
  window->setWindowTitle(QStringLiteral("Справка - %1").arg(QApplication::applicationDisplayName()));
  QUrl url = QUrl::fromLocalFile(path);
  // QTextBrowser picks the document type from the suffix; ours is HTML.
  window->setSource(url, QTextDocument::HtmlResource);
  if (context > 0) window->scrollToAnchor(QStringLiteral("context-%1").arg(context));
  window->show();
  window->raise();
  window->activateWindow();
  return true;
}

QWidget* HelpWindow() { return Window().data(); }

}  // namespace okb
