/*
 * Names the application, loads translations and, if needed, replaces the default locale.
 */
#include "ProgramSetup.h"

#include <QApplication>
#include <QLocale>

#include "Translations.h"

namespace okb {

void SetUpProgram(QApplication& app, const QString& name) {
  QApplication::setApplicationName(name);
  InstallRussianTranslations(app);
  UseRussianFormsWhenTheLocaleHasNone();
}

bool UseRussianFormsWhenTheLocaleHasNone() {
  if (QLocale::system().language() != QLocale::C) return false;
  // Later QLocale() calls, including the default arguments in LocaleFormats.h, return this locale.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  return true;
}

}  // namespace okb
