// Makes the file-type association of knowledge-base files real on a Linux
// desktop, through the desktop's own record of default applications: the
// check asks the desktop (xdg-mime, which asks GIO or KDE where they run)
// which entry opens the type and whether that entry starts this executable;
// registering makes the installed entry the default, and only a program
// that no installed entry starts (one run from its build folder) installs a
// MIME type, a hidden desktop entry and icons for the user.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace okb {

// The names the desktop knows the programs and the file type by; the files
// under packaging/ carry the same names.
inline constexpr char kKnowledgeBaseMimeType[] = "application/x-ostrel-knowledgebase";
inline constexpr char kOstrelDesktopId[] = "io.github.ostrel.ostrel.desktop";
// The per-user entry of a program that is not installed: another name than
// the package's, so it never hides the package's entry, and no menu item.
inline constexpr char kLocalOstrelDesktopId[] = "io.github.ostrel.ostrel-local.desktop";
inline constexpr char kOstrelIconName[] = "io.github.ostrel.ostrel";
inline constexpr char kEditorIconName[] = "io.github.ostrel.ostrel.editor";
inline constexpr char kKnowledgeBaseIconName[] = "application-x-ostrel-knowledgebase";
// Where one user's association is kept and installed. Tests fill it with
// temporary folders.
struct TAssociationContext {
  QString executablePath;  // absolute path of the Ostrel executable to register
  QString dataHome;        // the user's data folder ($XDG_DATA_HOME)
  QString configHome;      // the user's configuration home ($XDG_CONFIG_HOME), where mimeapps.list is
  QStringList dataDirs;    // the installed data folders ($XDG_DATA_DIRS); empty: none
  // Ask and tell the desktop through xdg-mime and refresh its caches with
  // update-mime-database and update-desktop-database; false (or a tool not
  // installed): read and write mimeapps.list directly.
  bool runDesktopTools = true;
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; with
// QStandardPaths' test mode on, the test profile's data folder.
QString UserDataHome();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; with
// QStandardPaths' test mode on, the test profile's configuration folder.
QString UserConfigHome();

// The context of the running program: the running executable, the user's
// folders and the installed data folders from the environment. Under Qt's
// test mode (widget tests) the user's folders lie in configFolder and no
// installed folder is looked at, so no test sees or changes a real desktop.
TAssociationContext CurrentAssociationContext(const QString& configFolder);

// The desktop entry (its ID, "x.desktop") the desktop opens knowledge bases
// with; empty when there is none or it cannot be asked.
QString DefaultApplication(const TAssociationContext& context);
// The program an installed or per-user desktop entry starts, as an absolute
// path (a bare name found on PATH); empty when the entry or its Exec is
// missing or the program is not found.
QString DesktopEntryProgram(const TAssociationContext& context, const QString& desktopId);

// True when the desktop's default for ".okb" files is an entry that starts
// context.executablePath (the same file, through links too). Nothing is
// reported when the desktop cannot be asked: the result is then false.
bool IsAssociated(const TAssociationContext& context);

// Makes Ostrel the desktop's default for ".okb" files. When an installed
// entry (in dataDirs) starts the executable, only the default is set, in the
// user's mimeapps.list through xdg-mime; otherwise the per-user side is
// installed first (InstallDesktopAssociation). False, with a Russian reason
// in error, when any part failed; what was written stays.
bool RegisterAssociation(const TAssociationContext& context, QString& error);

// The per-user side, for a program no installed entry starts: the MIME type
// (dataHome/mime/packages), a hidden desktop entry kLocalOstrelDesktopId
// (dataHome/applications), the icons (dataHome/icons/hicolor), the desktop's
// caches, and that entry as the default. The files are written even when no
// tool is installed.
bool InstallDesktopAssociation(const TAssociationContext& context, QString& error);

// One argument of a desktop entry's Exec key by the Desktop Entry rules: in
// double quotes when it holds a reserved character (blank, quote, $, ...)
// with a backslash before ", `, $ and \; % doubled; then escaped as a string
// value (\\, \n, \t, \r). False for a text holding other control characters,
// which an Exec value cannot carry.
bool QuoteDesktopExecArgument(const QString& argument, QString& quoted);

// The text of the per-user desktop entry: the packaged entry with its Exec
// line starting executablePath, kept out of the menus (NoDisplay). Empty
// when the path cannot be quoted.
QString OstrelDesktopEntry(const QString& executablePath);
// The shared-mime-info description of the knowledge-base type.
QByteArray KnowledgeBaseMimeXml();

// The programs' icons for their windows, from the packaged hicolor icons.
QIcon OstrelIcon();
QIcon EditorIcon();

}  // namespace okb
