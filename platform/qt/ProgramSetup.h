// What each program's main does before its first window: its name (which
// names its configuration folder), Qt's texts in Russian, and dates and
// numbers of Qt's dialogs and of our configuration in Russian form when the
// system locale has no language (the C or POSIX locale). Captions stay
// exactly as each window gives them: no display name is set, so Qt appends
// nothing to them.
#pragma once

class QApplication;
class QString;

namespace okb {

void SetUpProgram(QApplication& app, const QString& name);

// "--help" or "-h", "--version" or "-V" as the only argument: prints help (a
// UTF-8 text) or "<name> <version>" on the standard output before any window
// or display is needed, and returns true: the program then ends with 0.
bool AnswerInformationOption(int argc, char** argv, const char* name, const char* help);

// With a system locale of no language, the default locale becomes Russian
// (Russia); any other system locale stays the default. Returns whether it
// changed the default.
bool UseRussianFormsWhenTheLocaleHasNone();

}  // namespace okb
