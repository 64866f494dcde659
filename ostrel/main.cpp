// The consultation program: the application, Qt's Russian translations, the
// main window with the real dialogs and the per-user configuration folder,
// and the knowledge base named on the command line.
#include <csignal>

#include <QApplication>
#include <QStandardPaths>

#include "MainForm.h"
#include "ProgramSetup.h"
#include "UserDialogs.h"

int main(int argc, char** argv) {
  // A save beyond the file-size limit then fails with EFBIG and is reported,
  // instead of the signal ending the program with the text unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  okb::SetUpProgram(app, QStringLiteral("Ostrel"));

  TQtUserDialogs dialogs;
  TMainForm window(dialogs, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  window.show();
  window.Start(app.arguments().mid(1));
  return app.exec();
}
