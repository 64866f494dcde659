#include "DesktopIntegration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "AtomicFile.h"

namespace okb {

namespace {

// Where the packaged desktop files are compiled into the program.
const QString kPackaging = QStringLiteral(":/okb/packaging/");
const char* const kIconSizes[] = {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"};
// A desktop tool that has not finished by then is taken to have failed.
constexpr int kToolTimeoutMs = 60000;
// A question to the desktop (one line back) has less time.
constexpr int kQueryTimeoutMs = 10000;
// A desktop entry or mimeapps.list larger than this is no file of the kind.
constexpr qint64 kMaxDesktopFileBytes = 1024 * 1024;
// What a tool's answer may be, at most.
constexpr qint64 kMaxToolOutputBytes = 64 * 1024;

QString Home() { return QDir::homePath(); }

// Unset, empty and relative values all lead to the fallback under the home folder: XDG_DATA_HOME
// set to "share" gives /home/u/.local/share for the home /home/u.
QString XdgFolder(const char* variable, const QString& fallback) {
  const QString value = qEnvironmentVariable(variable);
  // Relative values are invalid and must be ignored.
  if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
  return QDir::cleanPath(Home() + QLatin1Char('/') + fallback);
}

// A name that cannot be opened gives empty bytes and no error.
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
  // The path goes in the encoding of the file system, not as UTF-8 text. Any result but 0 is a
  // failure, with its cause in errorNumber.
  if (okb::WriteFileAtomically(QFile::encodeName(path).toStdString(), data.constData(),
                               static_cast<std::size_t>(data.size()), &errorNumber) != 0) {
    error = QStringLiteral("Не удаётся записать файл \"%1\": %2")
                .arg(path, QString::fromUtf8(okb::FileErrorReasonUtf8(errorNumber)));
    return false;
  }
  return true;
}

// Runs an installed tool with an argument vector. A tool that is not
// installed is no failure (found false); one that fails is. output, when
// given, takes what the tool printed on its standard output.
bool RunTool(const QString& name, const QStringList& arguments, const TAssociationContext& context, bool& found,
             QString& error, QString* output = nullptr) {
  const QString program = context.runDesktopTools ? QStandardPaths::findExecutable(name) : QString();
  found = !program.isEmpty();
  if (!found) return true;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  // The tools look for the user's folders in the environment; give them the
  // folders this check or registration works on.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), context.dataHome);
  if (!context.configHome.isEmpty()) environment.insert(QStringLiteral("XDG_CONFIG_HOME"), context.configHome);
  // No installed folder: the user's folder again, since an empty value means
  // the default ones.
  environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                     context.dataDirs.isEmpty() ? context.dataHome : context.dataDirs.join(QLatin1Char(':')));
  process.setProcessEnvironment(environment);
  process.setStandardInputFile(QProcess::nullDevice());
  if (output == nullptr) process.setProcessChannelMode(QProcess::MergedChannels);
  process.start();
  const bool finished =
      process.waitForStarted() && process.waitForFinished(output != nullptr ? kQueryTimeoutMs : kToolTimeoutMs);
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
    if (output != nullptr) *output = QString::fromLocal8Bit(process.read(kMaxToolOutputBytes));
    return true;
  }
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
  }
  const QString said = QString::fromLocal8Bit(process.read(kMaxToolOutputBytes)).trimmed();
  error = QStringLiteral("Программа \"%1\" завершилась с ошибкой.").arg(name);
  if (!said.isEmpty()) error += QLatin1Char('\n') + said.left(500);
  return false;
}

// Sets the default application of the knowledge-base type in
// configHome/mimeapps.list, keeping every other line; used when xdg-mime is
// not installed.
bool WriteDefaultApplication(const QString& configHome, const QString& desktopId, QString& error) {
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
  const QString entry = prefix + desktopId + QLatin1Char(';');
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

// A small text file whole; empty when missing, unreadable or too large.
QString ReadSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxDesktopFileBytes) return {};
  return QString::fromUtf8(file.read(kMaxDesktopFileBytes));
}

// The value of key in group of a desktop file's text (the first one).
QString DesktopFileValue(const QString& text, const QString& group, const QString& key) {
  bool inGroup = false;
  const QString prefix = key + QLatin1Char('=');
  for (QString line : text.split(QLatin1Char('\n'))) {
    line = line.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
    } else if (inGroup && line.startsWith(prefix)) {
      return line.mid(prefix.size()).trimmed();
    } else if (inGroup && line.startsWith(key) && line.mid(key.size()).trimmed().startsWith(QLatin1Char('='))) {
      return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
  }
  return {};
}

// The default for the knowledge-base type when xdg-mime cannot be asked, by
// the MIME applications rules: the mimeapps.list files of the user's
// configuration, the user's data and the installed folders, the first named
// entry that exists.
QString DefaultFromMimeappsLists(const TAssociationContext& context) {
  QStringList lists;
  if (!context.configHome.isEmpty()) lists << context.configHome + QStringLiteral("/mimeapps.list");
  lists << context.dataHome + QStringLiteral("/applications/mimeapps.list");
  for (const QString& dir : context.dataDirs) lists << dir + QStringLiteral("/applications/mimeapps.list");
  // Without a choice, the first entry that takes the type, by the caches
  // update-desktop-database keeps.
  QStringList caches;
  caches << context.dataHome + QStringLiteral("/applications/mimeinfo.cache");
  for (const QString& dir : context.dataDirs) caches << dir + QStringLiteral("/applications/mimeinfo.cache");
  const struct {
    const QStringList& files;
    const char* group;
  } sources[] = {{lists, "Default Applications"}, {caches, "MIME Cache"}};
  for (const auto& source : sources) {
    for (const QString& file : source.files) {
      const QString value = DesktopFileValue(ReadSmallFile(file), QString::fromLatin1(source.group),
                                             QString::fromLatin1(kKnowledgeBaseMimeType));
      for (const QString& id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!DesktopEntryProgram(context, id.trimmed()).isEmpty()) return id.trimmed();
      }
    }
  }
  return {};
}

// The program of an Exec value: its first word, with the string escapes and
// then the quoting of the Desktop Entry rules undone.
QString ExecProgram(const QString& exec) {
  QString value;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    if (exec[i] == QLatin1Char('\\') && i + 1 < exec.size()) {
      const QChar next = exec[++i];
      if (next == QLatin1Char('s')) {
        value += QLatin1Char(' ');
      } else if (next == QLatin1Char('n')) {
        value += QLatin1Char('\n');
      } else if (next == QLatin1Char('t')) {
        value += QLatin1Char('\t');
      } else if (next == QLatin1Char('r')) {
        value += QLatin1Char('\r');
      } else {
        value += next;
      }
    } else {
      value += exec[i];
    }
  }
  QString program;
  if (value.startsWith(QLatin1Char('"'))) {
    for (qsizetype i = 1; i < value.size(); ++i) {
      if (value[i] == QLatin1Char('"')) return program;
      if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) ++i;
      program += value[i];
    }
    return {};  // no closing quote
  }
  const qsizetype end = value.indexOf(QLatin1Char(' '));
  return end < 0 ? value : value.left(end);
}

// The same file, through links too; a path that does not exist only equals
// itself.
bool SameProgram(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  const QString cb = QFileInfo(b).canonicalFilePath();
  if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
  return QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The installed entry (in the installed folders only) that starts the
// executable: the packaged one, when this is the packaged program.
QString InstalledEntryOf(const TAssociationContext& context) {
  TAssociationContext installed = context;
  installed.dataHome.clear();
  const QString program = DesktopEntryProgram(installed, QString::fromLatin1(kOstrelDesktopId));
  return !program.isEmpty() && SameProgram(program, context.executablePath) ? QString::fromLatin1(kOstrelDesktopId)
                                                                            : QString();
}

// Makes desktopId the default for the type: through xdg-mime, else in
// configHome/mimeapps.list.
bool SetDefaultApplication(const TAssociationContext& context, const QString& desktopId, QString& error) {
  bool found = false;
  if (!RunTool(QStringLiteral("xdg-mime"),
               {QStringLiteral("default"), desktopId, QString::fromLatin1(kKnowledgeBaseMimeType)}, context, found,
               error)) {
    return false;
  }
  if (!found && !context.configHome.isEmpty()) return WriteDefaultApplication(context.configHome, desktopId, error);
  return true;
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
  context.executablePath = QCoreApplication::applicationFilePath();
  if (QStandardPaths::isTestModeEnabled()) {
    const QDir folder(configFolder);
    context.dataHome = folder.filePath(QStringLiteral("desktop/data"));
    context.configHome = folder.filePath(QStringLiteral("desktop/config"));
    return context;
  }
  context.dataHome = UserDataHome();
  context.configHome = UserConfigHome();
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(dir)) context.dataDirs << QDir::cleanPath(dir);
  }
  return context;
}

QString DesktopEntryProgram(const TAssociationContext& context, const QString& desktopId) {
  if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')) || !desktopId.endsWith(QStringLiteral(".desktop"))) {
    return {};
  }
  QStringList folders;
  if (!context.dataHome.isEmpty()) folders << context.dataHome;
  folders << context.dataDirs;
  for (const QString& folder : folders) {
    const QString path = folder + QStringLiteral("/applications/") + desktopId;
    if (!QFileInfo(path).isFile()) continue;
    // The first folder that holds the entry decides, as for the desktop.
    const QString text = ReadSmallFile(path);
    const QString program = ExecProgram(DesktopFileValue(text, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
    if (program.isEmpty()) return {};
    if (QDir::isAbsolutePath(program)) return QFileInfo(program).isExecutable() ? program : QString();
    if (program.contains(QLatin1Char('/'))) return {};
    return QStandardPaths::findExecutable(program);
  }
  return {};
}

QString DefaultApplication(const TAssociationContext& context) {
  bool found = false;
  QString error;
  QString output;
  if (RunTool(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QString::fromLatin1(kKnowledgeBaseMimeType)},
              context, found, error, &output) &&
      found) {
    return output.section(QLatin1Char('\n'), 0, 0).trimmed();
  }
  if (found) return {};  // the desktop was asked and failed: no answer
  return DefaultFromMimeappsLists(context);
}

bool IsAssociated(const TAssociationContext& context) {
  const QString program = DesktopEntryProgram(context, DefaultApplication(context));
  return !program.isEmpty() && SameProgram(program, context.executablePath);
}

bool RegisterAssociation(const TAssociationContext& context, QString& error) {
  if (!QDir::isAbsolutePath(context.executablePath)) {
    error = QStringLiteral("Не удаётся зарегистрировать тип файлов \".okb\": путь к программе \"%1\" не является "
                           "полным.")
                .arg(context.executablePath);
    return false;
  }
  // The installed program: its entry, icons and type are the package's, so
  // only the user's choice is recorded, and nothing of ours is left in the
  // home once the package is removed.
  const QString installed = InstalledEntryOf(context);
  const bool done = installed.isEmpty() ? InstallDesktopAssociation(context, error)
                                        : SetDefaultApplication(context, installed, error);
  const QString failed = QStringLiteral("Не удаётся зарегистрировать тип файлов \".okb\"");
  if (!done && !error.startsWith(failed)) error = failed + QStringLiteral(".\n") + error;
  return done;
}

// quoted is assigned only on success; after false it still holds what the caller had in it.
bool QuoteDesktopExecArgument(const QString& argument, QString& quoted) {
  // First the quoting rule of the Exec key, then the escapes of a string
  // value, which a reader undoes before it applies the quoting rule.
  QString inner;
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      inner += QLatin1Char('\\');
      inner += c;
    } else if (c == QLatin1Char('%')) {
      // A single % would be read as the start of a field code such as %f. It does not call for
      // quotes by itself.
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
  // An empty argument becomes a pair of quotes, as it would otherwise vanish from the command
  // line.
  bool quote = argument.isEmpty();
  for (const QChar c : argument) {
    // The second test catches the carriage return, which reserved does not list; the other control
    // characters have already been refused above.
    if (reserved.contains(c) || c.unicode() < 0x20) quote = true;
  }
  QString out = quote ? QStringLiteral("\"") : QString();
  // Backslashes added by the first pass are doubled here too. The path /opt/a$b becomes /opt/a\$b
  // in inner and "/opt/a\\$b" in out, and one backslash in the path ends up as four.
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
  // The file-opening entry of a program run from its own folder: no second
  // "Ostrel" in the menus beside an installed one.
  while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  lines << QStringLiteral("NoDisplay=true") << QString();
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
      !WriteFile(applications + QLatin1Char('/') + QString::fromLatin1(kLocalOstrelDesktopId), entry.toUtf8(), error)) {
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
  bool found = false;
  if (!RunTool(QStringLiteral("update-mime-database"), {mimeFolder}, context, found, error)) return false;
  if (!RunTool(QStringLiteral("update-desktop-database"), {applications}, context, found, error)) return false;
  return SetDefaultApplication(context, QString::fromLatin1(kLocalOstrelDesktopId), error);
}

QIcon OstrelIcon() { return PackagedIcon("apps", kOstrelIconName); }

QIcon EditorIcon() { return PackagedIcon("apps", kEditorIconName); }

}  // namespace okb
