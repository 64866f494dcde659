// The main of every widget test: one QApplication for the whole run, Qt's
// Russian translations loaded as the programs load them, and a test-mode
// profile so no test touches the user's real configuration.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "Translations.h"

int main(int argc, char** argv) {
  // Widget tests never need an X server, also when discovered by CTest.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  okb::InstallRussianTranslations(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
