// The consultation program: the application, Qt's Russian translations, the
// main window with the real dialogs and the per-user configuration folder,
// and the knowledge base named on the command line.
#include <QApplication>
#include <QStandardPaths>

#include "MainForm.h"
#include "Translations.h"
#include "UserDialogs.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ostrel"));
  QApplication::setApplicationDisplayName(QStringLiteral("Ostrel"));
  okb::InstallRussianTranslations(app);

  TQtUserDialogs dialogs;
  TMainForm window(dialogs, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  window.show();
  window.Start(app.arguments().mid(1));
  return app.exec();
}
