// The programs' help: each program's help file sits next to its executable,
// named like it with the extension ".hlp" (an HTML document), and is shown in
// one help window per program.
#pragma once

#include <QString>

class QWidget;
class TUserDialogs;

namespace okb {

// The help file of the running program: <folder of the executable>/<its name>.hlp.
QString HelpFilePath();
// Replaces the file HelpFilePath gives (tests; a program run from elsewhere).
void SetHelpFilePath(const QString& path);

// Shows the help window at its contents, or at the context number's anchor
// ("#context-N") when context is above 0. A missing file is reported through
// dialogs. Returns false when the file cannot be read.
// Esc closes the window.
bool ShowHelp(QWidget* parent, TUserDialogs& dialogs, int context = 0);
// The same at a named anchor of the document ("protect", "explain").
bool ShowHelpAt(QWidget* parent, TUserDialogs& dialogs, const QString& anchor);

// The help window, if one was shown (tests read what it displays).
QWidget* HelpWindow();

}  // namespace okb
