// Makes the file-type association of knowledge-base files real on a Linux
// desktop: besides the entries of the association store, registering installs
// for the user a MIME type for "*.okb", a desktop entry that starts the running
// executable with the file, the icons, and makes that entry the default
// application for the type, so the desktop opens ".okb" files with Ostrel.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QString>

namespace okb {

// The names the desktop knows the programs and the file type by; the files
// under packaging/ carry the same names.
inline constexpr char kKnowledgeBaseMimeType[] = "application/x-ostrel-knowledgebase";
inline constexpr char kOstrelDesktopId[] = "io.github.ostrel.ostrel.desktop";
inline constexpr char kOstrelIconName[] = "io.github.ostrel.ostrel";
inline constexpr char kEditorIconName[] = "io.github.ostrel.ostrel.editor";
inline constexpr char kKnowledgeBaseIconName[] = "application-x-ostrel-knowledgebase";
// The association store's file name in the user's configuration folder.
inline constexpr char kAssociationStoreFile[] = "Association.reg";

// Where one user's association is kept and installed. Tests fill it with
// temporary folders.
struct TAssociationContext {
  QString storePath;       // the association store's file
  QString executablePath;  // absolute path of the Ostrel executable to register
  QString dataHome;        // the user's data folder; empty: registration skips the desktop side
  QString configHome;      // the user's configuration home, for mimeapps.list when xdg-mime is missing
  bool runDesktopTools = true;  // run update-mime-database, update-desktop-database and xdg-mime
};

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; with
// QStandardPaths' test mode on, the test profile's data folder.
QString UserDataHome();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; with
// QStandardPaths' test mode on, the test profile's configuration folder.
QString UserConfigHome();

// The context of the running program: the store in configFolder (the
// program's per-user configuration folder), the running executable, the
// user's data and configuration homes from the environment.
TAssociationContext CurrentAssociationContext(const QString& configFolder);

// True when the store associates ".okb" with context.executablePath.
bool IsAssociated(const TAssociationContext& context);

// Writes the store's entries for context.executablePath, then, when dataHome
// is set, installs the desktop side (InstallDesktopAssociation). False, with a
// Russian reason in error, when any part failed; what was written stays.
bool RegisterAssociation(const TAssociationContext& context, QString& error);

// The desktop side alone: the MIME type (dataHome/mime/packages), the desktop
// entry (dataHome/applications), the icons (dataHome/icons/hicolor), then the
// desktop's caches and the default application, through the tools when they
// are installed (run with argument vectors, never a shell) and by writing
// configHome/mimeapps.list when xdg-mime is not. The files are written even
// when no tool is installed.
bool InstallDesktopAssociation(const TAssociationContext& context, QString& error);

// One argument of a desktop entry's Exec key by the Desktop Entry rules: in
// double quotes when it holds a reserved character (blank, quote, $, ...)
// with a backslash before ", `, $ and \; % doubled; then escaped as a string
// value (\\, \n, \t, \r). False for a text holding other control characters,
// which an Exec value cannot carry.
bool QuoteDesktopExecArgument(const QString& argument, QString& quoted);

// The text of the per-user desktop entry: the packaged entry with its Exec
// line starting executablePath. Empty when the path cannot be quoted.
QString OstrelDesktopEntry(const QString& executablePath);
// The shared-mime-info description of the knowledge-base type.
QByteArray KnowledgeBaseMimeXml();

// The programs' icons for their windows, from the packaged hicolor icons.
QIcon OstrelIcon();
QIcon EditorIcon();

}  // namespace okb
