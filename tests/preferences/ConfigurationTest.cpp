/*
 * Checks that a configuration survives the way to an INI file in Windows-1251 and back, and that
 * loading one drives the window in a fixed order. WriteConfiguration and ReadConfiguration are
 * tested on real files in a temporary folder, against exact bytes, damaged input and other
 * locales. LoadConfiguration runs against a fake host that logs its calls, which shows when a
 * knowledge base is reopened and when it is left alone. Numbers and dates depend on the default
 * locale, so the fixture sets it before each test and resets it afterwards.
 */
#include "Configuration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <QTemporaryDir>

#include "Cp1251.h"
#include "IniFile.h"
#include "ScriptedUserDialogs.h"

namespace {

const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Test texts are UTF-8 in the source, while the file and its section names are Windows-1251, so
// expected bytes and lookups go through here. A text that cannot be converted records a failure
// but does not stop the test, as ASSERT_TRUE works only in functions returning void.
std::string W(std::string_view utf8) {
  std::string out;
  EXPECT_TRUE(okb::Utf8ToCp1251(utf8, out)) << utf8;
  return out;
}

// Records what LoadConfiguration asks of the window.
class TFakeHost : public okb::TConfigurationHost {
 public:
  void SetPreferences(const TPreferences& p) override {
    calls.push_back("preferences");
    preferences = p;
  }
  void SetWindowLayout(const TWindowLayout& l) override {
    calls.push_back("layout");
    layout = l;
  }
  void SetSortModes(const TSortModes& m) override {
    calls.push_back("sort");
    sortModes = m;
  }
  void SetHistory(const QStringList& h) override {
    calls.push_back("history");
    history = h;
  }
  void SetCurrentKnowledgeBaseName(const QString& name) override {
    // The name goes into the log itself, so its value and its place among the calls are checked by
    // one comparison.
    calls.push_back("name " + name.toStdString());
  }
  // Tests set loadSucceeds to false to see which later calls a failed load suppresses.
  bool LoadKnowledgeBaseFile() override {
    calls.push_back("load");
    return loadSucceeds;
  }
  void SwitchOffEvidences(const std::vector<int>& numbers) override {
    // The numbers keep their given order: {3, 0, 17} is logged as "off 3 0 17".
    std::string call = "off";
    for (int n : numbers) call += " " + std::to_string(n);
    calls.push_back(call);
  }
  void ShowLoadedKnowledgeBase() override { calls.push_back("show"); }
  void ApplyPreferences() override { calls.push_back("apply"); }

  bool loadSucceeds = true;
  // Comparing the whole list catches a missing, extra or misplaced call alike.
  std::vector<std::string> calls;
  TPreferences preferences;
  TWindowLayout layout;
  TSortModes sortModes;
  QStringList history;
};

class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // WriteConfiguration and ReadConfiguration use the default locale when given none, so the
    // decimal commas and dotted dates expected below depend on this.
    QLocale::setDefault(kRussian);
  }
  // The default locale belongs to the whole process and would otherwise leak into tests that run
  // later.
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  QString Path(const QString& name) const { return folder_.filePath(name); }

  void WriteBytes(const QString& name, const std::string& bytes) const {
    QFile f(Path(name));
    // Opened without the Text flag, so CR LF and odd bytes reach the disk unchanged; an existing
    // file is emptied first. A failed assertion here leaves only this helper, not the calling
    // test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  std::string ReadBytes(const QString& name) const {
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll().toStdString();
  }
  // A knowledge-base file with a known modification time.
  QString MakeBase(const QString& name, const QDateTime& time) const {
    // The content is written and closed before the time is set, since a later write would move the
    // modification time again.
    WriteBytes(name, "description\r\n");
    QFile f(Path(name));
    // setFileTime needs an open file, and ReadWrite opens it without emptying it as WriteOnly
    // would.
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    return Path(name);
  }

  // Every field away from its default.
  TConfiguration Unusual(const QString& base) const {
    TConfiguration c;
    TPreferences& p = c.preferences;
    p.autoloadCFG = true;
    p.showHints = false;
    p.resultsDifference = false;
    p.answerAsCF = false;
    p.resultsAsProbabilities = false;
    p.responseNo = 10;
    p.responseYes = -2.5f;
    p.resultsTrue = 0.9f;
    p.resultsFalse = 0.1f;
    p.knbToCFG = false;
    p.checkAssociation = false;
    p.closeConfirm = false;
    // The midpoint of the two answers above: (10 + -2.5) / 2 = 3.75. A reader can therefore work
    // it out from the stored pair.
    p.responseUnknown = 3.75f;
    // The order is maximized, left, top, width, height, then the heights of questions and log and
    // the widths of results and active evidences. The negative left edge checks that a sign
    // survives.
    c.layout = TWindowLayout{false, -20, 30, 800, 600, 150, 60, 250, 300};
    // Mode 3 is written as 0 and mode 1 as 1, so 3 is the value away from the default here.
    c.sortModes = TSortModes{3, 3, 3};
    // Four names are the most that reading returns. The first has Cyrillic letters and a space to
    // exercise the conversion.
    c.history = {Path("база один.okb"), Path("b.okb"), Path("c.okb"), Path("d.okb")};
    // The time is left empty on purpose: writing takes it from the file on disk, so the base must
    // exist with its final time before WriteConfiguration is called.
    c.knowledgeBase = TKnowledgeBaseState{base, QDateTime(), {3, 0, 17}};
    return c;
  }

  QTemporaryDir folder_;
};

TEST_F(ConfigurationTest, ANewFileHoldsEveryKeyInTheOrderOfTheTable) {
  const QString base = MakeBase("kb.okb", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 8)));
  TConfiguration c = Unusual(base);
  // Two names instead of four show that no empty keys are written for the unused places.
  c.history = {"/a.okb", "/b.okb"};
  ASSERT_TRUE(okb::WriteConfiguration(Path("named.cfg"), false, c));
  // Whole bytes are compared, which fixes the key order, the blank line between sections, CR LF
  // and the encoding at once. The consultation rules are at their defaults in this configuration,
  // so no section for them appears.
  const std::string expected = W(
      "[Описание файла]\r\n"
      "Тип=Конфигурационный файл программы \"Ostrel\"\r\n"
      "Версия=2.0\r\n"
      "Комментарий=Данный файл не предназначен для редактирования\r\n"
      "\r\n"
      "[Настройки]\r\n"
      "Значение КУ для ответа (Да)=-2,5\r\n"
      "Значение КУ для ответа (Нет)=10\r\n"
      "Вероятность достоверного исхода=0,899999976158142\r\n"
      "Вероятность недостоверного исхода=0,100000001490116\r\n"
      "Автозагрузка конфигурации=1\r\n"
      "Всплывающие подсказки=0\r\n"
      "Включать параметры БЗ в конфигурацию=0\r\n"
      "Различное изображение результатов=0\r\n"
      "Ответ пользователя в виде КУ=0\r\n"
      "Результаты в виде вероятностей=0\r\n"
      "Информировать об отсутствии ассоциации с \".okb\" файлами=0\r\n"
      "Запрос подтверждения при выходе из программы=0\r\n"
      "\r\n"
      "[Параметры интерфейса]\r\n"
      "Окно развёрнуто=0\r\n"
      "X-координата окна=-20\r\n"
      "Y-координата окна=30\r\n"
      "Ширина окна=800\r\n"
      "Высота окна=600\r\n"
      "Высота области свидетельств=150\r\n"
      "Высота области запроса=60\r\n"
      "Ширина области результатов=250\r\n"
      "Ширина области активных свидетельств=300\r\n"
      "Сортировка результатов по именам=0\r\n"
      "Сортировка активных свидетельств по алфавиту=0\r\n"
      "Сортировка отключённых свидетельств по алфавиту=0\r\n"
      "\r\n"
      "[Список открытых ранее файлов]\r\n"
      "Файл 1=/a.okb\r\n"
      "Файл 2=/b.okb\r\n"
      "\r\n"
      "[Параметры базы знаний]\r\n"
      "Имя файла=" + base.toStdString() + "\r\n"
      "Время создания файла=05.03.2024 14:07:08\r\n"
      "Отключённое свидетельство 1=3\r\n"
      "Отключённое свидетельство 2=0\r\n"
      "Отключённое свидетельство 3=17\r\n");
  EXPECT_EQ(ReadBytes("named.cfg"), expected);
}

TEST_F(ConfigurationTest, EveryKeySurvivesASaveAndALoad) {
  const QDateTime time(QDate(2023, 11, 30), QTime(9, 15, 42));
  const QString base = MakeBase("kb.okb", time);
  const TConfiguration in = Unusual(base);
  ASSERT_TRUE(okb::WriteConfiguration(Path("round.cfg"), false, in));

  TConfiguration out;
  ASSERT_TRUE(okb::ReadConfiguration(Path("round.cfg"), false, out));
  const TPreferences& p = out.preferences;
  EXPECT_TRUE(p.autoloadCFG);
  EXPECT_FALSE(p.showHints);
  EXPECT_FALSE(p.resultsDifference);
  EXPECT_FALSE(p.answerAsCF);
  EXPECT_FALSE(p.resultsAsProbabilities);
  EXPECT_EQ(p.responseNo, 10);
  EXPECT_EQ(p.responseYes, -2.5f);
  EXPECT_EQ(p.resultsTrue, 0.9f);
  EXPECT_EQ(p.resultsFalse, 0.1f);
  EXPECT_FALSE(p.knbToCFG);
  EXPECT_FALSE(p.checkAssociation);
  EXPECT_FALSE(p.closeConfirm);
  EXPECT_EQ(p.responseUnknown, 3.75f);  // derived, never stored
  const TWindowLayout& l = out.layout;
  EXPECT_FALSE(l.maximized);
  // Eight distinct numbers in one comparison, so two swapped keys would show up.
  EXPECT_EQ((std::vector<int>{l.left, l.top, l.width, l.height, l.questionsHeight, l.logHeight, l.resultWidth,
                              l.activeWidth}),
            (std::vector<int>{-20, 30, 800, 600, 150, 60, 250, 300}));
  EXPECT_EQ(out.sortModes.resultSortMode, 3);
  EXPECT_EQ(out.sortModes.activeSortMode, 3);
  EXPECT_EQ(out.sortModes.disabledSortMode, 3);
  EXPECT_EQ(out.history, in.history);
  // An assertion, since the lines below dereference the optional.
  ASSERT_TRUE(out.knowledgeBase.has_value());
  EXPECT_EQ(out.knowledgeBase->fileName, base);
  // The input held no time, so this one can only have come from the file's own modification time
  // by way of the text.
  EXPECT_EQ(out.knowledgeBase->fileTime, time);
  EXPECT_EQ(out.knowledgeBase->disabledNumbers, (std::vector<int>{3, 0, 17}));
  EXPECT_TRUE(okb::KnowledgeBaseUnchanged(*out.knowledgeBase));

  // The sorting keys read back as "1" when on.
  TConfiguration sorted = in;
  // The middle mode differs from its neighbours, so a value read from the wrong sorting key is
  // noticed. The same out is read into again and must lose its earlier threes.
  sorted.sortModes = TSortModes{1, 3, 1};
  ASSERT_TRUE(okb::WriteConfiguration(Path("round.cfg"), false, sorted));
  ASSERT_TRUE(okb::ReadConfiguration(Path("round.cfg"), false, out));
  EXPECT_EQ(out.sortModes.resultSortMode, 1);
  EXPECT_EQ(out.sortModes.activeSortMode, 3);
  EXPECT_EQ(out.sortModes.disabledSortMode, 1);
}

TEST_F(ConfigurationTest, TheConsultationRulesHaveASectionOfTheirOwnOnlyWhenNotDefault) {
  TConfiguration in;
  ASSERT_TRUE(okb::WriteConfiguration(Path("plain.cfg"), false, in));
  okb::TIniFile ini;
  ASSERT_TRUE(ini.Load(QFile::encodeName(Path("plain.cfg")).toStdString()));
  EXPECT_FALSE(ini.SectionExists(W("Ход консультации")));

  // The defaults are End, Significance and true. The first, third and fourth cases change one rule
  // each and the second changes all three, so any single departure must be enough to get the rules
  // stored.
  struct Case {
    TStopRule stop;
    TQuestionOrder order;
    bool settle;
  } cases[] = {
      {TStopRule::Decided, TQuestionOrder::Significance, true},
      {TStopRule::Reliable, TQuestionOrder::Information, false},
      {TStopRule::End, TQuestionOrder::Information, true},
      {TStopRule::End, TQuestionOrder::Significance, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stop) * 10 + static_cast<int>(c.order) * 2 + (c.settle ? 1 : 0));
    in.preferences.stopRule = c.stop;
    in.preferences.questionOrder = c.order;
    in.preferences.settleOutcomes = c.settle;
    ASSERT_TRUE(okb::WriteConfiguration(Path("rules.cfg"), false, in));
    TConfiguration out;
    ASSERT_TRUE(okb::ReadConfiguration(Path("rules.cfg"), false, out));
    EXPECT_EQ(out.preferences.stopRule, c.stop);
    EXPECT_EQ(out.preferences.questionOrder, c.order);
    EXPECT_EQ(out.preferences.settleOutcomes, c.settle);
  }
  // Values no version wrote read as the defaults; other keys are passed over.
  WriteBytes("odd.cfg", W("[Описание файла]\r\nТип=Конфигурационный файл программы \"Ostrel\"\r\n"
                          "[Ход консультации]\r\nЗавершать консультацию=7\r\nПорядок вопросов=-1\r\n"
                          "Будущий ключ=1\r\n"));
  TConfiguration out;
  ASSERT_TRUE(okb::ReadConfiguration(Path("odd.cfg"), false, out));
  // 7 and -1 match no rule and fall back one by one without spoiling the file. The settling key is
  // absent, which gives true.
  EXPECT_EQ(out.preferences.stopRule, TStopRule::End);
  EXPECT_EQ(out.preferences.questionOrder, TQuestionOrder::Significance);
  EXPECT_TRUE(out.preferences.settleOutcomes);
}

TEST_F(ConfigurationTest, TheAutomaticFileIsTakenOnlyWhenItsAutoloadingIsOn) {
  // The type line alone makes a file acceptable; the version and the remark may be missing.
  const std::string header = W("[Описание файла]\r\nТип=Конфигурационный файл программы \"Ostrel\"\r\n");
  struct Case {
    const char* settings;
    bool takenAtStart;
    bool takenByCommand;
  } cases[] = {
      {"", false, true},  // no key: false at start, true by command
      {"[Настройки]\r\nАвтозагрузка конфигурации=0\r\n", false, true},
      {"[Настройки]\r\nАвтозагрузка конфигурации=1\r\n", true, true},
      {"[НАСТРОЙКИ]\r\nавтозагрузка КОНФИГУРАЦИИ=0x1\r\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    WriteBytes("Ostrel_Autosave.cfg", header + W(c.settings));
    TConfiguration out;
    // The second argument tells the start of the program from a command of the user. Only at the
    // start does the autoload key decide whether the file is taken.
    EXPECT_EQ(okb::ReadConfiguration(Path("Ostrel_Autosave.cfg"), true, out), c.takenAtStart);
    ASSERT_EQ(okb::ReadConfiguration(Path("Ostrel_Autosave.cfg"), false, out), c.takenByCommand);
    if (std::string(c.settings).empty()) {
      // The missing key has two meanings: it counts as off when deciding whether to take the file
      // at start, yet once the file is taken the preference itself is given as on.
      EXPECT_TRUE(out.preferences.autoloadCFG);
    }
  }
  TConfiguration out;
  EXPECT_FALSE(okb::ReadConfiguration(Path("missing.cfg"), true, out));
  EXPECT_EQ(okb::AutosaveFileName(folder_.path()), Path("Ostrel_Autosave.cfg"));
}

TEST_F(ConfigurationTest, AFileWithOnlyItsDescriptionGivesEveryDefault) {
  WriteBytes("bare.cfg", W("[Описание файла]\r\nТип=Конфигурационный файл программы \"Ostrel\"\r\n"));
  TConfiguration out;
  // Reading must replace what the caller passed in, not add to it, so this entry has to be gone
  // afterwards.
  out.history = {"stale"};
  ASSERT_TRUE(okb::ReadConfiguration(Path("bare.cfg"), false, out));
  const TPreferences p = out.preferences;
  EXPECT_EQ(p.responseYes, 5);
  EXPECT_EQ(p.responseNo, -5);
  EXPECT_EQ(p.resultsTrue, 1);
  EXPECT_EQ(p.resultsFalse, 0);
  EXPECT_TRUE(p.autoloadCFG && p.showHints && p.knbToCFG && p.resultsDifference && p.answerAsCF &&
              p.resultsAsProbabilities && p.checkAssociation && p.closeConfirm);
  // A file without layout keys means a maximized window, unlike DefaultWindowLayout, which gives
  // the same sizes but not maximized.
  EXPECT_TRUE(out.layout.maximized);
  EXPECT_EQ(out.layout.left, 10);
  EXPECT_EQ(out.layout.top, 5);
  EXPECT_EQ(out.layout.width, 630);
  EXPECT_EQ(out.layout.height, 470);
  EXPECT_EQ(out.layout.questionsHeight, 196);
  EXPECT_EQ(out.layout.logHeight, 45);
  EXPECT_EQ(out.layout.resultWidth, 193);
  EXPECT_EQ(out.layout.activeWidth, 346);
  EXPECT_EQ(out.sortModes.resultSortMode, 1);
  EXPECT_EQ(out.sortModes.activeSortMode, 1);
  EXPECT_EQ(out.sortModes.disabledSortMode, 1);
  EXPECT_TRUE(out.history.isEmpty());
  EXPECT_FALSE(out.knowledgeBase.has_value());
}

TEST_F(ConfigurationTest, ForeignOrDamagedFilesAreIgnored) {
  // The explicit length keeps the bytes behind the leading zero, where a plain C string would end.
  // The third text lacks only the quotation marks around the program's name, so the type must
  // match in full. The last two have autoloading on, which does not help without the right type.
  const std::string files[] = {
      "",
      std::string("\0\xff\xfe garbage \x01\r\n[\r\n=", 18),
      W("[Описание файла]\r\nТип=Конфигурационный файл программы Ostrel\r\n"),
      W("[Описание файла]\r\nТип=Ошибка\r\n[Настройки]\r\nАвтозагрузка конфигурации=1\r\n"),
      W("[Настройки]\r\nАвтозагрузка конфигурации=1\r\n"),
  };
  for (const std::string& bytes : files) {
    WriteBytes("foreign.cfg", bytes);
    TFakeHost host;
    EXPECT_FALSE(okb::LoadConfiguration(host, Path("foreign.cfg"), false, true));
    EXPECT_FALSE(okb::LoadConfiguration(host, Path("foreign.cfg"), true, true));
    // The host must stay untouched: a file is accepted or refused before the first setting is
    // handed over.
    EXPECT_TRUE(host.calls.empty());
  }
  TFakeHost host;
  EXPECT_FALSE(okb::LoadConfiguration(host, folder_.path(), false, true));  // a folder
}

TEST_F(ConfigurationTest, TheHistoryEndsAtTheFirstMissingOrEmptyKey) {
  const std::string header = W("[Описание файла]\r\nТип=Конфигурационный файл программы \"Ostrel\"\r\n");
  // Keys are looked up by number, so their order in the file does not matter. With 1 and 3 present
  // the search stops at the missing 2 and c is never reached; repeated names are kept.
  struct Case {
    const char* section;
    QStringList expected;
  } cases[] = {
      {"[Список открытых ранее файлов]\r\nФайл 1=a\r\nФайл 3=c\r\n", {"a"}},
      {"[Список открытых ранее файлов]\r\nФайл 1=a\r\nФайл 2=\r\nФайл 3=c\r\n", {"a"}},
      {"[Список открытых ранее файлов]\r\nФайл 2=b\r\n", {}},
      {"[Список открытых ранее файлов]\r\nФайл 4=d\r\nФайл 1=a\r\nФайл 3=c\r\nФайл 2=a\r\nФайл 5=e\r\n",
       {"a", "a", "c", "d"}},  // taken as they are, at most four
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    WriteBytes("history.cfg", header + W(c.section));
    TConfiguration out;
    ASSERT_TRUE(okb::ReadConfiguration(Path("history.cfg"), false, out));
    EXPECT_EQ(out.history, c.expected);
  }
}

TEST_F(ConfigurationTest, TheAutomaticFileKeepsHigherHistoryKeysAndOtherSections) {
  TConfiguration c;
  // Reading the automatic file back as at start would be refused if this were off.
  c.preferences.autoloadCFG = true;
  c.history = {"/1.okb", "/2.okb", "/3.okb", "/4.okb"};
  const QString autosave = okb::AutosaveFileName(folder_.path());
  ASSERT_TRUE(okb::WriteConfiguration(autosave, true, c));

  // The automatic file is updated in place: one name replaces key 1, while keys 2 to 4 keep their
  // earlier values and are read back behind it.
  c.history = {"/new.okb"};
  c.preferences.showHints = false;
  ASSERT_TRUE(okb::WriteConfiguration(autosave, true, c));
  TConfiguration out;
  ASSERT_TRUE(okb::ReadConfiguration(autosave, true, out));
  EXPECT_EQ(out.history, (QStringList{"/new.okb", "/2.okb", "/3.okb", "/4.okb"}));
  EXPECT_FALSE(out.preferences.showHints);

  // A named file is written anew.
  WriteBytes("named.cfg", W("[Чужое]\r\nx=1\r\n[Список открытых ранее файлов]\r\nФайл 2=/old.okb\r\n"));
  ASSERT_TRUE(okb::WriteConfiguration(Path("named.cfg"), false, c));
  ASSERT_TRUE(okb::ReadConfiguration(Path("named.cfg"), false, out));
  EXPECT_EQ(out.history, QStringList{"/new.okb"});
  okb::TIniFile ini;
  ASSERT_TRUE(ini.Load(Path("named.cfg").toStdString()));
  EXPECT_FALSE(ini.SectionExists(W("Чужое")));
}

TEST_F(ConfigurationTest, TextsThatWouldBreakTheFileAreLeftOutAndTheRestIsSaved) {
  const QString base = MakeBase("kb.okb", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6)));
  TConfiguration c = Unusual(base);
  // Line ends would split the entry, and the Chinese letters have no place in Windows-1251. The
  // two names left must be numbered 1 and 2 without gaps, because reading stops at the first
  // missing key.
  c.history = {"/a\nb.okb", "/ok.okb", QStringLiteral("/中文.okb"), "/x\r.okb", "/last.okb"};
  // A base whose name cannot be stored leaves no state to read back at all, so its time and
  // evidence numbers do not return without it.
  c.knowledgeBase->fileName = folder_.filePath("line\nbreak.okb");
  ASSERT_TRUE(okb::WriteConfiguration(Path("safe.cfg"), false, c));
  TConfiguration out;
  ASSERT_TRUE(okb::ReadConfiguration(Path("safe.cfg"), false, out));
  EXPECT_EQ(out.history, (QStringList{"/ok.okb", "/last.okb"}));
  EXPECT_FALSE(out.knowledgeBase.has_value());
  EXPECT_EQ(out.layout.width, 800);
  EXPECT_EQ(out.preferences.resultsTrue, 0.9f);
  const std::string bytes = ReadBytes("safe.cfg");
  // The second half of the broken name must not survive as a line of its own either.
  EXPECT_EQ(bytes.find("break"), std::string::npos);
}

TEST_F(ConfigurationTest, AKnowledgeBaseIsReopenedOnlyWhenItsFileIsUnchanged) {
  // The even second matters for the checks below, which treat times within one two-second step as
  // equal.
  const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 8));
  const QString base = MakeBase("kb.okb", time);
  TConfiguration c = Unusual(base);
  ASSERT_TRUE(okb::WriteConfiguration(Path("kb.cfg"), false, c));
  const std::string name = "name " + base.toStdString();
  // These calls open the log whenever the base's parameters are asked for, whether or not it is
  // then reopened.
  const std::vector<std::string> head = {"preferences", "layout", "sort", "history", name};

  {
    SCOPED_TRACE("untouched: reopened with its evidences switched off");
    TFakeHost host;
    ASSERT_TRUE(okb::LoadConfiguration(host, Path("kb.cfg"), false, true));
    std::vector<std::string> expected = head;
    // Evidences can be switched off only once the base is loaded, and this happens before it is
    // shown, so the first display already reflects it. Preferences are applied last.
    for (const char* s : {"load", "off 3 0 17", "show", "apply"}) expected.push_back(s);
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(host.history, c.history);
  }
  {
    SCOPED_TRACE("the load fails: nothing switched off");
    TFakeHost host;
    host.loadSucceeds = false;
    // Still true: the configuration was read and its settings handed over, even though the base
    // could not be opened.
    ASSERT_TRUE(okb::LoadConfiguration(host, Path("kb.cfg"), false, true));
    std::vector<std::string> expected = head;
    expected.push_back("load");
    expected.push_back("apply");
    EXPECT_EQ(host.calls, expected);
  }
  {
    SCOPED_TRACE("without the knowledge-base parameters");
    TFakeHost host;
    ASSERT_TRUE(okb::LoadConfiguration(host, Path("kb.cfg"), false, false));
    // With the last argument false, even the name of the base is not passed on.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"preferences", "layout", "sort", "history", "apply"}));
  }
  {
    SCOPED_TRACE("within the same two seconds the stamp is the same");
    QFile f(base);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // 14:07:08 plus 1.5 seconds is 14:07:09.5, still in the step that begins at 08. From an odd
    // second the same shift would cross into the next step.
    ASSERT_TRUE(f.setFileTime(time.addMSecs(1500), QFileDevice::FileModificationTime));
    f.close();
    TFakeHost host;
    ASSERT_TRUE(okb::LoadConfiguration(host, Path("kb.cfg"), false, true));
    // The five opening calls plus load, off, show and apply, so nine in all.
    EXPECT_EQ(host.calls.size(), head.size() + 4);
  }
  // Two seconds either way is the nearest change that must be noticed. An older file counts as
  // changed too, so the times are compared for equality and not for which is newer.
  for (const QDateTime& changed : {time.addSecs(2), time.addSecs(-2), time.addDays(1)}) {
    SCOPED_TRACE("modified: not reopened, but its name becomes current");
    QFile f(base);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(changed, QFileDevice::FileModificationTime));
    f.close();
    TFakeHost host;
    ASSERT_TRUE(okb::LoadConfiguration(host, Path("kb.cfg"), false, true));
    std::vector<std::string> expected = head;
    expected.push_back("apply");
    EXPECT_EQ(host.calls, expected);
  }
  {
    SCOPED_TRACE("gone: not reopened");
    ASSERT_TRUE(QFile::remove(base));
    TFakeHost host;
    ASSERT_TRUE(okb::LoadConfiguration(host, Path("kb.cfg"), false, true));
    EXPECT_EQ(host.calls.back(), "apply");
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "load"), 0);
    // Saved now, the vanished file gets a time no file has.
    ASSERT_TRUE(okb::WriteConfiguration(Path("gone.cfg"), false, c));
    TConfiguration out;
    ASSERT_TRUE(okb::ReadConfiguration(Path("gone.cfg"), false, out));
    ASSERT_TRUE(out.knowledgeBase.has_value());
    // The name is kept while the time reads back as invalid, so the entry survives without a
    // usable stamp.
    EXPECT_FALSE(out.knowledgeBase->fileTime.isValid());
  }
}

TEST_F(ConfigurationTest, WithoutAKnowledgeBaseTheFileHasNoKnowledgeBaseSection) {
  TConfiguration c;
  ASSERT_TRUE(okb::WriteConfiguration(Path("nokb.cfg"), false, c));
  okb::TIniFile ini;
  ASSERT_TRUE(ini.Load(Path("nokb.cfg").toStdString()));
  EXPECT_FALSE(ini.SectionExists(W("Параметры базы знаний")));
  TFakeHost host;
  ASSERT_TRUE(okb::LoadConfiguration(host, Path("nokb.cfg"), false, true));
  // Without a stored base there is no name call either, although its parameters were asked for.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"preferences", "layout", "sort", "history", "apply"}));
}

TEST_F(ConfigurationTest, AFileWrittenUnderAnotherLocaleKeepsOnlyWholeNumbers) {
  const QString base = MakeBase("kb.okb", QDateTime(QDate(2024, 3, 5), QTime(14, 7, 8)));
  TConfiguration c = Unusual(base);
  // The null pointer declines the error text; the last argument sets the locale for writing in
  // place of the default.
  ASSERT_TRUE(okb::WriteConfiguration(Path("ru.cfg"), false, c, nullptr, kRussian));

  // Reading now goes by English rules, while the file on disk has decimal commas and a dotted
  // date.
  QLocale::setDefault(kEnglish);
  TConfiguration out;
  ASSERT_TRUE(okb::ReadConfiguration(Path("ru.cfg"), false, out));
  EXPECT_EQ(out.preferences.responseNo, 10);     // "10" reads everywhere
  EXPECT_EQ(out.preferences.responseYes, 5);     // "-2,5": the default
  EXPECT_EQ(out.preferences.resultsTrue, 1);     // "0,899999976158142": the default
  EXPECT_EQ(out.preferences.resultsFalse, 0);
  EXPECT_EQ(out.layout.width, 800);
  TFakeHost host;
  ASSERT_TRUE(okb::LoadConfiguration(host, Path("ru.cfg"), false, true));
  // The base itself is untouched, but its stored time does not read as the same moment under
  // English rules, so it counts as changed.
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "load"), 0);
  EXPECT_EQ(host.calls.back(), "apply");
}

TEST_F(ConfigurationTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
  TConfiguration c;
  QString error;
  // The folder does not exist and writing does not create it, which makes the failure certain.
  const QString path = folder_.filePath("missing-folder/x.cfg");
  EXPECT_FALSE(okb::WriteConfiguration(path, false, c, &error));
  EXPECT_TRUE(error.contains(path)) << error.toStdString();

  TScriptedUserDialogs dialogs;
  EXPECT_FALSE(okb::SaveConfigurationReporting(dialogs, nullptr, path, true, c));
  // Stops here if no message was shown, since the next lines index the first one.
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].caption, QStringLiteral("Ошибка!"));
  EXPECT_EQ(dialogs.messages[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(dialogs.messages[0].text.startsWith(QStringLiteral("Не удалось сохранить конфигурацию")));

  EXPECT_TRUE(okb::SaveConfigurationReporting(dialogs, nullptr, Path("ok.cfg"), true, c));
  // The count stays at one from the failure before, so a successful save shows nothing.
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST(WindowLayoutTest, ResetAndFirstShowingCentreTheWindow) {
  // The margins are halved: (1280 - 630) / 2 = 325 and (1024 - 470) / 2 = 277.
  const TWindowLayout l = okb::DefaultWindowLayout(QSize(1280, 1024));
  EXPECT_FALSE(l.maximized);
  EXPECT_EQ(l.width, 630);
  EXPECT_EQ(l.height, 470);
  EXPECT_EQ(l.left, 325);
  EXPECT_EQ(l.top, 277);
  EXPECT_EQ(l.questionsHeight, 196);
  EXPECT_EQ(l.logHeight, 45);
  EXPECT_EQ(l.resultWidth, 193);
  EXPECT_EQ(l.activeWidth, 346);
  // Odd margins round down: 651 / 2 gives 325 and 555 / 2 gives 277.
  EXPECT_EQ(okb::CentredOnScreen(QSize(1281, 1025), QSize(630, 470)), QPoint(325, 277));
  // On a screen smaller than the window the margins would be negative, -15 and -35, and are held
  // at 0 so the top left corner stays visible.
  EXPECT_EQ(okb::CentredOnScreen(QSize(600, 400), QSize(630, 470)), QPoint(0, 0));
}

}  // namespace
