/*
 * Prepares a program's start: main can answer a lone information option first, then set the
 * application's name, translations and default locale.
 */
#include "ProgramSetup.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <cstring>

#include "PlatformInfo.h"
#include "Translations.h"

namespace okb {

void SetUpProgram(QApplication& app, const QString& name) {
  QApplication::setApplicationName(name);
  InstallRussianTranslations(app);
  UseRussianFormsWhenTheLocaleHasNone();
}

bool AnswerInformationOption(int argc, char** argv, const char* name, const char* help) {
  // argv[0] counts too, so "--version x" has argc 3 and is left to the program.
  if (argc != 2) return false;
  const char* option = argv[1];
  if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
    std::fputs(help, stdout);
  } else if (std::strcmp(option, "--version") == 0 || std::strcmp(option, "-V") == 0) {
    std::printf("%s %s\n", name, ProgramVersion());
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

bool UseRussianFormsWhenTheLocaleHasNone() {
  // Tests the system locale, not the default that the next line changes, so a repeated call is not
  // misled by the first.
  if (QLocale::system().language() != QLocale::C) return false;
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  return true;
}

}  // namespace okb
