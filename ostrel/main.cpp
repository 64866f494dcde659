// The consultation program: the application, Qt's Russian translations, the
// main window with the real dialogs and the per-user configuration folder,
// and the knowledge base named on the command line.
#include <csignal>

#include <QApplication>
#include <QStandardPaths>

#include "MainForm.h"
#include "ProgramSetup.h"
#include "UserDialogs.h"

namespace {

const char kHelp[] =
    "Использование: Ostrel [ФАЙЛ]\n"
    "\n"
    "Программа консультаций с базой знаний: задаёт вопросы по убыванию значимости,\n"
    "пересчитывает вероятности исходов по формуле Байеса и объясняет результат.\n"
    "ФАЙЛ — база знаний (.okb, открытый текст или защищённый файл), которая\n"
    "загружается при запуске.\n"
    "\n"
    "  --help      показать эту справку\n"
    "  --version   показать версию программы\n";

}  // namespace

int main(int argc, char** argv) {
  if (okb::AnswerInformationOption(argc, argv, "Ostrel", kHelp)) return 0;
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
