// OKBEditor: the knowledge-base editor.
#include <csignal>

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include "EditorMain.h"
#include "ProgramSetup.h"
#include "UserDialogs.h"

namespace {

const char kHelp[] =
    "Использование: OKBEditor [ФАЙЛ]\n"
    "\n"
    "Редактор баз знаний Ostrel: создание, правка, проверка и защита баз знаний.\n"
    "ФАЙЛ — база знаний (.okb, открытый текст или защищённый файл), которая\n"
    "открывается при запуске.\n"
    "\n"
    "  --help      показать эту справку\n"
    "  --version   показать версию программы\n";

}  // namespace

int main(int argc, char** argv) {
  if (okb::AnswerInformationOption(argc, argv, "OKBEditor", kHelp)) return 0;
  // A save beyond the file-size limit then fails with EFBIG and is reported,
  // instead of the signal ending the program with the text unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  QApplication app(argc, argv);
  okb::SetUpProgram(app, QStringLiteral("OKBEditor"));
  TQtUserDialogs dialogs;
  TFormEditor window(dialogs, nullptr, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
  window.show();
  const QStringList arguments = QApplication::arguments();
  // A knowledge base named on the command line opens once the window shows.
  if (arguments.size() > 1) {
    const QString name = arguments.at(1);
    QTimer::singleShot(0, &window, [&window, name] { window.LoadFile(name); });
  }
  return app.exec();
}
