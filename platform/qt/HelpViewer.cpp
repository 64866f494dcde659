#include "HelpViewer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "UserDialogs.h"

namespace okb {

namespace {

// What the help keeps between calls lives with the application object, made
// in main: a path set for it, and the one help window, found by its name.
constexpr char kPathProperty[] = "okbHelpFilePath";

QString OverriddenPath() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr ? app->property(kPathProperty).toString() : QString();
}

QTextBrowser* Window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* browser = qobject_cast<QTextBrowser*>(widget);
    if (browser != nullptr && browser->objectName() == QLatin1String("HelpWindow")) return browser;
  }
  return nullptr;
}

// A modal dialog blocks every window but its own: opened from one, the help
// window is made the dialog's transient, so it can be scrolled and clicked
// while the dialog is open (and stays open after it).
void KeepUsableBeside(QTextBrowser* window, QWidget* modal) {
  window->winId();  // the native window, to which the transient parent belongs
  QWindow* handle = window->windowHandle();
  if (handle == nullptr) return;
  QWindow* owner = modal != nullptr && modal != window ? modal->window()->windowHandle() : nullptr;
  if (handle->transientParent() != owner) handle->setTransientParent(owner);
}

}  // namespace

QString HelpFileFor(const QString& executable) {
  const QFileInfo exe(executable);
  const QString name = exe.completeBaseName() + QStringLiteral(".hlp");
  const QString beside = exe.absolutePath() + QLatin1Char('/') + name;
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(exe.absolutePath() + QStringLiteral("/../share/ostrel/") + name);
}

QString HelpFilePath() {
  if (!OverriddenPath().isEmpty()) return OverriddenPath();
  return HelpFileFor(QCoreApplication::applicationFilePath());
}

void SetHelpFilePathForTests(const QString& path) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->setProperty(kPathProperty, path);
}

bool ShowHelp(QWidget* parent, TUserDialogs& dialogs, int context) {
  return ShowHelpAt(parent, dialogs, context > 0 ? QStringLiteral("context-%1").arg(context) : QString());
}

bool ShowHelpAt(QWidget* parent, TUserDialogs& dialogs, const QString& anchor) {
  const QString path = HelpFilePath();
  if (!QFileInfo(path).isReadable()) {
    dialogs.Message(parent, QStringLiteral("Не удаётся открыть файл справки\n%1").arg(path),
                    QStringLiteral("Ошибка!"), QMessageBox::Critical);
    return false;
  }
  QTextBrowser* window = Window();
  if (window == nullptr) {
    window = new QTextBrowser();
    window->setAttribute(Qt::WA_DeleteOnClose);
    // An open help window never keeps the program running once its windows
    // have closed.
    window->setAttribute(Qt::WA_QuitOnClose, false);
    window->setObjectName(QStringLiteral("HelpWindow"));
    window->setOpenExternalLinks(true);
    window->resize(760, 600);
    // A reader closes it as any other secondary window, from the keyboard.
    new QShortcut(QKeySequence(Qt::Key_Escape), window, window, &QWidget::close);
  }
  window->setWindowTitle(QStringLiteral("Справка — %1").arg(QApplication::applicationName()));
  KeepUsableBeside(window, QApplication::activeModalWidget());
  QUrl url = QUrl::fromLocalFile(path);
  // QTextBrowser picks the document type from the suffix; ours is HTML.
  window->setSource(url, QTextDocument::HtmlResource);
  window->show();
  // A window shown for the first time lays its text out only now: scrolled
  // before, it would stay at the top.
  if (!anchor.isEmpty()) {
    window->scrollToAnchor(anchor);
    QPointer<QTextBrowser> shown = window;
    QTimer::singleShot(0, window, [shown, anchor]() {
      if (shown != nullptr) shown->scrollToAnchor(anchor);
    });
  }
  window->raise();
  window->activateWindow();
  return true;
}

QWidget* HelpWindowForTests() { return Window(); }

}  // namespace okb
