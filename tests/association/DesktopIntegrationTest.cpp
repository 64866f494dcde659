/*
 * Tests how a program becomes the desktop's default for the knowledge base type and how the code
 * decides whether it already is. Tests that write files do so in a TTemporaryHome, whose folders
 * reach the code through a TAssociationContext. RegisterAssociation or InstallDesktopAssociation
 * works on that context, and the results are read back from the files or through IsAssociated,
 * DefaultApplication and DesktopEntryProgram. Two situations are told apart: a copy that must
 * install a desktop entry of its own, and an installed package whose entry is already there.
 * Checks that need an outside desktop tool are skipped where it is not found.
 */
#include "DesktopIntegration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "TemporaryHome.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// A file that cannot be opened reads as empty, so the callers' contains and isEmpty checks fail
// for a missing file just as for an empty one.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a tool with the test's environment; its standard output, trimmed.
QString RunTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(60000);
  if (exitCode) *exitCode = process.exitCode();
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

using okb::test::TTemporaryHome;

// Sets only the program and the two user folders. The system data folders and the choice to run
// tools keep their defaults, and a test that needs others changes them afterwards.
okb::TAssociationContext ContextIn(const TTemporaryHome& home, const QString& executable) {
  okb::TAssociationContext context;
  context.executablePath = executable;
  context.dataHome = home.DataHome();
  context.configHome = home.ConfigHome();
  return context;
}

TEST(DesktopIntegrationTest, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  // Two layers of escaping meet here. Within quotes the Exec rules put a backslash before a double
  // quote, backquote, dollar or backslash; the entry's string rules then double each backslash. So
  // a"b becomes a\"b and then a\\"b, and a single backslash ends as four. A line break or tab is
  // escaped by the second layer alone and gets one backslash. A percent sign is doubled with or
  // without quotes, because a single one starts a field code such as %f.
  const Case cases[] = {
      {"/usr/bin/Ostrel", "/usr/bin/Ostrel"},
      {"/home/пользователь/100%/Ostrel", "/home/пользователь/100%%/Ostrel"},
      {"/home/user/Мои программы/Ostrel", R"("/home/user/Мои программы/Ostrel")"},
      {R"(/tmp/a"b)", R"("/tmp/a\\"b")"},
      {"/tmp/$HOME`id`", R"("/tmp/\\$HOME\\`id\\`")"},
      {"/tmp/100% f", R"("/tmp/100%% f")"},
      {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
      {"/tmp/two\nlines\tand tab", R"("/tmp/two\nlines\tand tab")"},
      {"/tmp/'single';&|<>*?#()~", R"("/tmp/'single';&|<>*?#()~")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    QString quoted;
    ASSERT_TRUE(okb::QuoteDesktopExecArgument(QString::fromUtf8(c.argument), quoted));
    EXPECT_EQ(quoted, QString::fromUtf8(c.quoted));
  }
  QString quoted = QStringLiteral("unchanged");
  // A control character without an escape is refused, and the preset text shows that a refusal
  // leaves the output argument alone.
  EXPECT_FALSE(okb::QuoteDesktopExecArgument(QStringLiteral("/tmp/bell\a"), quoted));
  EXPECT_EQ(quoted, QStringLiteral("unchanged"));
}

TEST(DesktopIntegrationTest, RegisteringInstallsTheTypeTheEntryAndTheDefault) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  // A real program, so xdg-mime finds what the entry starts.
  const QString exe = home.Path() + QStringLiteral("/программы/Ostrel");
  ASSERT_TRUE(QDir().mkpath(home.Path() + QStringLiteral("/программы")));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), exe));
  const okb::TAssociationContext context = ContextIn(home, exe);
  // The starting state matters: only a change from false to true shows that the registration did
  // it.
  ASSERT_FALSE(okb::IsAssociated(context));
  // Another program holds the type at first, so the default must really change.
  ASSERT_TRUE(QDir().mkpath(home.DataHome() + QStringLiteral("/applications")));
  ASSERT_TRUE(QDir().mkpath(home.ConfigHome()));
  {
    // The braces end the life of both files before anything reads them; QFile may hold written
    // data in its buffer until it is closed.
    QFile other(home.DataHome() + QStringLiteral("/applications/aaa-other.desktop"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("[Desktop Entry]\nType=Application\nName=Other\nExec=true %f\n"
                "MimeType=application/x-ostrel-knowledgebase;\n");
    QFile list(home.ConfigHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Default Applications]\napplication/x-ostrel-knowledgebase=aaa-other.desktop;\n");
  }
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  const QStringList queryDefault = {QStringLiteral("query"), QStringLiteral("default"),
                                    QStringLiteral("application/x-ostrel-knowledgebase")};
  if (!xdgMime.isEmpty()) {
    // Confirms that xdg-mime itself sees the prepared default, so the different answer at the end
    // of the test is a real change.
    ASSERT_EQ(RunTool(xdgMime, queryDefault), QStringLiteral("aaa-other.desktop"));
  }
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(context, error)) << error.toStdString();
  EXPECT_TRUE(okb::IsAssociated(context));

  const QString data = home.DataHome();
  const QByteArray mime = ReadFile(data + QStringLiteral("/mime/packages/io.github.ostrel.ostrel.xml"));
  EXPECT_TRUE(mime.contains(R"(<mime-type type="application/x-ostrel-knowledgebase">)"));
  EXPECT_TRUE(mime.contains(R"(<glob pattern="*.okb"/>)"));
  const QString entryPath = data + QStringLiteral("/applications/io.github.ostrel.ostrel-local.desktop");
  const QString entry = QString::fromUtf8(ReadFile(entryPath));
  // The Cyrillic folder name contains no reserved character, so the path stands in Exec without
  // quotes.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + exe + QStringLiteral(" %f\n"))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-ostrel-knowledgebase;\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=io.github.ostrel.ostrel\n")));
  // A program run from its own folder opens files; the menus keep the package's entry.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nNoDisplay=true\n")));
  // Three different icons: the program's as PNG and as SVG, and the one for the file type itself
  // under mimetypes.
  for (const char* icon : {"/icons/hicolor/48x48/apps/io.github.ostrel.ostrel.png",
                           "/icons/hicolor/scalable/apps/io.github.ostrel.ostrel.svg",
                           "/icons/hicolor/256x256/mimetypes/application-x-ostrel-knowledgebase.png"}) {
    SCOPED_TRACE(icon);
    EXPECT_FALSE(ReadFile(data + QLatin1String(icon)).isEmpty());
  }

  // globs2 is produced by update-mime-database and not by the registration, so it can be expected
  // only where that tool exists.
  if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
    // Lines in globs2 begin with a weight. The search text starts at the colon after it, so the
    // check does not depend on the weight.
    EXPECT_TRUE(ReadFile(data + QStringLiteral("/mime/globs2")).contains(":application/x-ostrel-knowledgebase:*.okb"));
  }
  if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
    const QByteArray cache = ReadFile(data + QStringLiteral("/applications/mimeinfo.cache"));
    // The cache must list both programs, and the other one still comes first. The new default
    // asked for below therefore has to come from mimeapps.list.
    EXPECT_TRUE(cache.contains("application/x-ostrel-knowledgebase=aaa-other.desktop;io.github.ostrel.ostrel-local.desktop;"))
        << cache.toStdString();
  }
  if (!xdgMime.isEmpty()) {
    EXPECT_EQ(RunTool(xdgMime, queryDefault), QStringLiteral("io.github.ostrel.ostrel-local.desktop"));
  }
}

TEST(DesktopIntegrationTest, EntryForAnAwkwardPathIsQuotedAndValid) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  // A space, a dollar, quotes, backquotes and a percent sign in one path, so quoting and both
  // layers of escaping are needed together.
  const QString exe = home.Path() + QStringLiteral("/Мои программы/$x \"q\" `id` 5%/Ostrel");
  okb::TAssociationContext context = ContextIn(home, exe);
  // Only the written entry matters here, so the tools that would build databases from it are left
  // out.
  context.runDesktopTools = false;
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(context, error)) << error.toStdString();
  const QString entryPath = home.DataHome() + QStringLiteral("/applications/io.github.ostrel.ostrel-local.desktop");
  const QString entry = QString::fromUtf8(ReadFile(entryPath));
  // Four backslashes in this literal are two in the file, as the entry rules demand. home.Path()
  // is inserted as it is, so the check relies on the temporary folder's own path needing no
  // escapes.
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + home.Path() +
                             QStringLiteral("/Мои программы/\\\\$x \\\\\"q\\\\\" \\\\`id\\\\` 5%%/Ostrel\" %f\n")))
      << entry.toStdString();
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  // Where it is installed, desktop-file-validate judges the syntax independently of the strings
  // expected above.
  if (!validate.isEmpty()) {
    int code = -1;
    const QString output = RunTool(validate, {entryPath}, &code);
    EXPECT_EQ(code, 0) << output.toStdString();
  }
}

TEST(DesktopIntegrationTest, WithoutTheToolsTheFilesAndTheDefaultAreStillWritten) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  // No tool can be found on an empty search path.
  const QString emptyBin = home.Path() + QStringLiteral("/bin");
  ASSERT_TRUE(QDir().mkpath(emptyBin));
  // This changes PATH for the whole process, so lookups by name and programs started from here are
  // both affected. The context's runDesktopTools stays as ContextIn leaves it: the empty folder is
  // what keeps the tools away.
  qputenv("PATH", emptyBin.toUtf8());
  ASSERT_TRUE(QDir().mkpath(home.ConfigHome()));
  {
    QFile list(home.ConfigHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // The list has other groups, blank lines and a second type around the line to be changed. The
    // comparison at the end covers the whole file, so all of that must survive byte for byte, with
    // only the knowledge base's program replaced.
    list.write("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
               "text/plain=editor.desktop;\napplication/x-ostrel-knowledgebase=other.desktop;\n\n"
               "[Removed Associations]\nimage/png=viewer.desktop;\n");
  }
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(ContextIn(home, QStringLiteral("/opt/ostrel/Ostrel")), error))
      << error.toStdString();
  EXPECT_TRUE(QFile::exists(home.DataHome() + QStringLiteral("/applications/io.github.ostrel.ostrel-local.desktop")));
  EXPECT_TRUE(QFile::exists(home.DataHome() + QStringLiteral("/mime/packages/io.github.ostrel.ostrel.xml")));
  // The package file above was written but not compiled, which shows that no tool ran.
  EXPECT_FALSE(QFile::exists(home.DataHome() + QStringLiteral("/mime/globs2")));
  EXPECT_EQ(ReadFile(home.ConfigHome() + QStringLiteral("/mimeapps.list")),
            QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                       "text/plain=editor.desktop;\napplication/x-ostrel-knowledgebase=io.github.ostrel.ostrel-local.desktop;\n\n"
                       "[Removed Associations]\nimage/png=viewer.desktop;\n"));
}

TEST(DesktopIntegrationTest, DefaultApplicationGroupIsAddedWhenMissing) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  const QString emptyBin = home.Path() + QStringLiteral("/bin");
  ASSERT_TRUE(QDir().mkpath(emptyBin));
  qputenv("PATH", emptyBin.toUtf8());
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(ContextIn(home, QStringLiteral("/opt/ostrel/Ostrel")), error))
      << error.toStdString();
  // No list was prepared, so both the file and its group heading have to come from the
  // registration.
  EXPECT_EQ(ReadFile(home.ConfigHome() + QStringLiteral("/mimeapps.list")),
            QByteArray("[Default Applications]\napplication/x-ostrel-knowledgebase=io.github.ostrel.ostrel-local.desktop;\n"));
}

TEST(DesktopIntegrationTest, RelativeExecutablePathIsRefused) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  okb::TAssociationContext context = ContextIn(home, QStringLiteral("Ostrel"));
  context.runDesktopTools = false;
  QString error;
  // A desktop may start an entry from any working folder, so a relative program path would have no
  // fixed meaning.
  EXPECT_FALSE(okb::InstallDesktopAssociation(context, error));
  EXPECT_FALSE(error.isEmpty());
  // The refusal has to leave no desktop entry behind, not merely report an error.
  EXPECT_FALSE(QFile::exists(home.DataHome() + QStringLiteral("/applications/io.github.ostrel.ostrel-local.desktop")));
}

TEST(DesktopIntegrationTest, UserFoldersFollowTheEnvironment) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  // Tests never reach the real desktop: the test profile stands in for it.
  EXPECT_TRUE(okb::UserDataHome().startsWith(home.Path() + QStringLiteral("/.qttest/"))) << okb::UserDataHome().toStdString();
  EXPECT_TRUE(okb::UserConfigHome().startsWith(home.Path() + QStringLiteral("/.qttest/"))) << okb::UserConfigHome().toStdString();
  // From here to the last line the real XDG rules apply. Use only EXPECT checks in between: a
  // failing ASSERT would return early and leave test mode off for the tests that follow. Nothing
  // in this stretch registers or installs anything.
  QStandardPaths::setTestModeEnabled(false);
  EXPECT_EQ(okb::UserDataHome(), home.DataHome());
  EXPECT_EQ(okb::UserConfigHome(), home.ConfigHome());
  // Relative values are to be ignored, as if unset.
  qputenv("XDG_DATA_HOME", "relative/data");
  // One variable is relative and the other unset; both cases must fall back to the standard
  // folders beneath the home.
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(okb::UserDataHome(), home.Path() + QStringLiteral("/.local/share"));
  EXPECT_EQ(okb::UserConfigHome(), home.Path() + QStringLiteral("/.config"));
  const okb::TAssociationContext context = okb::CurrentAssociationContext(home.Path() + QStringLiteral("/cfg/Ostrel"));
  EXPECT_EQ(context.dataHome, home.Path() + QStringLiteral("/.local/share"));
  // The relative element is dropped, the slash at the end of "/usr/share/" is removed and the
  // order is kept, which leaves two folders.
  qputenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share/");
  EXPECT_EQ(okb::CurrentAssociationContext(QString()).dataDirs,
            (QStringList{QStringLiteral("/opt/share"), QStringLiteral("/usr/share")}));
  // With the variable unset, the two standard system folders take its place.
  qunsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(okb::CurrentAssociationContext(QString()).dataDirs,
            (QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
  // InstallDesktopAssociation refuses a relative path, so the context must supply an absolute one.
  EXPECT_TRUE(QDir::isAbsolutePath(context.executablePath));
  EXPECT_TRUE(context.runDesktopTools);
  QStandardPaths::setTestModeEnabled(true);
}

TEST(DesktopIntegrationTest, UnderTestModeNoRealDesktopIsLookedAt) {
  const okb::TAssociationContext context = okb::CurrentAssociationContext(QStringLiteral("/tmp/profile/Ostrel"));
  // In test mode the folder passed in becomes the base of both user folders: "/tmp/profile/Ostrel"
  // gives "/tmp/profile/Ostrel/desktop/data".
  EXPECT_EQ(context.dataHome, QStringLiteral("/tmp/profile/Ostrel/desktop/data"));
  EXPECT_EQ(context.configHome, QStringLiteral("/tmp/profile/Ostrel/desktop/config"));
  // With no system folders to search, a package installed on the test machine cannot influence the
  // result.
  EXPECT_TRUE(context.dataDirs.isEmpty());
}

// The fault this answers: with the package installed and its entry the
// desktop's default for the type, the check still said "not associated",
// and "Да" then wrote 36 files into the home that outlived the package.
class InstalledProgramTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.Made());
    // An installed system: <root>/usr/bin/Ostrel on the search path, the
    // package's desktop entry and MIME type in <root>/usr/share.
    system_ = home_.Path() + QStringLiteral("/usr/share");
    ASSERT_TRUE(QDir().mkpath(home_.Path() + QStringLiteral("/usr/bin")));
    ASSERT_TRUE(QDir().mkpath(system_ + QStringLiteral("/applications")));
    // The program is a copy inside the temporary home, so a test can delete it to act out the
    // package's removal.
    exe_ = home_.Path() + QStringLiteral("/usr/bin/Ostrel");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), exe_));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), home_.Path() + QStringLiteral("/usr/bin/OKBEditor")));
    // These are the entries from the source tree's packaging folder, so a change to them is put to
    // the test here too.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OKB_SOURCE_DIR "/packaging/io.github.ostrel.ostrel.desktop"),
                            system_ + QStringLiteral("/applications/io.github.ostrel.ostrel.desktop")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OKB_SOURCE_DIR "/packaging/io.github.ostrel.ostrel.editor.desktop"),
                            system_ + QStringLiteral("/applications/io.github.ostrel.ostrel.editor.desktop")));
    {
      // What update-desktop-database makes of the two entries.
      QFile cache(system_ + QStringLiteral("/applications/mimeinfo.cache"));
      ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
      // The order counts: while no mimeapps.list names a default, the first entry for the type is
      // taken, here the main program's.
      cache.write("[MIME Cache]\napplication/x-ostrel-knowledgebase=io.github.ostrel.ostrel.desktop;"
                  "io.github.ostrel.ostrel.editor.desktop;\n");
    }
    // The new folder goes to the front, so a program named without a path resolves to the copy
    // made above. The old PATH stays behind it so that the desktop tools can still be found.
    qputenv("PATH", (home_.Path() + QStringLiteral("/usr/bin:") + qEnvironmentVariable("PATH")).toUtf8());
    context_ = ContextIn(home_, exe_);
    // Only the made-up system is searched, never the one the tests run on.
    context_.dataDirs = QStringList{system_};
    // With the tools (as on a desktop) or without them (read directly).
    context_.runDesktopTools = GetParam();
  }

  // Every file under the user's folders.
  QStringList FilesInTheHome() const {
    QStringList files;
    // The made-up system lies in the same home under usr but is not searched, so its files do not
    // count as the user's.
    for (const QString& folder : {home_.DataHome(), home_.ConfigHome()}) {
      // QDir::Hidden is needed because QDir::Files alone passes over names that begin with a dot.
      // The home's own path is cut from each result, which gives texts such as
      // "/config/mimeapps.list" wherever the home lies.
      QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) files << it.next().mid(home_.Path().size());
    }
    return files;
  }

  void SetDefault(const char* desktopId) {
    ASSERT_TRUE(QDir().mkpath(home_.ConfigHome()));
    QFile list(home_.ConfigHome() + QStringLiteral("/mimeapps.list"));
    // WriteOnly empties an existing file, so afterwards the list holds this one choice and nothing
    // else.
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QByteArray("[Default Applications]\napplication/x-ostrel-knowledgebase=") + desktopId + ";\n");
  }

  TTemporaryHome home_;
  QString system_;
  QString exe_;
  okb::TAssociationContext context_;
};

TEST_P(InstalledProgramTest, ThePackagesDefaultCountsWithoutAFileOfOurs) {
  EXPECT_EQ(okb::DesktopEntryProgram(context_, QStringLiteral("io.github.ostrel.ostrel.desktop")), exe_);
  EXPECT_EQ(okb::DefaultApplication(context_), QStringLiteral("io.github.ostrel.ostrel.desktop"));
  EXPECT_TRUE(okb::IsAssociated(context_));
  // Asking must leave no trace: the three calls above may not create a file in the user's folders.
  EXPECT_TRUE(FilesInTheHome().isEmpty()) << FilesInTheHome().join(QLatin1Char(' ')).toStdString();
  // The user chose the editor: not associated.
  SetDefault("io.github.ostrel.ostrel.editor.desktop");
  // The user's list now outranks the cache, which still names the main program first.
  EXPECT_EQ(okb::DefaultApplication(context_), QStringLiteral("io.github.ostrel.ostrel.editor.desktop"));
  // Being able to open the type is not enough: the default entry must start this very program.
  EXPECT_FALSE(okb::IsAssociated(context_));
}

TEST_P(InstalledProgramTest, RegisteringTheInstalledProgramRecordsOnlyTheChoice) {
  // The editor is chosen beforehand, so the registration has to replace an existing choice and not
  // just fill a gap.
  SetDefault("io.github.ostrel.ostrel.editor.desktop");
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(context_, error)) << error.toStdString();
  EXPECT_TRUE(okb::IsAssociated(context_));
  // One line in the desktop's own list; no entry, type or icon of ours.
  EXPECT_EQ(FilesInTheHome(), QStringList{QStringLiteral("/config/mimeapps.list")});
  // The leading line break ties the match to the start of a line. The end is left open, so the
  // line passes with or without a closing semicolon.
  EXPECT_TRUE(ReadFile(home_.ConfigHome() + QStringLiteral("/mimeapps.list"))
                  .contains("\napplication/x-ostrel-knowledgebase=io.github.ostrel.ostrel.desktop"));

  // The package removed: its entry and program are gone, the line names an
  // entry that no longer exists and the desktop passes over it.
  ASSERT_TRUE(QFile::remove(system_ + QStringLiteral("/applications/io.github.ostrel.ostrel.desktop")));
  ASSERT_TRUE(QFile::remove(exe_));
  EXPECT_FALSE(okb::IsAssociated(context_));
  // The check after the removal neither deletes the stale line nor writes anything new.
  EXPECT_EQ(FilesInTheHome(), QStringList{QStringLiteral("/config/mimeapps.list")});
}

TEST_P(InstalledProgramTest, AnotherCopyOfTheProgramInstallsItsOwnHiddenEntry) {
  // The same program run from a build folder: the installed entry starts
  // another file.
  const QString build = home_.Path() + QStringLiteral("/build/bin/Ostrel");
  ASSERT_TRUE(QDir().mkpath(home_.Path() + QStringLiteral("/build/bin")));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), build));
  // Nothing but the program path changes. The package's entry is still the default, but it starts
  // the copy in usr/bin, so the check turns false.
  context_.executablePath = build;
  EXPECT_FALSE(okb::IsAssociated(context_));
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(context_, error)) << error.toStdString();
  EXPECT_TRUE(okb::IsAssociated(context_));
  // An entry in the user's folder replaces a system entry of the same name. The "-local" name
  // avoids that, so the package's own entry stays reachable, as the last check of this test
  // confirms.
  EXPECT_EQ(okb::DefaultApplication(context_), QStringLiteral("io.github.ostrel.ostrel-local.desktop"));
  // The installed program is not associated now, and the package's entry
  // is not hidden by the user's.
  context_.executablePath = exe_;
  EXPECT_FALSE(okb::IsAssociated(context_));
  EXPECT_EQ(okb::DesktopEntryProgram(context_, QStringLiteral("io.github.ostrel.ostrel.desktop")), exe_);
}

// Bool() supplies false and true, so each of the three TEST_P tests runs once without the tools
// and once with them. Both ways must give the same answers.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutTools, InstalledProgramTest, ::testing::Bool());

TEST(DesktopIntegrationTest, ExecProgramOfAnEntry) {
  TTemporaryHome home;
  ASSERT_TRUE(home.Made());
  const QString folder = home.Path() + QStringLiteral("/Мои программы");
  ASSERT_TRUE(QDir().mkpath(folder));
  // The folder has a space and the name a double quote and a dollar, so reading Exec has to undo
  // the quoting and both layers of escaping.
  const QString exe = folder + QStringLiteral("/O\"s$trel");
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), exe));
  okb::TAssociationContext context = ContextIn(home, exe);
  context.runDesktopTools = false;
  ASSERT_TRUE(QDir().mkpath(home.DataHome() + QStringLiteral("/applications")));
  struct Case {
    const char* exec;
    bool found;
  };
  // A plain name such as "true" is looked up on PATH. An unknown program, a relative path, a quote
  // that is never closed and an entry without Exec must all give an empty result.
  const Case cases[] = {
      {"Exec=\"%1\" %f", true},
      {"Exec=true", true},
      {"Exec=no-such-program-anywhere %f", false},
      {"Exec=./Ostrel %f", false},
      {"Exec=\"%1 %f", false},
      {"Name=Ostrel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exec);
    QString quoted;
    ASSERT_TRUE(okb::QuoteDesktopExecArgument(exe, quoted));
    // The order of the two replacements below matters, since the second pattern is the beginning
    // of the first. Once the complete "%1" is gone, the second meets only the case without a
    // closing quote and inserts the quoted path less its last character, which is that quote.
    QString line = QString::fromLatin1(c.exec);
    // %1: the quoted path's inside, as the entry writer writes it.
    line.replace(QStringLiteral("\"%1\""), quoted).replace(QStringLiteral("\"%1"), quoted.chopped(1));
    QFile entry(home.DataHome() + QStringLiteral("/applications/x.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(("[Desktop Entry]\nType=Application\nName=X\n" + line + "\n").toUtf8());
    // Closing writes out the buffer, so the function called next reads the complete entry.
    entry.close();
    const QString program = okb::DesktopEntryProgram(context, QStringLiteral("x.desktop"));
    EXPECT_EQ(!program.isEmpty(), c.found) << program.toStdString();
  }
  // The entry the registration writes for an awkward path starts that path.
  ASSERT_TRUE(QFile::remove(home.DataHome() + QStringLiteral("/applications/x.desktop")));
  QString error;
  ASSERT_TRUE(okb::InstallDesktopAssociation(context, error)) << error.toStdString();
  // A round trip: the path quoted by the writer must come back from the reader unchanged, or
  // IsAssociated could not recognise the program.
  EXPECT_EQ(okb::DesktopEntryProgram(context, QStringLiteral("io.github.ostrel.ostrel-local.desktop")), exe);
  EXPECT_TRUE(okb::IsAssociated(context));
}

TEST(DesktopIntegrationTest, ProgramIconsComeWithTheProgram) {
  // These calls take no context and no folder is prepared, so the icons and the type description
  // have to come with the program. An icon without any image would give a null pixmap.
  EXPECT_FALSE(okb::OstrelIcon().pixmap(32, 32).isNull());
  EXPECT_FALSE(okb::EditorIcon().pixmap(32, 32).isNull());
  EXPECT_FALSE(okb::KnowledgeBaseMimeXml().isEmpty());
}

}  // namespace
