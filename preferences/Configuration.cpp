/*
 * Turns a TConfiguration into INI text and back, and connects that to the main window and the
 * user. Reading fills a local record through TReader, with a default for each key, and hands it
 * over only once it is complete. Writing goes through TWriter into a TIniFile in memory, which a
 * single Save then puts on disk. Reader and writer share the same key names, so the two must
 * change together. LoadConfiguration pushes a record that was read into a TConfigurationHost,
 * while SaveConfigurationReporting wraps the writing and shows its problems through dialogs.
 */
#include "Configuration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "AtomicFile.h"
#include "Cp1251.h"
#include "IniFile.h"
#include "LocaleFormats.h"
#include "QtText.h"
#include "UserDialogs.h"

namespace okb {

namespace {

// Sections, keys and fixed texts of the configuration files, as the files
// spell them (UTF-8 here, Windows-1251 in the file).
namespace key {
// These strings are the names on disk, used for both reading and writing. Changing one makes the
// value in existing files unreachable, so it silently reads as its default.
constexpr const char* kDescription = "Описание файла";
constexpr const char* kType = "Тип";
constexpr const char* kVersion = "Версия";
constexpr const char* kComment = "Комментарий";

constexpr const char* kSettings = "Настройки";
constexpr const char* kResponseYes = "Значение КУ для ответа (Да)";
constexpr const char* kResponseNo = "Значение КУ для ответа (Нет)";
constexpr const char* kResultsTrue = "Вероятность достоверного исхода";
constexpr const char* kResultsFalse = "Вероятность недостоверного исхода";
constexpr const char* kAutoload = "Автозагрузка конфигурации";
constexpr const char* kShowHints = "Всплывающие подсказки";
constexpr const char* kKnbToCfg = "Включать параметры БЗ в конфигурацию";
constexpr const char* kResultsDifference = "Различное изображение результатов";
constexpr const char* kAnswerAsCf = "Ответ пользователя в виде КУ";
constexpr const char* kResultsAsProbabilities = "Результаты в виде вероятностей";
constexpr const char* kCheckAssociation = "Информировать об отсутствии ассоциации с \".okb\" файлами";
constexpr const char* kCloseConfirm = "Запрос подтверждения при выходе из программы";

// Ours, beyond the seed's sections: written only when a value differs from
// its default, so a configuration of default settings keeps its bytes.
constexpr const char* kDiagnosis = "Ход консультации";
constexpr const char* kStopRule = "Завершать консультацию";            // 0 end, 1 decided, 2 reliable
constexpr const char* kQuestionOrder = "Порядок вопросов";             // 0 significance, 1 information
constexpr const char* kSettleOutcomes = "Фиксировать исходы у 0 и 1";  // 1 or 0

constexpr const char* kInterface = "Параметры интерфейса";
constexpr const char* kMaximized = "Окно развёрнуто";
constexpr const char* kLeft = "X-координата окна";
constexpr const char* kTop = "Y-координата окна";
constexpr const char* kWidth = "Ширина окна";
constexpr const char* kHeight = "Высота окна";
constexpr const char* kQuestionsHeight = "Высота области свидетельств";
constexpr const char* kLogHeight = "Высота области запроса";
constexpr const char* kResultWidth = "Ширина области результатов";
constexpr const char* kActiveWidth = "Ширина области активных свидетельств";
constexpr const char* kResultsByName = "Сортировка результатов по именам";
constexpr const char* kActiveAlphabetical = "Сортировка активных свидетельств по алфавиту";
constexpr const char* kDisabledAlphabetical = "Сортировка отключённых свидетельств по алфавиту";

constexpr const char* kHistory = "Список открытых ранее файлов";
constexpr const char* kHistoryFile = "Файл %1";

constexpr const char* kKnowledgeBase = "Параметры базы знаний";
constexpr const char* kFileName = "Имя файла";
constexpr const char* kFileTime = "Время создания файла";
constexpr const char* kDisabledEvidence = "Отключённое свидетельство %1";
}  // namespace key

namespace text {
// This value is how ReadConfiguration recognises a file as one of ours; with any other text here,
// files saved earlier are refused.
constexpr const char* kTypeValue = "Конфигурационный файл программы \"Ostrel\"";
// Stands in for an absent type key. It only has to differ from kTypeValue, so that a file without
// the key is refused.
constexpr const char* kTypeMissing = "Ошибка";
// Written to each file but not checked on reading.
constexpr const char* kVersionValue = "2.0";
constexpr const char* kCommentValue = "Данный файл не предназначен для редактирования";
}  // namespace text

// Limits both the reading and the writing of recent files, whose keys are numbered from 1 to this
// value.
constexpr int kHistoryCapacity = 4;
// The files store a sort order as a yes/no key, so only these two modes survive a save: any mode
// other than kSortByName is written as false and comes back as kSortByValue.
constexpr int kSortByName = 1;
constexpr int kSortByValue = 3;

// The Windows-1251 form of one of the literals above.
std::string Cp(const char* utf8) {
  // Meant for the literals only, so the outcome of the conversion is not examined. Text from
  // outside goes through Storable, which does examine it.
  std::string out;
  Utf8ToCp1251(utf8, out);
  return out;
}

// Puts n in place of %1 and converts the result: kHistoryFile with 2 gives the key "Файл 2".
std::string Numbered(const char* pattern, int n) {
  return Cp(QString::fromUtf8(pattern).arg(n).toUtf8().constData());
}

// The Windows-1251 form of a text the user or the file system gave, or none
// when the file could not hold it byte for byte.
std::optional<std::string> Storable(const QString& value) {
  std::string bytes;
  if (!ToCp1251(value, bytes) || !TIniFile::IsWritableValue(bytes)) return std::nullopt;
  return bytes;
}

// Typed reading of one loaded file. It keeps references to the file and the locale, so both must
// outlive it. A name given as const char* is a UTF-8 literal and is converted here; a name given
// as std::string must already be Windows-1251, as Numbered and Cp return it.
class TReader {
 public:
  TReader(const TIniFile& ini, const QLocale& locale) : ini_(ini), locale_(locale) {}

  float Float(const char* section, const char* name, float fallback) const {
    const std::string s = Cp(section), k = Cp(name);
    // The fallback serves two cases: the key is absent, or its text does not parse as a number in
    // this locale.
    if (!ini_.KeyExists(s, k)) return fallback;
    float value = 0;
    return ParseGeneralFloat(FromCp1251(ini_.ReadString(s, k, "")), value, locale_) ? value : fallback;
  }
  bool Bool(const char* section, const char* name, bool fallback) const {
    return ini_.ReadBool(Cp(section), Cp(name), fallback);
  }
  int Integer(const char* section, const char* name, int fallback) const {
    return ini_.ReadInteger(Cp(section), Cp(name), fallback);
  }
  int Integer(const char* section, const std::string& name, int fallback) const {
    return ini_.ReadInteger(Cp(section), name, fallback);
  }
  QString Text(const char* section, const std::string& name) const {
    return FromCp1251(ini_.ReadString(Cp(section), name, ""));
  }

 private:
  const TIniFile& ini_;
  const QLocale& locale_;
};

// The counterpart of TReader, with the same rule for names: const char* is converted, std::string
// is taken as it is. It changes only the TIniFile in memory; nothing reaches the disk before Save.
class TWriter {
 public:
  TWriter(TIniFile& ini, const QLocale& locale) : ini_(ini), locale_(locale) {}

  void Float(const char* section, const char* name, float value) {
    std::string bytes;
    // A separator the code page lacks leaves the key out; it then reads as its default.
    if (ToCp1251(FormatGeneralFloat(value, locale_), bytes)) ini_.WriteString(Cp(section), Cp(name), bytes);
  }
  void Bool(const char* section, const char* name, bool value) {
    ini_.WriteBool(Cp(section), Cp(name), value);
  }
  void Integer(const char* section, const char* name, int value) {
    ini_.WriteInteger(Cp(section), Cp(name), value);
  }
  void Integer(const char* section, const std::string& name, int value) {
    ini_.WriteInteger(Cp(section), name, value);
  }
  // The value goes in unconverted and unchecked, so the caller passes bytes that Storable or
  // TIniFile::IsWritableValue has accepted.
  void Bytes(const char* section, const std::string& name, const std::string& value) {
    ini_.WriteString(Cp(section), name, value);
  }
  // Unlike Bytes, this converts the value as well, so it suits the fixed texts of this file.
  void Fixed(const char* section, const char* name, const char* utf8) {
    ini_.WriteString(Cp(section), Cp(name), Cp(utf8));
  }

 private:
  TIniFile& ini_;
  const QLocale& locale_;
};

}  // namespace

QString AutosaveFileName(const QString& configFolder) {
  return QDir(configFolder).filePath(QStringLiteral("Ostrel_Autosave.cfg"));
}

// Everything is collected in a local record, so each return of false leaves out as it was.
bool ReadConfiguration(const QString& path, bool automatic, TConfiguration& out, const QLocale& locale) {
  TIniFile ini;
  if (!ini.Load(QFile::encodeName(path).toStdString())) return false;
  const TReader r(ini, locale);
  // The automatic file is taken only when it says so; without the key, not.
  if (automatic && !r.Bool(key::kSettings, key::kAutoload, false)) return false;
  if (ini.ReadString(Cp(key::kDescription), Cp(key::kType), Cp(text::kTypeMissing)) != Cp(text::kTypeValue))
    return false;

  TConfiguration c;
  TPreferences& p = c.preferences;
  p.responseYes = r.Float(key::kSettings, key::kResponseYes, 5);
  p.responseNo = r.Float(key::kSettings, key::kResponseNo, -5);
  p.resultsTrue = r.Float(key::kSettings, key::kResultsTrue, 1);
  p.resultsFalse = r.Float(key::kSettings, key::kResultsFalse, 0);
  // The default is true here but false in the check above. A named file without the key therefore
  // turns autoloading on, while an automatic file without it has already been refused.
  p.autoloadCFG = r.Bool(key::kSettings, key::kAutoload, true);
  p.showHints = r.Bool(key::kSettings, key::kShowHints, true);
  p.knbToCFG = r.Bool(key::kSettings, key::kKnbToCfg, true);
  p.resultsDifference = r.Bool(key::kSettings, key::kResultsDifference, true);
  p.answerAsCF = r.Bool(key::kSettings, key::kAnswerAsCf, true);
  p.resultsAsProbabilities = r.Bool(key::kSettings, key::kResultsAsProbabilities, true);
  p.checkAssociation = r.Bool(key::kSettings, key::kCheckAssociation, true);
  p.closeConfirm = r.Bool(key::kSettings, key::kCloseConfirm, true);
  // Not stored under a key of its own but derived from the two ends of the scale: 5 and -5 give 0,
  // 4 and -2 give 1.
  p.responseUnknown = (p.responseYes + p.responseNo) * 0.5f;
  // A value outside the known ones reads as the default.
  switch (r.Integer(key::kDiagnosis, key::kStopRule, 0)) {
    case 1: p.stopRule = TStopRule::Decided; break;
    case 2: p.stopRule = TStopRule::Reliable; break;
    default: p.stopRule = TStopRule::End; break;
  }
  // Only 1 selects Information; any other number falls back to Significance.
  p.questionOrder = r.Integer(key::kDiagnosis, key::kQuestionOrder, 0) == 1 ? TQuestionOrder::Information
                                                                           : TQuestionOrder::Significance;
  p.settleOutcomes = r.Bool(key::kDiagnosis, key::kSettleOutcomes, true);

  TWindowLayout& l = c.layout;
  // A default-constructed layout supplies the fallbacks, so the defaults are kept only in the
  // initialisers of TWindowLayout.
  const TWindowLayout d;
  l.maximized = r.Bool(key::kInterface, key::kMaximized, d.maximized);
  l.left = r.Integer(key::kInterface, key::kLeft, d.left);
  l.top = r.Integer(key::kInterface, key::kTop, d.top);
  l.width = r.Integer(key::kInterface, key::kWidth, d.width);
  l.height = r.Integer(key::kInterface, key::kHeight, d.height);
  l.questionsHeight = r.Integer(key::kInterface, key::kQuestionsHeight, d.questionsHeight);
  l.logHeight = r.Integer(key::kInterface, key::kLogHeight, d.logHeight);
  l.resultWidth = r.Integer(key::kInterface, key::kResultWidth, d.resultWidth);
  l.activeWidth = r.Integer(key::kInterface, key::kActiveWidth, d.activeWidth);
  c.sortModes.resultSortMode = r.Bool(key::kInterface, key::kResultsByName, true) ? kSortByName : kSortByValue;
  c.sortModes.activeSortMode =
      r.Bool(key::kInterface, key::kActiveAlphabetical, true) ? kSortByName : kSortByValue;
  c.sortModes.disabledSortMode =
      r.Bool(key::kInterface, key::kDisabledAlphabetical, true) ? kSortByName : kSortByValue;

  // The first absent or empty entry ends the list: with entries 1, 2 and 4 in the file, only two
  // are read. WriteConfiguration therefore numbers its entries without gaps.
  for (int i = 1; i <= kHistoryCapacity; ++i) {
    const QString entry = r.Text(key::kHistory, Numbered(key::kHistoryFile, i));
    if (entry.isEmpty()) break;
    c.history.append(entry);
  }

  // The section's presence alone decides whether there is a knowledge-base state; its keys may
  // still be absent, which leaves the name empty or the time invalid.
  if (ini.SectionExists(Cp(key::kKnowledgeBase))) {
    TKnowledgeBaseState kb;
    kb.fileName = r.Text(key::kKnowledgeBase, Cp(key::kFileName));
    QDateTime stored;
    // A time that does not parse leaves fileTime invalid, and KnowledgeBaseUnchanged then refuses
    // to reopen the base.
    if (ParseShortDateLongTime(r.Text(key::kKnowledgeBase, Cp(key::kFileTime)), stored, locale))
      kb.fileTime = stored;
    // The count is not stored: the numbered keys are read from 1 until one yields -1. Hence a gap
    // in the numbering ends the list, and so would a stored -1.
    for (int i = 1;; ++i) {
      const int number = r.Integer(key::kKnowledgeBase, Numbered(key::kDisabledEvidence, i), -1);
      if (number == -1) break;
      kb.disabledNumbers.push_back(number);
    }
    c.knowledgeBase = std::move(kb);
  }
  out = std::move(c);
  return true;
}

// Returns false only when Save fails. Names that could not be stored do not count as a failure;
// they are reported through leftOut, which is added to and not cleared first.
bool WriteConfiguration(const QString& path, bool automatic, const TConfiguration& in, QString* errorText,
                        const QLocale& locale, QStringList* leftOut) {
  // Does nothing when the caller gave no list, and records a repeated name once.
  auto leave = [leftOut](const QString& name) {
    if (leftOut != nullptr && !leftOut->contains(name)) leftOut->append(name);
  };
  const std::string file = QFile::encodeName(path).toStdString();
  TIniFile ini;
  if (automatic) {
    // The result is not examined, because a first save has no file to load. A named file skips
    // this branch and starts from an empty TIniFile.
    ini.Load(file);
    // Without the erasing, keys that are not written this time would survive. If five evidences
    // were switched off before and two are now, entries 3 to 5 would still be there and be read
    // back as switched off.
    ini.EraseSection(Cp(key::kSettings));
    ini.EraseSection(Cp(key::kInterface));
    ini.EraseSection(Cp(key::kKnowledgeBase));
    ini.EraseSection(Cp(key::kDiagnosis));
  }
  TWriter w(ini, locale);
  w.Fixed(key::kDescription, key::kType, text::kTypeValue);
  w.Fixed(key::kDescription, key::kVersion, text::kVersionValue);
  w.Fixed(key::kDescription, key::kComment, text::kCommentValue);

  const TPreferences& p = in.preferences;
  w.Float(key::kSettings, key::kResponseYes, p.responseYes);
  w.Float(key::kSettings, key::kResponseNo, p.responseNo);
  w.Float(key::kSettings, key::kResultsTrue, p.resultsTrue);
  w.Float(key::kSettings, key::kResultsFalse, p.resultsFalse);
  w.Bool(key::kSettings, key::kAutoload, p.autoloadCFG);
  w.Bool(key::kSettings, key::kShowHints, p.showHints);
  w.Bool(key::kSettings, key::kKnbToCfg, p.knbToCFG);
  w.Bool(key::kSettings, key::kResultsDifference, p.resultsDifference);
  w.Bool(key::kSettings, key::kAnswerAsCf, p.answerAsCF);
  w.Bool(key::kSettings, key::kResultsAsProbabilities, p.resultsAsProbabilities);
  w.Bool(key::kSettings, key::kCheckAssociation, p.checkAssociation);
  w.Bool(key::kSettings, key::kCloseConfirm, p.closeConfirm);
  // One value that differs is enough to write all three. In the automatic file the section was
  // erased above, so going back to the defaults removes it.
  if (p.stopRule != TStopRule::End || p.questionOrder != TQuestionOrder::Significance || !p.settleOutcomes) {
    // The enumerators' numeric values are part of the file format: ReadConfiguration takes 1 as
    // Decided and 2 as Reliable, so reordering the enum would change the meaning of saved files.
    w.Integer(key::kDiagnosis, key::kStopRule, static_cast<int>(p.stopRule));
    w.Integer(key::kDiagnosis, key::kQuestionOrder, static_cast<int>(p.questionOrder));
    w.Bool(key::kDiagnosis, key::kSettleOutcomes, p.settleOutcomes);
  }

  const TWindowLayout& l = in.layout;
  w.Bool(key::kInterface, key::kMaximized, l.maximized);
  w.Integer(key::kInterface, key::kLeft, l.left);
  w.Integer(key::kInterface, key::kTop, l.top);
  w.Integer(key::kInterface, key::kWidth, l.width);
  w.Integer(key::kInterface, key::kHeight, l.height);
  w.Integer(key::kInterface, key::kQuestionsHeight, l.questionsHeight);
  w.Integer(key::kInterface, key::kLogHeight, l.logHeight);
  w.Integer(key::kInterface, key::kResultWidth, l.resultWidth);
  w.Integer(key::kInterface, key::kActiveWidth, l.activeWidth);
  w.Bool(key::kInterface, key::kResultsByName, in.sortModes.resultSortMode == kSortByName);
  w.Bool(key::kInterface, key::kActiveAlphabetical, in.sortModes.activeSortMode == kSortByName);
  w.Bool(key::kInterface, key::kDisabledAlphabetical, in.sortModes.disabledSortMode == kSortByName);

  // Counts the entries stored, not those visited. Skipped ones use up neither a number nor a
  // place: from A, an unstorable B and C, A becomes entry 1 and C entry 2, and the reader meets no
  // gap.
  int written = 0;
  for (const QString& entry : in.history) {
    if (written == kHistoryCapacity) break;
    if (entry.isEmpty()) continue;
    const std::optional<std::string> bytes = Storable(entry);
    if (!bytes) {  // would break the file or come back as another name
      leave(entry);
      continue;
    }
    w.Bytes(key::kHistory, Numbered(key::kHistoryFile, ++written), *bytes);
  }

  if (in.knowledgeBase) {
    const TKnowledgeBaseState& kb = *in.knowledgeBase;
    // The name is checked before anything is written to the section, because a time and evidence
    // numbers without a name would be of no use on loading.
    if (const std::optional<std::string> name = Storable(kb.fileName)) {
      w.Bytes(key::kKnowledgeBase, Cp(key::kFileName), *name);
      // Taken from the disk at this moment, not from kb.fileTime, with the same rounding that
      // KnowledgeBaseUnchanged applies later.
      const QDateTime time = KnowledgeBaseFileTime(kb.fileName);
      // A file gone since it was loaded gets a time that no file has.
      std::string stamp;
      // The order matters: stamp is filled by the conversion in the middle, which runs only for a
      // valid time, and is then tested as a value.
      const bool stored = time.isValid() && ToCp1251(FormatShortDateLongTime(time, locale), stamp) &&
                          TIniFile::IsWritableValue(stamp);
      w.Bytes(key::kKnowledgeBase, Cp(key::kFileTime), stored ? stamp : std::string(1, '0'));
      int k = 0;
      // Numbered from 1 without gaps, as the reading loop requires.
      for (int number : kb.disabledNumbers) w.Integer(key::kKnowledgeBase, Numbered(key::kDisabledEvidence, ++k), number);
    } else {
      leave(kb.fileName);
    }
  }

  int errorNumber = 0;
  // The only step that touches the disk for writing. On success errorText stays untouched.
  if (ini.Save(file, &errorNumber)) return true;
  if (errorText) {
    *errorText = QStringLiteral("Не удалось сохранить конфигурацию в файле \"%1\":\n%2")
                     .arg(QDir::toNativeSeparators(path), QString::fromUtf8(FileErrorReasonUtf8(errorNumber)));
  }
  return false;
}

// A failed write is shown and ends the call with false. After a successful write, names left out
// bring at most one warning that lists the new ones together, and the result is still true.
bool SaveConfigurationReporting(TUserDialogs& dialogs, QWidget* parent, const QString& path, bool automatic,
                                const TConfiguration& in, const QLocale& locale) {
  QString error;
  QStringList leftOut;
  if (!WriteConfiguration(path, automatic, in, &error, locale, &leftOut)) {
    dialogs.Message(parent, error, QStringLiteral("Ошибка!"), QMessageBox::Critical);
    return false;
  }
  // Said once a run: the automatic file is written again at every close.
  // The names told live with the application object, made in main.
  constexpr char kToldProperty[] = "okbNamesLeftOutTold";
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object the list of told names is empty and cannot be kept, so names
  // would be reported on each call.
  QStringList told = app != nullptr ? app->property(kToldProperty).toStringList() : QStringList();
  QStringList untold;
  for (const QString& name : leftOut) {
    // Names are compared in the form WriteConfiguration reported them; native separators are
    // applied only to the text shown, since converted names would not match the remembered ones.
    if (!told.contains(name)) untold.append(QDir::toNativeSeparators(name));
  }
  told.append(leftOut);
  if (app != nullptr) app->setProperty(kToldProperty, told);
  if (!untold.isEmpty()) {
    dialogs.Message(parent,
                    QStringLiteral("Имена этих файлов не сохранены в конфигурации: в них есть знаки, которых "
                                   "нет в кодировке Windows-1251, или переводы строк.\n%1")
                        .arg(untold.join(QLatin1Char('\n'))),
                    QStringLiteral("Внимание!"), QMessageBox::Warning);
  }
  return true;
}

QDateTime KnowledgeBaseFileTime(const QString& path) {
  const QFileInfo info(path);
  // An invalid result means there is no file to compare with; callers test isValid before using
  // the time.
  if (path.isEmpty() || !info.exists() || !info.isFile()) return QDateTime();
  const QDateTime modified = info.lastModified().toLocalTime();
  QTime t = modified.time();
  // Rebuilding the time from hours, minutes and seconds also drops the milliseconds: 12:30:47.500
  // becomes 12:30:46.000. Otherwise a time read back from text could differ from that of the same,
  // untouched file.
  t = QTime(t.hour(), t.minute(), t.second() - t.second() % 2);
  return QDateTime(modified.date(), t);
}

bool KnowledgeBaseUnchanged(const TKnowledgeBaseState& state) {
  const QDateTime now = KnowledgeBaseFileTime(state.fileName);
  // Both times must be valid before they are compared, or a file that is gone could match a stored
  // time that was unreadable.
  return now.isValid() && state.fileTime.isValid() && now == state.fileTime;
}

bool LoadConfiguration(TConfigurationHost& host, const QString& path, bool automatic, bool useKnowledgeBase,
                       const QLocale& locale) {
  TConfiguration c;
  // Reading finishes before the host is called for the first time, so a refused file leaves the
  // window as it is.
  if (!ReadConfiguration(path, automatic, c, locale)) return false;
  host.SetPreferences(c.preferences);
  host.SetWindowLayout(c.layout);
  host.SetSortModes(c.sortModes);
  host.SetHistory(c.history);
  if (useKnowledgeBase && c.knowledgeBase) {
    const TKnowledgeBaseState& kb = *c.knowledgeBase;
    // Comes before the loading because LoadKnowledgeBaseFile takes no name and works on the
    // current one. The name stays current even if the file has changed and is not reopened.
    host.SetCurrentKnowledgeBaseName(kb.fileName);
    // A file changed or replaced since the configuration was saved would
    // get the wrong evidences switched off: it is not reopened.
    if (KnowledgeBaseUnchanged(kb) && host.LoadKnowledgeBaseFile()) {
      // The numbers refer to evidences of the base just loaded, so this has to follow the loading;
      // it precedes the showing, so the base is shown with them already switched off.
      if (!kb.disabledNumbers.empty()) host.SwitchOffEvidences(kb.disabledNumbers);
      host.ShowLoadedKnowledgeBase();
    }
  }
  // Runs for each configuration taken, whether or not a knowledge base was reopened.
  host.ApplyPreferences();
  return true;
}

// On a 1920 x 1080 screen this gives left (1920 - 630) / 2 = 645 and top (1080 - 470) / 2 = 305.
// The pane sizes are not set here and keep the initial values of TWindowLayout.
TWindowLayout DefaultWindowLayout(const QSize& screen) {
  TWindowLayout l;
  // Has to be set, because a new TWindowLayout starts out maximized.
  l.maximized = false;
  l.width = 630;
  l.height = 470;
  l.left = (screen.width() - l.width) / 2;
  l.top = (screen.height() - l.height) / 2;
  return l;
}

QPoint CentredOnScreen(const QSize& screen, const QSize& window) {
  // A window 700 wide on a screen 640 wide would get (640 - 700) / 2 = -30; the limit of 0 keeps
  // its top left corner on the screen and lets the excess run off to the right or below.
  return QPoint(std::max(0, (screen.width() - window.width()) / 2),
                std::max(0, (screen.height() - window.height()) / 2));
}

}  // namespace okb
