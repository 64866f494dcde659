// The programs' help: each program's help file is named like it with the
// extension ".hlp" (an HTML document), and is shown in one help window per
// program. It sits next to the executable in the build folder and in
// <prefix>/share/ostrel once installed.
#pragma once

#include <QString>

class QWidget;
class TUserDialogs;

namespace okb {

// The help file of the running program: HelpFileFor its executable.
QString HelpFilePath();
// <folder of executable>/<its name>.hlp when that file exists, else
// <folder of executable>/../share/ostrel/<its name>.hlp.
QString HelpFileFor(const QString& executable);
// Replaces the file HelpFilePath gives, for tests only: no program sets it.
void SetHelpFilePathForTests(const QString& path);

// Shows the help window at its contents, or at the context number's anchor
// ("#context-N") when context is above 0. A missing file is reported through
// dialogs. Returns false when the file cannot be read.
// Esc closes the window.
bool ShowHelp(QWidget* parent, TUserDialogs& dialogs, int context = 0);
// The same at a named anchor of the document ("protect", "explain").
bool ShowHelpAt(QWidget* parent, TUserDialogs& dialogs, const QString& anchor);

// The help window, if one was shown, for tests only (they read what it displays).
QWidget* HelpWindowForTests();

}  // namespace okb
