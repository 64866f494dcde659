// Qt's own texts in Russian: the translations of every Qt module the
// programs use, and the few texts of Qt's file dialogs that its Russian
// catalogue leaves in English.
#pragma once

class QApplication;

namespace okb {

// Loads Qt's Russian translations of the modules the programs use (those
// installed; not every module has one) and our own for the texts they lack,
// so that built-in dialogs and standard buttons speak Russian. Returns false
// when Qt's base translations are not installed.
bool InstallRussianTranslations(QApplication& app);

}  // namespace okb
