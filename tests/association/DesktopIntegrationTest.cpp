#include "DesktopIntegration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "AssociationStore.h"

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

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

// A temporary home: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into it for
// the test's duration, so neither the code nor the tools it runs can touch the
// real profile.
class TemporaryHome {
 public:
  TemporaryHome() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "PATH"}) {
      saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    }
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_DATA_HOME", DataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
  }
  ~TemporaryHome() {
    for (const auto& s : saved_) {
      if (s.set) {
        qputenv(s.name, s.value);
      } else {
        qunsetenv(s.name);
      }
    }
  }
  QString DataHome() const { return dir_.path() + QStringLiteral("/data"); }
  QString ConfigHome() const { return dir_.path() + QStringLiteral("/config"); }
  QString Path() const { return dir_.path(); }

  okb::TAssociationContext Context(const QString& executable) const {
    okb::TAssociationContext context;
    context.storePath = ConfigHome() + QStringLiteral("/Ostrel/Association.reg");
    context.executablePath = executable;
    context.dataHome = DataHome();
    context.configHome = ConfigHome();
    return context;
  }

 private:
  struct Saved {
    const char* name;
    QByteArray value;
    bool set;
  };
  QTemporaryDir dir_;
  QList<Saved> saved_;
};

TEST(DesktopIntegrationTest, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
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
  EXPECT_FALSE(okb::QuoteDesktopExecArgument(QStringLiteral("/tmp/bell\a"), quoted));
  EXPECT_EQ(quoted, QStringLiteral("unchanged"));
}

TEST(DesktopIntegrationTest, RegisteringInstallsTheTypeTheEntryAndTheDefault) {
  TemporaryHome home;
  // A real program, so xdg-mime finds what the entry starts.
  const QString exe = home.Path() + QStringLiteral("/программы/Ostrel");
  ASSERT_TRUE(QDir().mkpath(home.Path() + QStringLiteral("/программы")));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), exe));
  const okb::TAssociationContext context = home.Context(exe);
  ASSERT_FALSE(okb::IsAssociated(context));
  // Another program holds the type at first, so the default must really change.
  ASSERT_TRUE(QDir().mkpath(home.DataHome() + QStringLiteral("/applications")));
  ASSERT_TRUE(QDir().mkpath(home.ConfigHome()));
  {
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
    ASSERT_EQ(RunTool(xdgMime, queryDefault), QStringLiteral("aaa-other.desktop"));
  }
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(context, error)) << error.toStdString();
  EXPECT_TRUE(okb::IsAssociated(context));

  const QString data = home.DataHome();
  const QByteArray mime = ReadFile(data + QStringLiteral("/mime/packages/io.github.ostrel.ostrel.xml"));
  EXPECT_TRUE(mime.contains(R"(<mime-type type="application/x-ostrel-knowledgebase">)"));
  EXPECT_TRUE(mime.contains(R"(<glob pattern="*.okb"/>)"));
  const QString entryPath = data + QStringLiteral("/applications/io.github.ostrel.ostrel.desktop");
  const QString entry = QString::fromUtf8(ReadFile(entryPath));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + exe + QStringLiteral(" %f\n"))) << entry.toStdString();
  EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-ostrel-knowledgebase;\n")));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=io.github.ostrel.ostrel\n")));
  for (const char* icon : {"/icons/hicolor/48x48/apps/io.github.ostrel.ostrel.png",
                           "/icons/hicolor/scalable/apps/io.github.ostrel.ostrel.svg",
                           "/icons/hicolor/256x256/mimetypes/application-x-ostrel-knowledgebase.png"}) {
    SCOPED_TRACE(icon);
    EXPECT_FALSE(ReadFile(data + QLatin1String(icon)).isEmpty());
  }

  if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()) {
    EXPECT_TRUE(ReadFile(data + QStringLiteral("/mime/globs2")).contains(":application/x-ostrel-knowledgebase:*.okb"));
  }
  if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
    const QByteArray cache = ReadFile(data + QStringLiteral("/applications/mimeinfo.cache"));
    EXPECT_TRUE(cache.contains("application/x-ostrel-knowledgebase=aaa-other.desktop;io.github.ostrel.ostrel.desktop;"))
        << cache.toStdString();
  }
  if (!xdgMime.isEmpty()) {
    EXPECT_EQ(RunTool(xdgMime, queryDefault), QStringLiteral("io.github.ostrel.ostrel.desktop"));
  }
}

TEST(DesktopIntegrationTest, EntryForAnAwkwardPathIsQuotedAndValid) {
  TemporaryHome home;
  const QString exe = home.Path() + QStringLiteral("/Мои программы/$x \"q\" `id` 5%/Ostrel");
  okb::TAssociationContext context = home.Context(exe);
  context.runDesktopTools = false;
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(context, error)) << error.toStdString();
  const QString entryPath = home.DataHome() + QStringLiteral("/applications/io.github.ostrel.ostrel.desktop");
  const QString entry = QString::fromUtf8(ReadFile(entryPath));
  EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"") + home.Path() +
                             QStringLiteral("/Мои программы/\\\\$x \\\\\"q\\\\\" \\\\`id\\\\` 5%%/Ostrel\" %f\n")))
      << entry.toStdString();
  const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (!validate.isEmpty()) {
    int code = -1;
    const QString output = RunTool(validate, {entryPath}, &code);
    EXPECT_EQ(code, 0) << output.toStdString();
  }
}

TEST(DesktopIntegrationTest, WithoutTheToolsTheFilesAndTheDefaultAreStillWritten) {
  TemporaryHome home;
  // No tool can be found on an empty search path.
  const QString emptyBin = home.Path() + QStringLiteral("/bin");
  ASSERT_TRUE(QDir().mkpath(emptyBin));
  qputenv("PATH", emptyBin.toUtf8());
  ASSERT_TRUE(QDir().mkpath(home.ConfigHome()));
  {
    QFile list(home.ConfigHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
               "text/plain=editor.desktop;\napplication/x-ostrel-knowledgebase=other.desktop;\n\n"
               "[Removed Associations]\nimage/png=viewer.desktop;\n");
  }
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(home.Context(QStringLiteral("/opt/ostrel/Ostrel")), error))
      << error.toStdString();
  EXPECT_TRUE(QFile::exists(home.DataHome() + QStringLiteral("/applications/io.github.ostrel.ostrel.desktop")));
  EXPECT_TRUE(QFile::exists(home.DataHome() + QStringLiteral("/mime/packages/io.github.ostrel.ostrel.xml")));
  EXPECT_FALSE(QFile::exists(home.DataHome() + QStringLiteral("/mime/globs2")));
  EXPECT_EQ(ReadFile(home.ConfigHome() + QStringLiteral("/mimeapps.list")),
            QByteArray("[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                       "text/plain=editor.desktop;\napplication/x-ostrel-knowledgebase=io.github.ostrel.ostrel.desktop;\n\n"
                       "[Removed Associations]\nimage/png=viewer.desktop;\n"));
}

TEST(DesktopIntegrationTest, DefaultApplicationGroupIsAddedWhenMissing) {
  TemporaryHome home;
  const QString emptyBin = home.Path() + QStringLiteral("/bin");
  ASSERT_TRUE(QDir().mkpath(emptyBin));
  qputenv("PATH", emptyBin.toUtf8());
  QString error;
  ASSERT_TRUE(okb::RegisterAssociation(home.Context(QStringLiteral("/opt/ostrel/Ostrel")), error))
      << error.toStdString();
  EXPECT_EQ(ReadFile(home.ConfigHome() + QStringLiteral("/mimeapps.list")),
            QByteArray("[Default Applications]\napplication/x-ostrel-knowledgebase=io.github.ostrel.ostrel.desktop;\n"));
}

TEST(DesktopIntegrationTest, RelativeExecutablePathIsRefused) {
  TemporaryHome home;
  okb::TAssociationContext context = home.Context(QStringLiteral("Ostrel"));
  context.runDesktopTools = false;
  QString error;
  EXPECT_FALSE(okb::InstallDesktopAssociation(context, error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(home.DataHome() + QStringLiteral("/applications/io.github.ostrel.ostrel.desktop")));
}

TEST(DesktopIntegrationTest, UserFoldersFollowTheEnvironment) {
  TemporaryHome home;
  // Tests never reach the real desktop: the test profile stands in for it.
  EXPECT_TRUE(okb::UserDataHome().startsWith(home.Path() + QStringLiteral("/.qttest/"))) << okb::UserDataHome().toStdString();
  EXPECT_TRUE(okb::UserConfigHome().startsWith(home.Path() + QStringLiteral("/.qttest/"))) << okb::UserConfigHome().toStdString();
  QStandardPaths::setTestModeEnabled(false);
  EXPECT_EQ(okb::UserDataHome(), home.DataHome());
  EXPECT_EQ(okb::UserConfigHome(), home.ConfigHome());
  // Relative values are to be ignored, as if unset.
  qputenv("XDG_DATA_HOME", "relative/data");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(okb::UserDataHome(), home.Path() + QStringLiteral("/.local/share"));
  EXPECT_EQ(okb::UserConfigHome(), home.Path() + QStringLiteral("/.config"));
  const okb::TAssociationContext context = okb::CurrentAssociationContext(home.Path() + QStringLiteral("/cfg/Ostrel"));
  EXPECT_EQ(context.storePath, home.Path() + QStringLiteral("/cfg/Ostrel/Association.reg"));
  EXPECT_TRUE(QDir::isAbsolutePath(context.executablePath));
  EXPECT_TRUE(context.runDesktopTools);
  QStandardPaths::setTestModeEnabled(true);
}

TEST(DesktopIntegrationTest, ProgramIconsComeWithTheProgram) {
  EXPECT_FALSE(okb::OstrelIcon().pixmap(32, 32).isNull());
  EXPECT_FALSE(okb::EditorIcon().pixmap(32, 32).isNull());
  EXPECT_FALSE(okb::KnowledgeBaseMimeXml().isEmpty());
}

}  // namespace
