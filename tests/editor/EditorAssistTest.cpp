// The help the editor gives while a base is written: the live check against
// the check command, the colouring, the gutter's evidence numbers, the
// evidence lookup, the warnings list, the settings and UTF-8 text.
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QToolTip>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "EditorAssist.h"
#include "EditorFixture.h"
#include "EditorSettings.h"
#include "KnowledgeBaseCheck.h"
#include "KnowledgeBaseEdit.h"
#include "LiveCheck.h"
#include "LocationDock.h"
#include "TextStructure.h"

namespace {

// Ends every line with a newline, the last one too, so the document gets an empty block after it.
// Cases that need no final newline, or a control character, are written out as plain literals
// instead.
QString FromLines(std::initializer_list<const char*> lines) {
  QString text;
  for (const char* line : lines) text += QString::fromUtf8(line) + QLatin1Char('\n');
  return text;
}

const QString kBase = FromLines({"Простуда или грипп", "", "Есть ли кашель?", "Есть ли жар?", "Болит ли горло?", "",
                                 "Простуда,0.3,0,0.8,0.3,2,0.9,0.2", "Грипп,0.2,1,0.9,0.1,0,0.6,0.5",
                                 "Ангина,0.1,2,0.9,0.1,1,0.7,0.3"});

// What must stay as it was whatever the live check and the colouring do.
struct TTextState {
  QString text;
  bool modified = false;
  // Step counts show an edit that was made and reverted, which the text alone would not.
  int undo = 0;
  int redo = 0;
  bool operator==(const TTextState&) const = default;
};

}  // namespace

// Tests set a text with SetText, run the live check to its end with LiveResult, and then look at
// the editor, the lists and the label it has updated. State is taken before and after to show that
// nothing was edited on the way.
class EditorAssistTest : public EditorFixture {
 protected:
  // The cast is unchecked: it holds only while the window really creates a TKnowledgeBaseEdit for
  // this member.
  TKnowledgeBaseEdit* Edit() const { return static_cast<TKnowledgeBaseEdit*>(window_->RichEditKNBText); }
  TTextState State() const {
    QTextDocument* d = window_->RichEditKNBText->document();
    return {d->toPlainText(), d->isModified(), d->availableUndoSteps(), d->availableRedoSteps()};
  }
  // Runs the live check now and returns its result.
  okb::TLiveCheckResult LiveResult() {
    // The spy must exist before the check is asked for. wait() counts only signals that arrive
    // while it runs the event loop, so Finished has to come from there and not from inside
    // CheckSoon.
    QSignalSpy finished(&window_->Assist->LiveCheck(), &okb::TLiveCheck::Finished);
    window_->Assist->LiveCheck().CheckSoon();
    EXPECT_TRUE(finished.wait(10000));
    // After a timeout the test goes on with a default result, the failure being already recorded;
    // otherwise the latest result is taken.
    return finished.isEmpty() ? okb::TLiveCheckResult() : finished.last().at(0).value<okb::TLiveCheckResult>();
  }
  // The text set, then a character typed and taken back, so that there is
  // an undo history and a modified flag to keep.
  void SetText(const QString& text) {
    // setPlainText drops the undo history and leaves the caret at the start, hence the move to the
    // end and the two keys. The text comes out the same, but the history is no longer empty, so a
    // change to it can be noticed.
    window_->RichEditKNBText->setPlainText(text);
    QTextCursor end(window_->RichEditKNBText->document());
    end.movePosition(QTextCursor::End);
    window_->RichEditKNBText->setTextCursor(end);
    QTest::keyClicks(window_->RichEditKNBText, QStringLiteral("x"));
    QTest::keyClick(window_->RichEditKNBText, Qt::Key_Backspace);
  }
};

// The live check reports every fault as "Проверить" does, for a small text
// checked on the window's thread and for a large one copied in slices and
// loaded on the check's thread; neither changes the text or its history.
TEST_F(EditorAssistTest, LiveCheckAgreesWithTheCheckCommand) {
  const QString tooLong = QStringLiteral("B\n\n") + QString(1023, u'e') + QStringLiteral("\n\nH,0.5,0,0.9,0.2\n");
  const QString cases[] = {
      kBase,
      FromLines({"Sample", "", "Q1", "Q2", "", "H1,0.3,0,0.9,0.2", "H2,0.5,2,0.4,0.3"}),
      FromLines({"Sample", "", "Q1", "", "H1,1.5,0,0.9,0.2"}),
      FromLines({"Sample", "", "Q1", "", "H1,0.3,0,0.9,0.2", "", "H2,0.3,0,0.9,0.2"}),
      FromLines({"Sample", "", "Q1", "", "H1,0.3,0,0.9,0.2", ""}),
      FromLines({"Sample", "", "Q1", ""}),
      FromLines({"Sample", "more"}),
      QStringLiteral("\tSample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n"),
      FromLines({"Sample", "", "Q\t1", "", "H1,0.3,0,0.9,0.2"}),
      tooLong,
      FromLines({"Sample", "", "Q1", "", "H1,0.3"}),
      FromLines({"Sample", "", "Q1", "", "H1,0.3,0,0.9,"}),
      FromLines({"Sample", "", "Q1", "", "H1,0.3,0,0.9,0.2,1,0.5,0.5"}),
      QStringLiteral("Sample\n\nQ1\n\nH1,0.3,0,0.9,0.2"),
      // A first byte a protected base could start with, a zero byte, a
      // description over its bound, a carriage return inside a line.
      QStringLiteral("\x01Sample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n"),
      QStringLiteral("\x03Sample\n\nQ1\n\nH1,0.3,0,0.9,0.2\n"),
      QStringLiteral("Sample\n\nQ") + QChar(0) + QStringLiteral("1\n\nH1,0.3,0,0.9,0.2\n"),
      QStringLiteral("Sample\n\nQ1\n\nH1,0.3,0") + QChar(0) + QStringLiteral(",0.9,0.2\n"),
      QString(10300, u'd') + QStringLiteral("\n\nQ1\n\nH1,0.3,0,0.9,0.2\n"),
      QStringLiteral("Sample\n\nQ1\rQ2\n\nH1,0.3,1,0.9,0.2\n"),
  };
  for (const bool large : {false, true}) {
    // With a limit of 0 every case counts as large; with 1 << 20 (1048576) even the longest, a
    // little over 10300 characters, counts as small. Both ways thus run over the same texts.
    window_->Assist->LiveCheck().SetLargeTextForTests(large ? 0 : 1 << 20);
    for (const QString& text : cases) {
      SCOPED_TRACE(testing::Message() << (large ? "large: " : "small: ") << text.left(60).toStdString());
      SetText(text);
      // Taken after SetText, whose typing changes the history itself.
      const TTextState before = State();
      const okb::TLiveCheckResult live = LiveResult();
      EXPECT_EQ(State(), before);

      // Messages pile up over the cases; clearing them makes message 0 the one of this command.
      dialogs_.messages.clear();
      window_->ActionCheckKNB->trigger();
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      // The live result is put into the check command's own structure and worded by CheckReport,
      // so the comparison covers code, place, counts and reason at once, as the user would read
      // them.
      okb::TCheckResult check;
      check.ran = true;
      check.code = live.report.code;
      check.line = live.report.line;
      check.column = live.report.column;
      check.evidences = live.report.evidences;
      check.reason = live.descriptionFault;
      check.fault = live.report.fault;
      check.outcomes = live.report.outcomes;
      const okb::TCheckReport report = okb::CheckReport(check);
      // From here on text is the report's message and hides the case's text of the loop.
      const QString text = QString::fromStdString(report.text);
      EXPECT_EQ(text, dialogs_.messages[0].text);
      // The editor marks a fault only when the report has a place to take the caret to; for other
      // results its message must be empty.
      EXPECT_EQ(Edit()->FaultMessage(), report.caretToFault ? text : QString());
      // The caret is no part of the state, so the command may move it.
      EXPECT_EQ(State(), before);
    }
  }
}

TEST_F(EditorAssistTest, UnwritableCharacterIsReportedWhereTheCheckPutsIt) {
  SetText(FromLines({"Sample", "", "Q1 \u03a9", "", "H1,0.3,0,0.9,0.2"}));
  const okb::TLiveCheckResult live = LiveResult();
  EXPECT_FALSE(live.representable);
  dialogs_.messages.clear();
  window_->ActionCheckKNB->trigger();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // The place is built from the live result, so the command's dialog must name the same one; the
  // numbers themselves are checked after it.
  EXPECT_NE(dialogs_.messages[0].text.indexOf(QStringLiteral("(%1 строка, %2 столбец)").arg(live.bad.line).arg(live.bad.column)),
            -1);
  EXPECT_EQ(live.bad.line, 3);
  EXPECT_EQ(live.bad.column, 4);
  EXPECT_NE(Edit()->FaultMessage().indexOf(QStringLiteral("Windows-1251")), -1);
}

TEST_F(EditorAssistTest, WarningsListLeadsToTheirPlaces) {
  SetText(kBase + QStringLiteral("Грипп,0.1,0,0.5,0.5\n"));
  // Run for its effect on the list and the label; the result itself is not needed.
  LiveResult();
  const TLocationDock* dock = window_->Assist->DockWarnings;
  ASSERT_EQ(dock->Count(), 2);
  EXPECT_EQ(dock->Row(0).line, 10);
  EXPECT_EQ(dock->Row(0).column, 1);  // the repeated name
  EXPECT_EQ(dock->Row(1).column, 13);  // the inert rule's P(E|H)
  EXPECT_EQ(window_->Assist->LabelCheck->text(), QStringLiteral("Ошибок нет, замечаний: 2"));
  QListView* list = window_->Assist->DockWarnings->List();
  emit list->activated(list->model()->index(1, 0));
  EXPECT_EQ(window_->RichEditKNBText->textCursor().blockNumber(), 9);
  EXPECT_EQ(window_->RichEditKNBText->textCursor().positionInBlock(), 12);
}

TEST_F(EditorAssistTest, SectionsAndEvidenceNumbersFollowTheText) {
  SetText(kBase);
  // The reference is kept through the edits below and read straight after each, with no event loop
  // between, so the structure has to follow the document within the edit itself.
  const okb::TTextStructure& structure = Edit()->Structure();
  QTextDocument* document = window_->RichEditKNBText->document();
  // Takes a line number from 1, while blocks count from 0.
  auto role = [&](int line) { return structure.Role(document->findBlockByNumber(line - 1)); };
  using okb::TLineRole;
  EXPECT_EQ(role(1), TLineRole::Description);
  EXPECT_EQ(role(2), TLineRole::Separator);
  EXPECT_EQ(role(4), TLineRole::Evidence);
  EXPECT_EQ(role(6), TLineRole::Separator);
  EXPECT_EQ(role(7), TLineRole::Outcome);
  EXPECT_EQ(structure.EvidenceNumber(document->findBlockByNumber(4)), 2);
  EXPECT_EQ(structure.EvidenceCount(), 3);
  // A new evidence before the others renumbers them and moves the outcomes.
  QTextCursor at(document->findBlockByNumber(2));
  at.insertText(QStringLiteral("Есть ли насморк?\n"));
  EXPECT_EQ(structure.EvidenceCount(), 4);
  EXPECT_EQ(structure.EvidenceNumber(document->findBlockByNumber(4)), 2);
  EXPECT_EQ(structure.EvidenceBlock(0).text(), QStringLiteral("Есть ли насморк?"));
  EXPECT_EQ(role(7), TLineRole::Separator);
  EXPECT_EQ(role(8), TLineRole::Outcome);

  // Evidences not yet ended by an empty line run to the last line.
  window_->RichEditKNBText->setPlainText(QStringLiteral("Описание\n\nКашель?\nЖар?\n"));
  EXPECT_EQ(structure.EvidenceCount(), 2);
  // With two evidences the numbers are 0 and 1; a number past the last gives an invalid block.
  EXPECT_FALSE(structure.EvidenceBlock(2).isValid());
}

TEST_F(EditorAssistTest, FieldsOfAnOutcomeLine) {
  using okb::TFieldKind;
  // The tab at position 18 starts a second outcome on the same line, so the kinds begin again with
  // a name at 19.
  const std::vector<okb::TFieldSpan> fields = okb::OutcomeFields(QStringLiteral("Имя,0.3,12,0.9,0.1\tB,0.5,1,0.2,0.4"));
  const std::vector<std::pair<int, TFieldKind>> expected = {
      {0, TFieldKind::Name},  {4, TFieldKind::Prior},  {8, TFieldKind::EvidenceNumber},
      {11, TFieldKind::IfTrue}, {15, TFieldKind::IfFalse}, {19, TFieldKind::Name},
      {21, TFieldKind::Prior},  {25, TFieldKind::EvidenceNumber}, {27, TFieldKind::IfTrue},
      {31, TFieldKind::IfFalse}};
  // Has to stop the test on a mismatch, as the loop indexes expected by the size of fields.
  ASSERT_EQ(fields.size(), expected.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].start, expected[i].first) << i;
    EXPECT_EQ(fields[i].kind, expected[i].second) << i;
  }
  // The second argument is the number of evidences: 12 is valid among 13 (0 to 12) but not among
  // 12. Spaces around the number are ignored.
  EXPECT_EQ(okb::EvidenceNumberOf(QStringLiteral(" 12 "), 13), 12);
  EXPECT_EQ(okb::EvidenceNumberOf(QStringLiteral("12"), 12), -1);
  EXPECT_EQ(okb::EvidenceNumberOf(QStringLiteral("-1"), 12), -1);
  EXPECT_EQ(okb::EvidenceNumberOf(QStringLiteral("abc"), 12), 0);  // the loader reads 0
}

// Drawing colours the lines it shows, field by field, and leaves the text,
// its history and its flag alone; switched off, the colours go.
TEST_F(EditorAssistTest, ColouringIsDrawnWithoutTouchingTheText) {
  // Only shown lines are coloured, so the window must be large enough to show the outcome lines
  // and be exposed before the repaint.
  window_->resize(800, 700);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  SetText(kBase);
  const TTextState before = State();
  Edit()->viewport()->repaint();
  const QTextBlock outcome = window_->RichEditKNBText->document()->findBlockByNumber(6);
  const QList<QTextLayout::FormatRange> ranges = outcome.layout()->formats();
  // One range per field: name, prior, then number and two probabilities for each of two rules, 2 +
  // 2 * 3 = 8.
  ASSERT_EQ(ranges.size(), 8);
  EXPECT_EQ(ranges[1].start, 9);  // the prior, after "Простуда,"
  EXPECT_NE(ranges[1].format.foreground(), ranges[2].format.foreground());
  EXPECT_NE(ranges[3].format.foreground(), ranges[4].format.foreground());
  EXPECT_EQ(ranges[2].format.foreground(), ranges[5].format.foreground());  // both evidence numbers
  // The colours are read from the block's layout, not from the document's character formats, which
  // is why they can come and go without an undo step.
  EXPECT_EQ(State(), before);

  window_->Assist->ActionColouring->trigger();
  Edit()->viewport()->repaint();
  EXPECT_TRUE(outcome.layout()->formats().isEmpty());
  EXPECT_EQ(State(), before);
}

TEST_F(EditorAssistTest, EvidenceLookupFromARule) {
  SetText(kBase);
  QPlainTextEdit* text = window_->RichEditKNBText;
  const QTextBlock outcome = text->document()->findBlockByNumber(7);  // "Грипп,0.2,1,..."
  QTextCursor onNumber(outcome);
  // In "Грипп,0.2,1,0.9" the evidence number stands at position 10 and P(E|H) begins at 12, so 13
  // below falls inside it.
  onNumber.setPosition(outcome.position() + 10);
  const QPoint at = text->cursorRect(onNumber).center();
  EXPECT_NE(Edit()->ToolTipAt(at).indexOf(QStringLiteral("Свидетельство 1 (строка 4):\nЕсть ли жар?")), -1)
      << Edit()->ToolTipAt(at).toStdString();
  QTextCursor onTrue(outcome);
  onTrue.setPosition(outcome.position() + 13);
  EXPECT_NE(Edit()->ToolTipAt(text->cursorRect(onTrue).center()).indexOf(QStringLiteral("P(E|H) для свидетельства 1")), -1);

  QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_EQ(text->textCursor().blockNumber(), 3);

  // The click has moved the caret to the evidence, so it goes back to the number before the
  // command is tried.
  text->setTextCursor(onNumber);
  window_->Assist->ActionGoToEvidence->trigger();
  EXPECT_EQ(text->textCursor().blockNumber(), 3);
}

TEST_F(EditorAssistTest, OutcomesThatUseAnEvidence) {
  SetText(kBase);
  QPlainTextEdit* text = window_->RichEditKNBText;
  text->setTextCursor(QTextCursor(text->document()->findBlockByNumber(2)));  // evidence 0
  ASSERT_TRUE(window_->Assist->ActionEvidenceUsesExecute());
  const TLocationDock* dock = window_->Assist->DockEvidenceUses;
  // Ангина uses evidences 2 and 1 only, so it has no row.
  ASSERT_EQ(dock->Count(), 2);
  EXPECT_EQ(dock->Row(0).line, 7);
  EXPECT_EQ(dock->Row(0).text, QStringLiteral("«Простуда»: P(E|H) = 0.8, P(E|не H) = 0.3"));
  EXPECT_EQ(dock->Row(1).line, 8);
  // The column is that of the evidence number in the rule, not of the line's start: Грипп names
  // evidence 0 in its second rule, at position 20.
  EXPECT_EQ(dock->Row(1).column, 21);
  text->setTextCursor(QTextCursor(text->document()->findBlockByNumber(0)));
  // The description line names no evidence to look up.
  EXPECT_FALSE(window_->Assist->ActionEvidenceUsesExecute());
}

TEST_F(EditorAssistTest, UsesListFollowsEditsAndGoesWithTheText) {
  SetText(kBase);
  QPlainTextEdit* text = window_->RichEditKNBText;
  text->setTextCursor(QTextCursor(text->document()->findBlockByNumber(2)));  // evidence 0
  ASSERT_TRUE(window_->Assist->ActionEvidenceUsesExecute());
  const TLocationDock* dock = window_->Assist->DockEvidenceUses;
  ASSERT_EQ(dock->Count(), 2);
  ASSERT_EQ(dock->Row(0).line, 7);

  // A line inserted above the outcomes moves them down: the rows follow.
  QTextCursor description(text->document());
  description.movePosition(QTextCursor::EndOfBlock);
  description.insertText(QStringLiteral("\nвторая строка описания"));
  // The rows are read once a check of the changed text has finished.
  LiveResult();
  ASSERT_EQ(dock->Count(), 2);
  EXPECT_EQ(dock->Row(0).line, 8);
  EXPECT_EQ(dock->Row(1).line, 9);

  // Another base loaded: nothing of the old one is listed.
  const QString path = Path("other.okb");
  WriteBytes(path, SampleBase());
  // SetText and the insertion left the text modified, so loading first asks whether to save it.
  dialogs_.messageAnswers.push_back(QMessageBox::No);
  Load(path);
  EXPECT_EQ(dock->Count(), 0);
  EXPECT_FALSE(dock->isVisible()) << dock->isHidden() << dock->isFloating() << dock->windowTitle().toStdString();
  LiveResult();
  EXPECT_EQ(dock->Count(), 0) << "the list stays empty after the next check";
}

TEST_F(EditorAssistTest, FaultTooltipGoesWithTheFault) {
  Edit()->SetFault(1, 1, QStringLiteral("Синтаксическая ошибка"));
  // Shown with the very text of the fault, as that is what ties this tooltip to it.
  QToolTip::showText(Edit()->viewport()->mapToGlobal(QPoint(5, 5)), Edit()->FaultMessage(), Edit()->viewport());
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
  Edit()->SetFault(0, 0, QString());
  // Qt hides a tooltip after a short delay, so its going is waited for.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
  // A tooltip of something else stays.
  QToolTip::showText(Edit()->viewport()->mapToGlobal(QPoint(5, 5)), QStringLiteral("другое"), Edit()->viewport());
  ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
  Edit()->SetFault(1, 1, QStringLiteral("Синтаксическая ошибка"));
  // Removing a fault must not close a tooltip with another text, here "другое".
  Edit()->SetFault(0, 0, QString());
  EXPECT_TRUE(QToolTip::isVisible());
  // The tooltip belongs to the whole application and would otherwise still be up in the next test.
  QToolTip::hideText();
}

TEST_F(EditorAssistTest, ColouringChoiceIsKeptInTheSettingsFolder) {
  const QString folder = Path("config");
  {
    // The inner scope destroys the first window before the second one reads the folder. No
    // settings file exists yet, so this window also shows that colouring is on by default.
    TFormEditor first(dialogs_, nullptr, folder);
    EXPECT_TRUE(first.Assist->ActionColouring->isChecked());
    first.Assist->ActionColouring->trigger();
  }
  EXPECT_TRUE(QFile::exists(okb::TEditorSettings::FileIn(folder)));
  TFormEditor second(dialogs_, nullptr, folder);
  EXPECT_FALSE(second.Assist->ActionColouring->isChecked());
  // The restored choice must reach the editor as well as the menu item's check mark.
  EXPECT_FALSE(static_cast<TKnowledgeBaseEdit*>(second.RichEditKNBText)->Colouring());
}

TEST_F(EditorAssistTest, Utf8TextIsReadAsSuchWhenTheUserAgrees) {
  const std::string utf8 = "Простуда\r\n\r\nКашель?\r\n\r\nПростуда,0.3,0,0.8,0.3\r\n";
  const QString file = Path("utf8.okb");
  WriteBytes(file, utf8);
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  Load(file);
  // The window was unmodified, so the question about UTF-8 is the only one.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(dialogs_.messages[0].text.indexOf(QStringLiteral("UTF-8")), -1);
  EXPECT_EQ(Text(), QStringLiteral("Простуда\n\nКашель?\n\nПростуда,0.3,0,0.8,0.3\n"));
  // The file still holds UTF-8 while a save writes Windows-1251, so the text counts as changed
  // though nobody typed.
  EXPECT_TRUE(Modified());
  const QString saved = Path("saved.okb");
  Save(saved);
  // One byte per letter, "\xcf" for П, and the line ends are CR LF again, though the editor's text
  // has plain newlines.
  EXPECT_EQ(ReadBytes(saved), "\xcf\xf0\xee\xf1\xf2\xf3\xe4\xe0\r\n\r\n\xca\xe0\xf8\xe5\xeb\xfc?\r\n\r\n"
                              "\xcf\xf0\xee\xf1\xf2\xf3\xe4\xe0,0.3,0,0.8,0.3\r\n");

  WriteBytes(file, "\xEF\xBB\xBF" + utf8);  // with a byte-order mark
  // A single answer is enough, as the save above cleared the modified flag.
  dialogs_.messageAnswers.push_back(QMessageBox::Yes);
  Load(file);
  EXPECT_EQ(Text(), QStringLiteral("Простуда\n\nКашель?\n\nПростуда,0.3,0,0.8,0.3\n"));

  WriteBytes(file, utf8);
  // Reading the marked file as UTF-8 left the text modified, so the question about saving comes
  // before the one about UTF-8; the answers must be queued in that order.
  dialogs_.messageAnswers.push_back(QMessageBox::No);  // not saved first
  dialogs_.messageAnswers.push_back(QMessageBox::No);  // not read as UTF-8
  Load(file);
  // Each UTF-8 byte is read as a Windows-1251 letter: П is D0 9F and turns into "Рџ".
  EXPECT_TRUE(Text().startsWith(QStringLiteral("РџСЂ"))) << Text().left(8).toStdString();
  // The text now stands for the file's bytes as they are, so there is nothing to save.
  EXPECT_FALSE(Modified());
}
