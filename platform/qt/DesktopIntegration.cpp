#include "DesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "AssociationStore.h"
#include "AtomicFile.h"

namespace okb {

namespace {

// Where the packaged desktop files are compiled into the program.
const QString kPackaging = QStringLiteral(":/okb/packaging/");
const char* const kIconSizes[] = {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"};
// A desktop tool that has not finished by then is taken to have failed.
constexpr int kToolTimeoutMs = 60000;

QString Home() { return QDir::homePath(); }

QString XdgFolder(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  // Relative values are invalid and must be ignored.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::cleanPath(Home() + QLatin1Char('/') + fallback);
}

QByteArray Resource(const QString& name) {
  QFile file(kPackaging + name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Writes data to path atomically, creating the folder as needed.
bool WriteFile(const QString& path, const QByteArray& data, QString& error) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    error = QStringLiteral("Не удаётся создать папку \"%1\".").arg(info.absolutePath());
    return false;
  }
  // The one way every file of ours is saved: flushed before the rename, the
  // folder flushed after it.
  int errorNumber = 0;
  if (okb::WriteFileAtomically(QFile::encodeName(path).toStdString(), data.constData(),
                               static_cast<std::size_t>(data.size()), &errorNumber) != 0) {
    error = QStringLiteral("Не удаётся записать файл \"%1\": %2")
                .arg(path, QString::fromUtf8(okb::FileErrorReasonUtf8(errorNumber)));
    return false;
  }
  return true;
}

// Runs an installed tool with an argument vector. A tool that is not
// installed is no failure (found false); one that fails is.
bool RunTool(const QString& name, const QStringList& arguments, const TAssociationContext& context, bool& found,
             QString& error) {
  const QString program = QStandardPaths::findExecutable(name);
  found = !program.isEmpty();
  if (!found) return true;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  // The tools look for the user's folders in the environment; give them the
  // folders this registration writes to.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), context.dataHome);
  if (!context.configHome.isEmpty()) environment.insert(QStringLiteral("XDG_CONFIG_HOME"), context.configHome);
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  const bool finished = process.waitForStarted() && process.waitForFinished(kToolTimeoutMs);
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return true;
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
  }
  const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
  error = QStringLiteral("Программа \"%1\" завершилась с ошибкой.").arg(name);
  if (!output.isEmpty()) error += QLatin1Char('\n') + output.left(500);
  return false;
}

// Sets the default application of the knowledge-base type in
// configHome/mimeapps.list, keeping every other line; used when xdg-mime is
// not installed.
bool WriteDefaultApplication(const QString& configHome, QString& error) {
  const QString path = configHome + QStringLiteral("/mimeapps.list");
  QStringList lines;
  QFile file(path);
  if (file.exists()) {
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("Не удаётся прочитать файл \"%1\": %2").arg(path, file.errorString());
      return false;
    }
    lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    file.close();
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  }
  const QString group = QStringLiteral("[Default Applications]");
  const QString prefix = QString::fromLatin1(kKnowledgeBaseMimeType) + QLatin1Char('=');
  const QString entry = prefix + QString::fromLatin1(kOstrelDesktopId) + QLatin1Char(';');
  qsizetype start = lines.indexOf(group);
  if (start < 0) {
    lines.append(group);
    lines.append(entry);
  } else {
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) ++end;
    qsizetype found = -1;
    for (qsizetype i = start + 1; i < end; ++i) {
      if (lines[i].startsWith(prefix)) found = i;
    }
    if (found >= 0) {
      lines[found] = entry;
    } else {
      // After the group's last entry, before the blank lines that part it from the next.
      qsizetype at = end;
      while (at > start + 1 && lines[at - 1].trimmed().isEmpty()) --at;
      lines.insert(at, entry);
    }
  }
  return WriteFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), error);
}

QIcon PackagedIcon(const char* kind, const char* name) {
  QIcon icon;
  for (const char* size : kIconSizes) {
    icon.addFile(kPackaging + QStringLiteral("icons/hicolor/%1/%2/%3.png").arg(QLatin1String(size), QLatin1String(kind),
                                                                               QLatin1String(name)));
  }
  return icon;
}

}  // namespace

// Under test mode (widget tests) the folders of Qt's test profile, so that no
// test can register anything in the user's real desktop.
QString UserDataHome() {
  if (QStandardPaths::isTestModeEnabled()) return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return XdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString UserConfigHome() {
  if (QStandardPaths::isTestModeEnabled()) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  }
  return XdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

TAssociationContext CurrentAssociationContext(const QString& configFolder) {
  TAssociationContext context;
  context.storePath = QDir(configFolder).filePath(QString::fromLatin1(kAssociationStoreFile));
  context.executablePath = QCoreApplication::applicationFilePath();
  context.dataHome = UserDataHome();
  context.configHome = UserConfigHome();
  return context;
}

bool IsAssociated(const TAssociationContext& context) {
  const TAssociationStore store(QFile::encodeName(context.storePath).toStdString());
  return IsAssociated(store, context.executablePath.toStdString());
}

bool RegisterAssociation(const TAssociationContext& context, QString& error) {
  TAssociationStore store(QFile::encodeName(context.storePath).toStdString());
  std::string storeError;
  if (!RegisterAssociation(store, context.executablePath.toStdString(), storeError)) {
    error = QStringLiteral("Не удаётся зарегистрировать тип файлов \".okb\".\n") + QString::fromStdString(storeError);
    return false;
  }
  if (context.dataHome.isEmpty()) return true;
  return InstallDesktopAssociation(context, error);
}

bool QuoteDesktopExecArgument(const QString& argument, QString& quoted) {
  // First the quoting rule of the Exec key, then the escapes of a string
  // value, which a reader undoes before it applies the quoting rule.
  QString inner;
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      inner += QLatin1Char('\\');
      inner += c;
    } else if (c == QLatin1Char('%')) {
      inner += QStringLiteral("%%");
    } else if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t') && c != QLatin1Char('\r')) {
      return false;
    } else if (c.unicode() == 0x7F) {
      return false;
    } else {
      inner += c;
    }
  }
  // Quoted only when it must be: some readers (xdg-mime among them) take
  // the program as the Exec value's first word and do not undo quoting.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool quote = argument.isEmpty();
  for (const QChar c : argument) {
    if (reserved.contains(c) || c.unicode() < 0x20) quote = true;
  }
  QString out = quote ? QStringLiteral("\"") : QString();
  for (const QChar c : inner) {
    if (c == QLatin1Char('\\')) {
      out += QStringLiteral("\\\\");
    } else if (c == QLatin1Char('\n')) {
      out += QStringLiteral("\\n");
    } else if (c == QLatin1Char('\t')) {
      out += QStringLiteral("\\t");
    } else if (c == QLatin1Char('\r')) {
      out += QStringLiteral("\\r");
    } else {
      out += c;
    }
  }
  if (quote) out += QLatin1Char('"');
  quoted = out;
  return true;
}

QString OstrelDesktopEntry(const QString& executablePath) {
  QString quoted;
  if (!QuoteDesktopExecArgument(executablePath, quoted)) return {};
  QStringList lines = QString::fromUtf8(Resource(QString::fromLatin1(kOstrelDesktopId))).split(QLatin1Char('\n'));
  for (QString& line : lines) {
    if (line.startsWith(QStringLiteral("Exec="))) line = QStringLiteral("Exec=") + quoted + QStringLiteral(" %f");
  }
  return lines.join(QLatin1Char('\n'));
}

QByteArray KnowledgeBaseMimeXml() { return Resource(QStringLiteral("io.github.ostrel.ostrel.mime.xml")); }

bool InstallDesktopAssociation(const TAssociationContext& context, QString& error) {
  if (!QDir::isAbsolutePath(context.dataHome) || !QDir::isAbsolutePath(context.executablePath)) {
    error = QStringLiteral("Не удаётся зарегистрировать тип файлов \".okb\": путь к программе или к папке данных "
                           "пользователя не является полным.");
    return false;
  }
  const QString entry = OstrelDesktopEntry(context.executablePath);
  if (entry.isEmpty()) {
    error = QStringLiteral("Не удаётся зарегистрировать тип файлов \".okb\": путь к программе \"%1\" содержит "
                           "управляющие символы.")
                .arg(context.executablePath);
    return false;
  }
  const QDir data(context.dataHome);
  const QString mimeFolder = data.filePath(QStringLiteral("mime"));
  const QString applications = data.filePath(QStringLiteral("applications"));
  if (!WriteFile(mimeFolder + QStringLiteral("/packages/io.github.ostrel.ostrel.xml"), KnowledgeBaseMimeXml(), error) ||
      !WriteFile(applications + QLatin1Char('/') + QString::fromLatin1(kOstrelDesktopId), entry.toUtf8(), error)) {
    return false;
  }
  const QString icons = data.filePath(QStringLiteral("icons/hicolor/"));
  const struct {
    const char* kind;
    const char* name;
  } iconFiles[] = {{"apps", kOstrelIconName}, {"mimetypes", kKnowledgeBaseIconName}};
  for (const auto& icon : iconFiles) {
    QStringList names;
    for (const char* size : kIconSizes) {
      names << QStringLiteral("%1/%2/%3.png").arg(QLatin1String(size), QLatin1String(icon.kind), QLatin1String(icon.name));
    }
    names << QStringLiteral("scalable/%1/%2.svg").arg(QLatin1String(icon.kind), QLatin1String(icon.name));
    for (const QString& name : names) {
      if (!WriteFile(icons + name, Resource(QStringLiteral("icons/hicolor/") + name), error)) return false;
    }
  }
  if (!context.runDesktopTools) return true;

  bool found = false;
  if (!RunTool(QStringLiteral("update-mime-database"), {mimeFolder}, context, found, error)) return false;
  if (!RunTool(QStringLiteral("update-desktop-database"), {applications}, context, found, error)) return false;
  if (!RunTool(QStringLiteral("xdg-mime"),
               {QStringLiteral("default"), QString::fromLatin1(kOstrelDesktopId), QString::fromLatin1(kKnowledgeBaseMimeType)},
               context, found, error)) {
    return false;
  }
  if (!found && !context.configHome.isEmpty()) return WriteDefaultApplication(context.configHome, error);
  return true;
}

QIcon OstrelIcon() { return PackagedIcon("apps", kOstrelIconName); }

QIcon EditorIcon() { return PackagedIcon("apps", kEditorIconName); }

}  // namespace okb
