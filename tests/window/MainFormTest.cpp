// Drives the real consultation window under the offscreen platform: every
// question goes through the scripted dialogs, answers are typed into EditAsk.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "../support/AssociatedProfile.h"
#include "../support/KnowledgeBaseText.h"
#include "Cp1251.h"
#include "FormAssociation.h"
#include "HelpViewer.h"
#include "MainForm.h"
#include "RowListModel.h"
#include "ScriptedUserDialogs.h"

namespace {

using okb::test::BaseBytes;
using okb::test::Cp1251;

// A base text has three blocks parted by empty lines: description, questions, outcomes. An outcome
// line holds a name, a prior and then triples that begin with a question's zero-based number.
// "Исход А" has prior 0.5 and uses questions 0 and 1; "Исход Б" has 0.3 and uses 1 and 2. So
// whichever question is answered first, at least one outcome depends on it.
const std::vector<std::string> kThreeQuestions = {
    "Тестовая база знаний",
    "Вторая строка описания",
    "",
    "Первый вопрос",
    "Второй вопрос",
    "Третий вопрос",
    "",
    "Исход А,0.5,0,0.9,0.1,1,0.8,0.3",
    "Исход Б,0.3,1,0.2,0.7,2,0.6,0.4",
};

// Its counts (1 question, 1 outcome) and its name differ from those of the base above, so a label
// left over from the earlier load cannot pass for the new one.
const std::vector<std::string> kOtherBase = {
    "Другая база",
    "",
    "Единственный вопрос",
    "",
    "Исход В,0.4,0,0.7,0.2",
};

// Gives every test its own folder, its own dialog script and a shown window without a base. The
// helpers act as a user would, through actions, typed text and row selections, and read the
// results back from the controls, so the tests depend on control names and visible texts.
class MainFormTest : public ::testing::Test {
 protected:
  // The association is marked before the window exists, in the same configuration path the window
  // is given. Otherwise the association prompt could come at the first idle moment and be counted
  // among the dialogs a test expects.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    okb::test::MarkAssociated(dir_.filePath(QStringLiteral("config")));
    window_ = std::make_unique<TMainForm>(dialogs_, dir_.filePath(QStringLiteral("config")));
    window_->resize(800, 600);
    window_->show();
    Pump();
  }

  // Writes the bytes exactly as given, which lets a test make files that BaseBytes would not
  // produce. The file is closed when the function returns, so the content is on disk before a
  // caller loads the path.
  QString Write(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  QString WriteBase(const QString& name, const std::vector<std::string>& lines) {
    return Write(name, BaseBytes(lines));
  }

  // Lets the queued asking run.
  static void Pump() {
    // Handling one event may queue another, for instance the asking that follows an answer, so a
    // single pass might stop too early. Four passes let short chains finish without waiting on a
    // clock.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }

  // The answer is queued before the command is triggered, because the open dialog is asked inside
  // trigger() and takes the path from the script. A failed load comes back the same way, so
  // callers check dialogs_.messages.
  void Load(const QString& path) {
    dialogs_.openAnswers.push_back(path);
    window_->Actions().ActionLoadKNB->trigger();
    Pump();
  }

  // The same action starts a consultation and, once one is running or has ended, resets it. A
  // second Run() in a test is therefore a reset and not a new start.
  void Run() {
    window_->Actions().ActionRun->trigger();
    Pump();
  }

  // Replaces whatever the field proposes and confirms with Enter. A refused answer leaves the text
  // in place and a message in dialogs_, so the caller has to check which of the two happened.
  void Answer(const QString& text) {
    window_->Control<QLineEdit>("EditAsk")->setText(text);
    QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Return);
    Pump();
  }

  // Reads the row text from the model under its own role and returns it unchanged. Leading spaces,
  // numbers and marks such as "+ " are part of what the tests compare.
  static QStringList Rows(const QListView* view) {
    QStringList rows;
    const QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(); ++i) {
      rows << model->data(model->index(i, 0), TRowListModel::kRowTextRole).toString();
    }
    return rows;
  }

  // Clears first and then adds row by row, since the Select flag keeps what is already selected.
  // The result is exactly the given rows, even where the window had selected one itself.
  static void Select(QListView* view, std::initializer_list<int> rows) {
    view->clearSelection();
    for (int row : rows) {
      view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select);
    }
  }

  // The query area's text: the number and text of the waiting evidence, or the closing message of
  // the consultation.
  QString Memo() const { return window_->Control<QPlainTextEdit>("MemoLog")->toPlainText(); }

  QStringList MessageTexts() const {
    QStringList texts;
    for (const TMessageRequest& m : dialogs_.messages) texts << m.text;
    return texts;
  }

  QTemporaryDir dir_;
  // Members are destroyed in reverse order, so the window goes first, while the dialogs it was
  // given and the folder with its configuration still exist. Keep window_ last.
  TScriptedUserDialogs dialogs_;
  std::unique_ptr<TMainForm> window_;
};

// Fixes the state before any base is loaded: commands that need no base are enabled, while those
// that work on a consultation or its results are disabled together with their controls.
TEST_F(MainFormTest, StartsEmptyWithOnlyTheAlwaysAvailableCommands) {
  TMainActions& a = window_->Actions();
  for (QAction* on : {a.ActionLoadKNB, a.ActionLoadCFG, a.ActionSaveCFG, a.ActionSettings, a.ActionResetMainForm,
                      a.ActionHelpUserGuide, a.ActionHelpAbout, a.ActionFileExit, a.ActionPToK}) {
    EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
  }
  for (QAction* off : {a.ActionRun, a.ActionSaveLog, a.ActionResultsSortAlph, a.ActionResultsSortP, a.ActionUndo}) {
    EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
  }
  EXPECT_FALSE(window_->Control<QMenu>("MenuConsultation")->isEnabled());
  // The list type is spelled out because the elements are pointers to different classes, from
  // which a bare braced list could not deduce a common type.
  for (QWidget* w : std::initializer_list<QWidget*>{
           window_->Control<QLineEdit>("EditAsk"), window_->Control<QPushButton>("BitBtnEnter"),
           window_->Control<QPushButton>("BitBtnDeactive"), window_->Control<QPushButton>("BitBtnActive"),
           window_->Control<QPushButton>("BitBtnActiveSelAll"), window_->Control<QPushButton>("BitBtnNonactiveSelAll"),
           window_->Control<QGroupBox>("RadioGroupActiveSort"),
           window_->Control<QGroupBox>("RadioGroupNonactiveSort")}) {
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  }
  EXPECT_TRUE(window_->Control<QLabel>("LabelKNBNums")->text().isEmpty());
  EXPECT_EQ(window_->minimumSize(), QSize(630, 300));
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Ostrel 2.0"));
  EXPECT_EQ(window_->Control<QLabel>("LabelAnswerHint1")->text(),
            QStringLiteral("Вводите коэффициент уверенности по шкале:"));
  EXPECT_EQ(window_->Control<QLabel>("LabelAnswerHint2")->text(),
            QStringLiteral("-5 (Нет) ... 0 (Не знаю) ... 5 (Да)"));

  // Captions, hints and keys of the commands, found by their names.
  struct Case {
    const char* name;
    const char* caption;
    const char* hint;
    QKeySequence key;
  };
  const Case cases[] = {
      {"ActionLoadKNB", "&Загрузить базу знаний...", "Загрузить базу знаний из файла", QKeySequence(Qt::Key_F2)},
      {"ActionRun", "&Начать консультацию", "Начать консультацию с экспертной системой", QKeySequence(Qt::Key_F3)},
      {"ActionSaveLog", "&Сохранить протокол...", "Сохранить протокол консультации в файле", QKeySequence(Qt::Key_F4)},
      {"ActionUndo", "&Отменить выделенные ответы", "Отменить выделенные ответы", QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {"ActionHelpUserGuide", "&Руководство пользователя", "Руководство пользователя", QKeySequence(Qt::Key_F1)},
      {"ActionSettings", "&Предпочтения...", "Настройка предпочтений", QKeySequence(Qt::Key_F7)},
      {"ActionLoadCFG", "З&агрузить конфигурацию...", "Загрузить конфигурацию из файла", QKeySequence(Qt::Key_F5)},
      {"ActionSaveCFG", "С&охранить конфигурацию...", "Сохранить конфигурацию в файле", QKeySequence(Qt::Key_F6)},
      {"ActionPToK", "", "Переключить способ ввода ответа", QKeySequence(Qt::Key_F8)},
  };
  // Captions are compared with their "&" marks, so a changed underlined letter fails here too.
  // ActionPToK has an empty caption; its status tip is what describes it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* action = window_->findChild<QAction*>(QLatin1String(c.name));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(action->statusTip(), QString::fromUtf8(c.hint));
    EXPECT_EQ(action->shortcut(), c.key);
  }
  for (const char* name : {"ActionLoadKNB", "ActionRun", "ActionSaveLog", "ActionUndo", "ActionHelpUserGuide",
                           "ActionSettings", "ActionLoadCFG", "ActionSaveCFG", "ActionPToK"}) {
    EXPECT_FALSE(window_->findChild<QAction*>(QLatin1String(name))->icon().isNull()) << name;
  }
  EXPECT_FALSE(window_->Control<QPushButton>("BitBtnDeactive")->icon().isNull());
  EXPECT_FALSE(window_->Control<QPushButton>("BitBtnActive")->icon().isNull());
  for (const char* name : {"ListBoxActive", "ListBoxNonactive", "ListBoxUsed", "ListBoxResult", "EditAsk",
                           "BitBtnEnter", "MemoLog", "MemoDescription", "ToolBarButtons", "ToolButtonRun",
                           "SpeedButtonPToK", "Splitter1", "Splitter2", "Splitter3", "Splitter4"}) {
    EXPECT_NE(window_->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  }
}

// Follows one consultation from load to end. Three questions need three answers, given by Enter,
// by the button and by Enter again, and the controls are checked after each stage.
TEST_F(MainFormTest, WholeConsultationByTypingIntoTheAnswerField) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  EXPECT_TRUE(dialogs_.messages.empty());
  // The label shows the bare file name with the counts, while the full path is left to the tooltip
  // checked next.
  EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(),
            QStringLiteral("Файл  \"base.okb\"  (свидетельств: 3, исходов: 2)"));
  EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->toolTip(), dir_.filePath(QStringLiteral("base.okb")));
  EXPECT_EQ(window_->Control<QPlainTextEdit>("MemoDescription")->toPlainText(),
            QStringLiteral("Тестовая база знаний\nВторая строка описания"));
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxResult")),
            (QStringList{QStringLiteral("  (0.50000)  Исход А"), QStringLiteral("  (0.30000)  Исход Б")}));
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxActive")).size(), 3);
  // The first number follows the rows of ListBoxActive: 3 after this load, 1 once two of three
  // evidences are switched off. LabelNonactiveNum counts the switched-off ones in the same way.
  EXPECT_EQ(window_->Control<QLabel>("LabelActiveNum")->text(), QStringLiteral("(3+0)"));
  EXPECT_EQ(window_->Control<QLabel>("LabelNonactiveNum")->text(), QStringLiteral("(0)"));
  EXPECT_TRUE(window_->Control<QMenu>("MenuConsultation")->isEnabled());
  EXPECT_TRUE(window_->Actions().ActionRun->isEnabled());
  EXPECT_FALSE(window_->Control<QLineEdit>("EditAsk")->isEnabled());

  Run();
  EXPECT_EQ(window_->Actions().ActionRun->text(), QStringLiteral("С&брос результатов"));
  EXPECT_EQ(window_->Actions().ActionRun->statusTip(), QStringLiteral("Возврат к исходным вероятностям результатов"));
  ASSERT_TRUE(Memo().startsWith(QStringLiteral("(1) Свидетельство:\n")));
  EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  EXPECT_TRUE(window_->Control<QPushButton>("BitBtnEnter")->isEnabled());
  EXPECT_EQ(window_->Control<QLineEdit>("EditAsk")->text(), QStringLiteral("0"));
  // The proposed "0" is selected, so the first typed character replaces it instead of being added
  // to it.
  EXPECT_EQ(window_->Control<QLineEdit>("EditAsk")->selectedText(), QStringLiteral("0"));
  EXPECT_FALSE(window_->Actions().ActionUndo->isEnabled());
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxActive")).size(), 2);  // the asked one left the list

  // Drops the heading line "(1) Свидетельство:" and keeps the question itself. Taking the text
  // from the window spares the test any assumption about which of the three questions is asked
  // first.
  const QString first = Memo().section(QLatin1Char('\n'), 1);
  Answer(QStringLiteral("5"));
  ASSERT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")), QStringList{QStringLiteral("   1) КУ (5) ") + first});
  // A new answer arrives selected, which is why ActionUndo is enabled straight away and would
  // withdraw this answer without a click in the list.
  EXPECT_EQ(window_->Control<QListView>("ListBoxUsed")->selectionModel()->selectedRows().size(), 1);
  ASSERT_TRUE(Memo().startsWith(QStringLiteral("(2) Свидетельство:\n")));
  EXPECT_TRUE(window_->Actions().ActionUndo->isEnabled());

  // Pressing the button has the same effect as Enter.
  window_->Control<QLineEdit>("EditAsk")->setText(QStringLiteral("-2.5"));
  window_->Control<QPushButton>("BitBtnEnter")->click();
  Pump();
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")).size(), 2);
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed"))[1].startsWith(QStringLiteral("   2) КУ (-2.5) ")));

  // An answer of 0, "Не знаю", still counts as given: the closing text reports 3 evidences, this
  // one included.
  Answer(QStringLiteral("0"));
  EXPECT_EQ(Memo(), QStringLiteral("Все данные обработаны.\nСвидетельств учтено: 3.\nКонец консультации."));
  EXPECT_FALSE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  EXPECT_FALSE(window_->Control<QPushButton>("BitBtnEnter")->isEnabled());
  // At the end the field is emptied, not given the usual "0", since nothing is being asked. Undo
  // stays enabled, so answers can still be withdrawn after the consultation has ended.
  EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->text().isEmpty());
  EXPECT_TRUE(window_->Actions().ActionUndo->isEnabled());
  EXPECT_EQ(window_->Actions().ActionRun->text(), QStringLiteral("С&брос результатов"));
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxActive")).isEmpty());
  EXPECT_EQ(dialogs_.unscripted, 0);
}

// Covers both input methods: a certainty from -5 to 5 and a probability from 0 to 1. A refusal
// must produce one message and leave the question, the typed text and the list of answers as they
// were.
TEST_F(MainFormTest, InvalidAnswersAreRefusedAndTheEvidenceStaysAsked) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  Run();
  struct Case {
    bool probability;
    const char* text;
  };
  // The values lie just outside each range or are empty. The cases are grouped by method, so the
  // loop switches once: the first three run in the starting method and the fourth, "1.5", triggers
  // the change.
  const Case cases[] = {{false, "6"}, {false, ""}, {false, "-5.5"}, {true, "1.5"}, {true, "-0.1"}, {true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The current method is read from the hint because ActionPToK only flips it. Triggering it
    // without this check would put every second case in the wrong method.
    const bool isProbability =
        window_->Control<QLabel>("LabelAnswerHint2")->text() == QStringLiteral("(число от 0 до 1)");
    if (isProbability != c.probability) window_->Actions().ActionPToK->trigger();
    // Cleared right before the answer, so the count of one below belongs to this answer and not to
    // an earlier case.
    dialogs_.messages.clear();
    Answer(QString::fromUtf8(c.text));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Введено неверное значение"));
    EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(window_->Control<QLineEdit>("EditAsk")->text(), QString::fromUtf8(c.text));
    EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
    EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed")).isEmpty());
    EXPECT_TRUE(Memo().startsWith(QStringLiteral("(1) Свидетельство:")));
  }
  // A text that does not start with a number is refused; a decimal comma reads as a point.
  dialogs_.messages.clear();
  // The probability method is still in force from the last case. That is why "0,9" further down is
  // listed as "P (0.90000)" and not as a "КУ" value.
  Answer(QStringLiteral("abc"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Введено неверное значение"));
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed")).isEmpty());
  Answer(QStringLiteral("0,9"));
  ASSERT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")).size(), 1);
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed"))[0].startsWith(QStringLiteral("   1) P (0.90000) ")));
}

// The typed text has to survive a change of method, and its meaning is decided by the method in
// force when Enter is pressed.
TEST_F(MainFormTest, SwitchingTheMethodKeepsTheTypedTextAndChangesTheLabels) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  Run();
  window_->Control<QLineEdit>("EditAsk")->setText(QStringLiteral("0.75"));
  // Three switches, an odd number, end in the probability method: certainty to probability, back,
  // and to probability again. The text is thus kept across switches in both directions.
  window_->Actions().ActionPToK->trigger();
  window_->Actions().ActionPToK->trigger();
  window_->Actions().ActionPToK->trigger();
  EXPECT_EQ(window_->Control<QLabel>("LabelAnswerHint1")->text(),
            QStringLiteral("Вводите вероятность истинности свидетельства"));
  EXPECT_EQ(window_->Control<QLabel>("LabelAnswerHint2")->text(), QStringLiteral("(число от 0 до 1)"));
  EXPECT_EQ(window_->Control<QLineEdit>("EditAsk")->text(), QStringLiteral("0.75"));
  // The key is sent directly, because Answer() would set the text again and hide a loss of the
  // typed value.
  QTest::keyClick(window_->Control<QLineEdit>("EditAsk"), Qt::Key_Return);
  Pump();
  ASSERT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")).size(), 1);
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed"))[0].startsWith(QStringLiteral("   1) P (0.75000) ")));
  // The next proposal follows the method in force.
  EXPECT_EQ(window_->Control<QLineEdit>("EditAsk")->text(), QStringLiteral("0"));
}

// Withdraws the older of two answers and then the remaining one. What stays must keep its question
// and value, and the numbering must close up.
TEST_F(MainFormTest, WithdrawingAnswersReplaysTheRestAndAsksAgain) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  Run();
  Answer(QStringLiteral("5"));
  Answer(QStringLiteral("-5"));
  ASSERT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")).size(), 2);
  // Cuts off the prefix "   2) КУ (-5) ", 14 characters, and leaves the question's text. It is
  // joined to a new prefix below to show that the same answer has moved from number 2 to number 1.
  const QString kept = Rows(window_->Control<QListView>("ListBoxUsed"))[1].mid(QStringLiteral("   2) КУ (-5) ").size());

  // Row 0 is selected explicitly, since a fresh answer arrives selected and the undo would
  // otherwise withdraw the newest one.
  Select(window_->Control<QListView>("ListBoxUsed"), {0});
  window_->Actions().ActionUndo->trigger();
  Pump();
  ASSERT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")), QStringList{QStringLiteral("   1) КУ (-5) ") + kept});
  // With one answer left the waiting question is number 2 again; after two answers it had been
  // number 3.
  EXPECT_TRUE(Memo().startsWith(QStringLiteral("(2) Свидетельство:")));
  EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());

  // Withdrawing the only answer while the next evidence waits.
  Select(window_->Control<QListView>("ListBoxUsed"), {0});
  window_->Actions().ActionUndo->trigger();
  Pump();
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed")).isEmpty());
  EXPECT_TRUE(Memo().startsWith(QStringLiteral("(1) Свидетельство:")));
  EXPECT_FALSE(window_->Actions().ActionUndo->isEnabled());
}

// Moves evidences between the active and the switched-off list by selection, first without a
// consultation and then while a question is waiting.
TEST_F(MainFormTest, SwitchingEvidencesOffAndOnBySelectedRows) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  // The order shown by the window serves as the reference for the whole test, so no particular
  // sorting is assumed.
  const QStringList active = Rows(window_->Control<QListView>("ListBoxActive"));
  ASSERT_EQ(active.size(), 3);

  window_->Control<QPushButton>("BitBtnDeactive")->click();  // nothing selected: nothing happens
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxActive")), active);

  // Rows 0 and 2 are not adjacent. Code that removed row 0 and then used the old number 2 would
  // miss its row, and the lists below would show it.
  Select(window_->Control<QListView>("ListBoxActive"), {0, 2});
  window_->Control<QPushButton>("BitBtnDeactive")->click();
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxActive")), QStringList{active[1]});
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxNonactive")), (QStringList{active[0], active[2]}));
  EXPECT_EQ(window_->Control<QLabel>("LabelActiveNum")->text(), QStringLiteral("(1+0)"));
  EXPECT_EQ(window_->Control<QLabel>("LabelNonactiveNum")->text(), QStringLiteral("(2)"));
  // A selection left on the remaining row would make the next press of the button switch off an
  // evidence the user did not choose.
  EXPECT_TRUE(window_->Control<QListView>("ListBoxActive")->selectionModel()->selectedRows().isEmpty());

  window_->Control<QPushButton>("BitBtnNonactiveSelAll")->click();
  EXPECT_EQ(window_->Control<QListView>("ListBoxNonactive")->selectionModel()->selectedRows().size(), 2);
  window_->Control<QPushButton>("BitBtnActive")->click();
  // Evidences switched back on return to their former places: with the middle one left in the
  // list, the first and third go around it rather than to the end.
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxActive")), active);
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxNonactive")).isEmpty());

  // Switching everything off while an evidence waits: it can still be
  // answered, and the consultation then ends.
  Run();
  // The list holds two rows here, because Run() has already taken the asked evidence out of it.
  // That one is not switched off, so one answer is still accepted and the closing text counts 1.
  window_->Control<QPushButton>("BitBtnActiveSelAll")->click();
  window_->Control<QPushButton>("BitBtnDeactive")->click();
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxActive")).isEmpty());
  EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  Answer(QStringLiteral("1"));
  EXPECT_EQ(Memo(), QStringLiteral("Все данные обработаны.\nСвидетельств учтено: 1.\nКонец консультации."));
}

// Resets a consultation at two moments, which differ in the text left behind: "Консультация
// прекращена." while a question waits, an empty query area after the regular end.
TEST_F(MainFormTest, ResetWhileWaitingAndAfterTheEnd) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  const QStringList priors = Rows(window_->Control<QListView>("ListBoxResult"));
  Run();
  Answer(QStringLiteral("5"));
  // The answer must have changed the results first; otherwise finding the priors again after the
  // reset would prove nothing.
  ASSERT_NE(Rows(window_->Control<QListView>("ListBoxResult")), priors);

  Run();  // reset while waiting
  EXPECT_EQ(Memo(), QStringLiteral("Консультация прекращена."));
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxResult")), priors);
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed")).isEmpty());
  // The answered evidence and the one that was waiting both return to the list, which makes three
  // again.
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxActive")).size(), 3);
  EXPECT_FALSE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  EXPECT_FALSE(window_->Control<QPushButton>("BitBtnEnter")->isEnabled());
  EXPECT_FALSE(window_->Actions().ActionUndo->isEnabled());
  EXPECT_EQ(window_->Actions().ActionRun->text(), QStringLiteral("&Начать консультацию"));
  EXPECT_EQ(window_->Actions().ActionRun->statusTip(), QStringLiteral("Начать консультацию с экспертной системой"));

  Run();
  for (int i = 0; i < 3; ++i) Answer(QStringLiteral("0"));
  ASSERT_TRUE(Memo().startsWith(QStringLiteral("Все данные обработаны.")));
  Run();  // reset after the end
  EXPECT_TRUE(Memo().isEmpty());
  EXPECT_EQ(window_->Actions().ActionRun->text(), QStringLiteral("&Начать консультацию"));
  EXPECT_TRUE(Rows(window_->Control<QListView>("ListBoxUsed")).isEmpty());
}

// Each failing file is loaded in the middle of a consultation of a good base. The load must report
// one critical message and change nothing: results, answers, label, question and current file name
// stay.
TEST_F(MainFormTest, FailedLoadsReportAndLeaveThePreviousBase) {
  const QString good = WriteBase(QStringLiteral("good.okb"), kThreeQuestions);
  Load(good);
  Run();
  Answer(QStringLiteral("5"));
  // This state is taken after an answer, so a load that quietly reset the consultation would
  // differ from it.
  const QStringList results = Rows(window_->Control<QListView>("ListBoxResult"));
  const QStringList used = Rows(window_->Control<QListView>("ListBoxUsed"));
  const QString label = window_->Control<QLabel>("LabelKNBNums")->text();
  const QString memo = Memo();

  // The bytes begin with a heading but continue with eight letters in place of a proper body. The
  // expected message therefore says damaged or of a wrong format, while the empty file gets the
  // shorter wording.
  std::string damaged = "\x05" + Cp1251("\nБаза знаний для программы \"Ostrel\" версии 2.0\n") + "abcdefgh";
  struct Case {
    const char* name;
    std::string bytes;
    bool create;
    const char* message;
  };
  // Positions count from 1 and in characters, not bytes. In "Исход,1.5" the name takes 5 columns
  // and the comma the 6th, so the bad value starts at 7; in "Исход,0.5,2" the reference starts at
  // 11. Question numbers count from 0, so with one question only 0 exists. "unix.okb" bypasses
  // BaseBytes and has bare line feeds.
  const Case cases[] = {
      {"missing.okb", "", false, "Ошибка при открытии файла базы знаний"},
      {"syntax.okb", BaseBytes({"Описание", "", "Вопрос", "", "Исход,1.5,0,0.5,0.4"}), true,
       "Синтаксическая ошибка в файле базы знаний\n(5 строка, 7 столбец)\nПричина: априорная вероятность должна "
       "быть числом от 0 до 1 (дробная часть через точку), а стоит «1.5»"},
      {"reference.okb", BaseBytes({"Описание", "", "Вопрос", "", "Исход,0.5,2,0.5,0.4"}), true,
       "Ошибка при открытии файла базы знаний:\nв правиле вывода ссылка на несуществующее свидетельство\n"
       "(5 строка, 11 столбец)\nПричина: свидетельства с номером «2» нет: номера от 0 до 0"},
      {"unix.okb", "Описание\n\nВопрос\n\nИсход,0.5,0,0.5,0.4\n", true, "Ошибка при открытии файла базы знаний"},
      {"empty.okb", "", true, "Ошибка при открытии файла базы знаний:\nфайл имеет неправильный формат"},
      {"damaged.okb", damaged, true,
       "Ошибка при открытии файла базы знаний:\nфайл повреждён или имеет неправильный формат"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing file gets a path but is not written, so the load fails at opening rather than at
    // reading.
    const QString path = c.create ? Write(QLatin1String(c.name), c.bytes) : dir_.filePath(QLatin1String(c.name));
    dialogs_.messages.clear();
    Load(path);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Ошибка!"));
    EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxResult")), results);
    EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")), used);
    EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(), label);
    EXPECT_EQ(Memo(), memo);
    EXPECT_EQ(window_->CurrentFileName(), good);
    EXPECT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  }
  // The consultation of the previous base goes on.
  Answer(QStringLiteral("5"));
  // The second answer joins the first, which shows that the old consultation still works and does
  // not merely look unchanged.
  EXPECT_EQ(Rows(window_->Control<QListView>("ListBoxUsed")).size(), 2);

  // Cancelling the open dialog changes nothing.
  window_->Actions().ActionLoadKNB->trigger();
  EXPECT_EQ(window_->CurrentFileName(), good);
}

// A successful load, unlike a failed one, drops the running consultation. The query area ends up
// empty, without the "Консультация прекращена." text that a reset at the same moment leaves.
TEST_F(MainFormTest, LoadingANewBaseEndsTheConsultationOfThePrevious) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  Run();
  ASSERT_TRUE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  Load(WriteBase(QStringLiteral("other.okb"), kOtherBase));
  EXPECT_FALSE(window_->Control<QLineEdit>("EditAsk")->isEnabled());
  EXPECT_FALSE(window_->Control<QPushButton>("BitBtnEnter")->isEnabled());
  EXPECT_TRUE(Memo().isEmpty());
  EXPECT_EQ(window_->Actions().ActionRun->text(), QStringLiteral("&Начать консультацию"));
  EXPECT_FALSE(window_->Actions().ActionUndo->isEnabled());
  EXPECT_EQ(window_->Control<QLabel>("LabelKNBNums")->text(),
            QStringLiteral("Файл  \"other.okb\"  (свидетельств: 1, исходов: 1)"));
}

// The selection belongs to the row number and not to the outcome in it: row 1 stays selected when
// the sort mode or the probabilities change.
TEST_F(MainFormTest, ResultSelectionKeepsItsRowAndSortingFollowsTheRadioButtons) {
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  Select(window_->Control<QListView>("ListBoxResult"), {1});
  window_->Control<QRadioButton>("RadioButtonResultsSortP")->click();
  EXPECT_TRUE(window_->Control<QRadioButton>("RadioButtonResultsSortP")->isChecked());
  EXPECT_EQ(window_->Control<QListView>("ListBoxResult")->selectionModel()->selectedRows().first().row(), 1);
  Run();
  Answer(QStringLiteral("-5"));
  EXPECT_EQ(window_->Control<QListView>("ListBoxResult")->selectionModel()->selectedRows().first().row(), 1);
  const QStringList rows = Rows(window_->Control<QListView>("ListBoxResult"));
  ASSERT_EQ(rows.size(), 2);
  // In a row such as "  (0.50000)  Исход А" the number fills the 7 characters from position 3, so
  // mid(3, 7) gives "0.50000". Equal values are allowed, as the sort needs only a descending
  // order.
  EXPECT_GE(rows[0].mid(3, 7).toDouble(), rows[1].mid(3, 7).toDouble());
}

// The answer is queued before close(), because the question is asked while that call runs. A
// cancelled question makes close() return false and the window stays visible; each further attempt
// needs its own answer.
TEST_F(MainFormTest, CloseAsksForConfirmation) {
  dialogs_.messageAnswers.push_back(QMessageBox::Cancel);
  EXPECT_FALSE(window_->close());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, QStringLiteral("Выйти из программы ?"));
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Подтвердите"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(window_->isVisible());
  dialogs_.messageAnswers.push_back(QMessageBox::Ok);
  EXPECT_TRUE(window_->close());
  EXPECT_FALSE(window_->isVisible());
}

// The row is the 1022 letters plus the "+ " mark, 1024 characters in all, and has to come through
// uncut. What does not fit the view is reached by scrolling.
TEST_F(MainFormTest, LongRowsKeepTheirWholeTextAndScrollSideways) {
  const std::string longText(1022, 'x');
  Load(WriteBase(QStringLiteral("long.okb"), {"Описание", "", longText, "", "Исход,0.5,0,0.9,0.1"}));
  ASSERT_EQ(Rows(window_->Control<QListView>("ListBoxActive")),
            QStringList{QStringLiteral("+ ") + QString::fromStdString(longText)});
  Pump();
  EXPECT_GT(window_->Control<QListView>("ListBoxActive")->horizontalScrollBar()->maximum(), 0);
  const QRect rect = window_->Control<QListView>("ListBoxActive")
                         ->visualRect(window_->Control<QListView>("ListBoxActive")->model()->index(0, 0));
  // The row must be wider than the letters alone, since it also carries the mark. A rectangle
  // limited to the view's width would leave the end of the text unreachable.
  EXPECT_GT(rect.width(), QFontMetrics(window_->Control<QListView>("ListBoxActive")->font())
                              .horizontalAdvance(QString::fromStdString(longText)));
}

// The count grows from "(3+0)" with a small base to "(100000+0)", twice as many characters, and
// its column has to widen to show it.
TEST_F(MainFormTest, SixDigitCountsShowWhole) {
  // 100,000 open evidences: a count of six digits beside "Активные".
  std::vector<std::string> lines = {"Описание", ""};
  const int n = 100000;
  for (int i = 0; i < n; ++i) lines.push_back("Вопрос " + std::to_string(i));
  lines.push_back("");
  // Outcome i refers to question i, so every question is used and every reference is valid.
  for (int i = 0; i < n; ++i) lines.push_back("Исход " + std::to_string(i) + ",0.5," + std::to_string(i) + ",0.9,0.1");
  // Measured before the load; without a real growth below, the check that the width stays would
  // pass for a column that never changed.
  const int columnBefore = window_->Control<QSplitter>("Splitter3")->widget(1)->width();
  Load(WriteBase(QStringLiteral("large.okb"), lines));
  Pump();
  ASSERT_EQ(window_->Control<QLabel>("LabelActiveNum")->text(), QStringLiteral("(100000+0)"));
  for (QLabel* count : {window_->Control<QLabel>("LabelActiveNum"), window_->Control<QLabel>("LabelNonactiveNum")}) {
    EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text())) << count->text().toStdString();
  }
  // The splitter gives the column the width it asks for, and it stays when
  // a small base follows.
  const int column = window_->Control<QSplitter>("Splitter3")->widget(1)->width();
  EXPECT_GT(column, columnBefore);
  // The splitter's own record must agree with the widget's real width. value(1) yields 0 for a
  // missing entry, so a wrong layout fails the comparison instead of stopping the run.
  EXPECT_EQ(window_->Control<QSplitter>("Splitter3")->sizes().value(1), column);
  Load(WriteBase(QStringLiteral("base.okb"), kThreeQuestions));
  EXPECT_EQ(window_->Control<QSplitter>("Splitter3")->widget(1)->width(), column);
}

}  // namespace

namespace {

// Every control of the window is reached by its system name, and by that
// name alone: the one way tests and tools find it.
TEST_F(MainFormTest, EveryControlAnswersToItsNameOnce) {
  struct Case {
    const char* name;
    const QMetaObject* type;
  } cases[] = {
      {"Panel5", &QWidget::staticMetaObject},
      {"ToolBarButtons", &QToolBar::staticMetaObject},
      {"LabelKNBNums", &QLabel::staticMetaObject},
      {"MemoDescription", &QPlainTextEdit::staticMetaObject},
      {"Splitter1", &QSplitter::staticMetaObject},
      {"Splitter2", &QSplitter::staticMetaObject},
      {"Splitter3", &QSplitter::staticMetaObject},
      {"Splitter4", &QSplitter::staticMetaObject},
      {"ListBoxResult", &QListView::staticMetaObject},
      {"ListBoxUsed", &QListView::staticMetaObject},
      {"MemoLog", &QPlainTextEdit::staticMetaObject},
      {"GroupBoxResultsSort", &QGroupBox::staticMetaObject},
      {"RadioButtonResultsSortAlph", &QRadioButton::staticMetaObject},
      {"RadioButtonResultsSortP", &QRadioButton::staticMetaObject},
      {"SpeedButtonPToK", &QToolButton::staticMetaObject},
      {"LabelAnswerHint1", &QLabel::staticMetaObject},
      {"LabelAnswerHint2", &QLabel::staticMetaObject},
      {"EditAsk", &QLineEdit::staticMetaObject},
      {"BitBtnEnter", &QPushButton::staticMetaObject},
      {"PanelQuestions", &QWidget::staticMetaObject},
      {"ListBoxActive", &QListView::staticMetaObject},
      {"ListBoxNonactive", &QListView::staticMetaObject},
      {"Panel6", &QWidget::staticMetaObject},
      {"LabelActiveNum", &QLabel::staticMetaObject},
      {"LabelNonactiveNum", &QLabel::staticMetaObject},
      {"BitBtnActiveSelAll", &QPushButton::staticMetaObject},
      {"BitBtnNonactiveSelAll", &QPushButton::staticMetaObject},
      {"BitBtnDeactive", &QPushButton::staticMetaObject},
      {"BitBtnActive", &QPushButton::staticMetaObject},
      {"RadioGroupActiveSort", &QGroupBox::staticMetaObject},
      {"RadioGroupNonactiveSort", &QGroupBox::staticMetaObject},
      {"activeSortButtons", &QButtonGroup::staticMetaObject},
      {"nonactiveSortButtons", &QButtonGroup::staticMetaObject},
      {"MenuFile", &QMenu::staticMetaObject},
      {"MenuConsultation", &QMenu::staticMetaObject},
      {"MenuSettings", &QMenu::staticMetaObject},
      {"MenuHelp", &QMenu::staticMetaObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The search covers all descendants as plain objects, because the two button groups in the
    // table are not widgets. Exactly one hit is required: with a duplicate name, a lookup could
    // return the wrong control.
    const QList<QObject*> found = window_->findChildren<QObject*>(QLatin1String(c.name));
    ASSERT_EQ(found.size(), 1);
    // inherits() also accepts classes derived from the listed one, so a control may be replaced by
    // a subclass but not by another kind.
    EXPECT_TRUE(found.first()->metaObject()->inherits(c.type));
    EXPECT_EQ(window_->Control<QObject>(c.name), found.first());
  }
  // A right name with the wrong type gives null. Tests use the result of Control without a check,
  // so a control that changes its type has to be changed in them as well.
  EXPECT_EQ(window_->Control<QLineEdit>("MemoLog"), nullptr);  // of another type
}

// Within a menu each command's underlined letter is its own: a letter of
// two commands only moves between them and runs neither.
TEST_F(MainFormTest, EveryMenuLetterOpensOneCommand) {
  for (QMenu* menu : {window_->Control<QMenu>("MenuFile"), window_->Control<QMenu>("MenuConsultation"),
                      window_->Control<QMenu>("MenuSettings"), window_->Control<QMenu>("MenuHelp")}) {
    SCOPED_TRACE(menu->title().toStdString());
    QStringList letters;
    for (const QAction* action : menu->actions()) {
      if (action->isSeparator() || !action->isVisible()) continue;
      const QString text = action->text();
      // The letter after "&" is the command's key: "&Загрузить базу знаний..." gives "з" and
      // "З&агрузить конфигурацию..." gives "а". Lower case makes both forms of a letter count as
      // the same, and texts without a mark are passed over.
      const qsizetype at = text.indexOf(QLatin1Char('&'));
      if (at < 0 || at + 1 >= text.size()) continue;
      const QString letter = text.mid(at + 1, 1).toLower();
      EXPECT_FALSE(letters.contains(letter)) << text.toStdString();
      letters << letter;
    }
  }
}

TEST_F(MainFormTest, HelpAndAboutCommandsShowTheirWindows) {
  // The path is set through a free function and not through the window, so it would outlast this
  // test's fixture; it is cleared again after the help window is closed.
  okb::SetHelpFilePathForTests(QStringLiteral(OKB_BINARY_DIR "/bin/Ostrel.hlp"));
  window_->Actions().ActionHelpUserGuide->trigger();
  EXPECT_TRUE(dialogs_.messages.empty());
  // The guide opens as a window of its own and is fetched separately, as it does not pass through
  // the scripted dialogs. That is why exactly one dialog is counted after the About command.
  auto* help = qobject_cast<QTextBrowser*>(okb::HelpWindowForTests());
  ASSERT_NE(help, nullptr);
  const QString html = help->document()->toHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("context-2")));
  EXPECT_TRUE(html.contains(QStringLiteral("context-3")));
  // Looks for a phrase in the plain text, so the help file must have been found and its Cyrillic
  // text decoded, not just an empty window opened.
  EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("не шифрование")));
  help->close();
  okb::SetHelpFilePathForTests(QString());

  window_->Actions().ActionHelpAbout->trigger();
  ASSERT_EQ(dialogs_.dialogs.size(), 1u);
  EXPECT_FALSE(dialogs_.dialogs[0].isEmpty());
}

}  // namespace

namespace {

// The association prompt comes at the first idle moment of a run, once, and
// its check box goes back into the preferences in force.
TEST(MainFormAssociationTest, MissingAssociationIsOfferedOnceAtFirstIdle) {
  // This test does not use the fixture, because the fixture marks the association as made and the
  // prompt would then have no reason to come.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The check runs once per process, and windows of earlier tests may have used it up. Rearming
  // makes the result independent of the order of the tests.
  okb::RearmAssociationCheckAtFirstIdleForTests();
  TScriptedUserDialogs dialogs;
  // Unticks the box and then declines the prompt. The preference must change all the same, so the
  // box counts whichever way the dialog is closed.
  dialogs.dialogAnswers.push_back([](QDialog* dialog) {
    auto* box = dialog->findChild<QCheckBox*>(QStringLiteral("CheckBoxCheckAssociation"));
    if (box) box->setChecked(false);
    return int(QDialog::Rejected);
  });
  TMainForm window(dialogs, dir.filePath(QStringLiteral("config")));
  window.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(dialogs.dialogs.size(), 1u);
  EXPECT_EQ(dialogs.dialogs[0], QStringLiteral("FormAssociation"));
  EXPECT_FALSE(window.Session().Preferences().checkAssociation);

  // The second window has a configuration of its own, without the box's new setting. Only the
  // once-per-run rule can keep the prompt away, so the number of dialogs must stay at 1.
  TMainForm second(dialogs, dir.filePath(QStringLiteral("config2")));
  second.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.dialogs.size(), 1u);
  EXPECT_EQ(dialogs.unscripted, 0);
}

}  // namespace
