#pragma once

class QApplication;

namespace okb {

// Loads Qt's own Russian translations so that built-in dialogs and standard
// buttons speak Russian. Returns false when they are not installed.
bool InstallRussianTranslations(QApplication& app);

}  // namespace okb
