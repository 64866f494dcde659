// Find and replace: forward only, no wrap, restart one character after the
// start of the selection, the two end reports and the replace count.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "EditorFixture.h"
#include "FindReplaceDialog.h"
#include "TextSearch.h"

namespace {

const QString kEnd = QStringLiteral("Поиск завершён - конец файла");

}  // namespace

// Drives the search through the window's own widgets and commands, and reads the result from the
// text cursor and from the messages collected in dialogs_. A search ends either in a selected
// match or in an end report, and FindAndLocate folds both into one number.
class TextSearchTest : public EditorFixture {
 protected:
  // The caret is put at 0 explicitly, because a search starts from the cursor and the expected
  // positions below count on a known start.
  void SetText(const QString& text) {
    window_->RichEditKNBText->setPlainText(text);
    Caret(0);
  }
  void Caret(int position) {
    QTextCursor caret = window_->RichEditKNBText->textCursor();
    caret.setPosition(position);
    window_->RichEditKNBText->setTextCursor(caret);
  }
  // The anchor goes to from and the caret to to. Equal values leave a caret without a selection,
  // as the 7, 7 case below uses.
  void Select(int from, int to) {
    QTextCursor caret = window_->RichEditKNBText->textCursor();
    caret.setPosition(from);
    caret.setPosition(to, QTextCursor::KeepAnchor);
    window_->RichEditKNBText->setTextCursor(caret);
  }
  QTextCursor Cursor() const { return window_->RichEditKNBText->textCursor(); }
  TFindReplaceDialog* Find() const { return window_->Search->FindDialog; }
  TFindReplaceDialog* Replace() const { return window_->Search->ReplaceDialog; }
  void FindNext(TFindReplaceDialog* dialog, const QString& what) {
    dialog->EditFindText->setText(what);
    dialog->ButtonFindNext->click();
  }
  // Selection start, or -1 when the end was reported (the caret then at 0).
  int FindAndLocate(TFindReplaceDialog* dialog, const QString& what) {
    // Earlier reports stay in the list, so a new one shows as growth and not as a list that is not
    // empty.
    const std::size_t before = dialogs_.messages.size();
    FindNext(dialog, what);
    if (dialogs_.messages.size() > before) {
      EXPECT_EQ(Cursor().position(), 0);
      EXPECT_FALSE(Cursor().hasSelection());
      return -1;
    }
    // Just the length is compared: with match case off, a search for "один" selects "Один".
    EXPECT_EQ(Cursor().selectedText().size(), what.size());
    return Cursor().selectionStart();
  }
};

// The only "beta" is at 6. The second search starts at 7, finds nothing, reports and leaves the
// caret at 0, which is why the third search finds 6 again without a wrap.
TEST_F(TextSearchTest, FindsOnceThenReportsTheEndThenStartsAtTheTop) {
  SetText(QStringLiteral("alpha beta gamma"));
  window_->EditFind->trigger();
  EXPECT_TRUE(Find()->isVisible());
  EXPECT_FALSE(Find()->isModal());
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("beta")), 6);
  EXPECT_EQ(Cursor().selectedText(), QStringLiteral("beta"));
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("beta")), -1);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, kEnd);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral(" Поиск текста"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(dialogs_.messages[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("beta")), 6);
}

// In the whole-word cases "вопросы" takes positions 0 to 6 and the space 7, so the word "вопрос"
// starts at 8, while without the whole-word box the part at 0 matches first.
TEST_F(TextSearchTest, MatchCaseAndWholeWord) {
  struct Case {
    const char* name;
    QString text;
    QString what;
    bool matchCase;
    bool wholeWord;
    int found;  // -1: not found
  } cases[] = {
      {"case off finds a capital", QStringLiteral("Один два"), QStringLiteral("один"), false, false, 0},
      {"case on skips a capital", QStringLiteral("Один два"), QStringLiteral("один"), true, false, -1},
      {"case on finds the same case", QStringLiteral("Один один"), QStringLiteral("один"), true, false, 5},
      {"whole word skips a part", QStringLiteral("вопросы вопрос"), QStringLiteral("вопрос"), false, true, 8},
      {"part found without whole word", QStringLiteral("вопросы вопрос"), QStringLiteral("вопрос"), false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the text anew also drops the match left by the previous case. Both boxes are written
    // each time, since the same dialog serves all cases.
    SetText(c.text);
    Find()->CheckBoxMatchCase->setChecked(c.matchCase);
    Find()->CheckBoxWholeWord->setChecked(c.wholeWord);
    EXPECT_EQ(FindAndLocate(Find(), c.what), c.found);
  }
}

// Overlapping matches are found: after the match at 0 the search goes on from 1 and finds one
// there, then from 2 a single character is left for a pattern of two.
TEST_F(TextSearchTest, SearchRestartsOneCharacterAfterTheSelection) {
  SetText(QStringLiteral("aaa"));
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("aa")), 0);
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("aa")), 1);
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("aa")), -1);
}

TEST_F(TextSearchTest, FindPutsTheSelectedTextIntoTheDialog) {
  SetText(QStringLiteral("one two"));
  Select(4, 7);
  window_->EditFind->trigger();
  EXPECT_EQ(Find()->FindText(), QStringLiteral("two"));
  Select(0, 3);
  window_->EditReplace->trigger();
  EXPECT_EQ(Replace()->FindText(), QStringLiteral("one"));
  EXPECT_TRUE(Replace()->isVisible());
}

// The replacement contains the pattern, so the replacing must go on after what it inserted. If it
// searched the inserted "aa" again it would never finish; instead three matches give six
// characters.
TEST_F(TextSearchTest, ReplaceAllEndsAndReportsTheCount) {
  SetText(QStringLiteral("aaa"));
  window_->EditReplace->trigger();
  Replace()->EditFindText->setText(QStringLiteral("a"));
  Replace()->EditReplaceText->setText(QStringLiteral("aa"));
  Replace()->ButtonReplaceAll->click();
  EXPECT_EQ(Text(), QStringLiteral("aaaaaa"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, kEnd);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Сделано замен: 3"));
  EXPECT_EQ(dialogs_.messages[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(Cursor().position(), 0);
  EXPECT_EQ(window_->Search->FindCount, 0);

  // The count starts again after the report: nothing found reports 0.
  Replace()->EditFindText->setText(QStringLiteral("b"));
  Replace()->ButtonReplaceAll->click();
  EXPECT_EQ(dialogs_.messages.back().caption, QStringLiteral("Сделано замен: 0"));
  EXPECT_EQ(Text(), QStringLiteral("aaaaaa"));

  // One undo takes back the whole replace-all.
  window_->EditUndo->trigger();
  EXPECT_EQ(Text(), QStringLiteral("aaa"));
}

// The x stand at 0, 4 and 8, the y at 2 and 6. The first find counts 1, the replace selects the x
// at 4 and counts 2. The find for y then starts at 5, so it passes over the y at 2, takes the one
// at 6 and counts 3.
TEST_F(TextSearchTest, FindsFromEitherDialogCountForTheReplaceReport) {
  SetText(QStringLiteral("x y x y x"));
  window_->EditReplace->trigger();
  Replace()->EditReplaceText->setText(QStringLiteral("z"));
  EXPECT_EQ(FindAndLocate(Replace(), QStringLiteral("x")), 0);
  Replace()->ButtonReplace->click();  // replaces the match, selects the next
  EXPECT_EQ(Text(), QStringLiteral("z y x y x"));
  EXPECT_EQ(Cursor().selectionStart(), 4);
  EXPECT_EQ(window_->Search->FindCount, 2);
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("y")), 6);
  EXPECT_EQ(window_->Search->FindCount, 3);
  // The replace command starts the count again.
  window_->EditReplace->trigger();
  EXPECT_EQ(window_->Search->FindCount, 0);
}

// "def" at 4 becomes "XY", one character shorter, so the second "abc" moves from 8 to 7. The first
// "abc" lies before the selection and stays.
TEST_F(TextSearchTest, ReplaceReplacesWhateverIsSelected) {
  SetText(QStringLiteral("abc def abc"));
  Select(4, 7);  // "def", not a match
  Replace()->EditFindText->setText(QStringLiteral("abc"));
  Replace()->EditReplaceText->setText(QStringLiteral("XY"));
  Replace()->ButtonReplace->click();
  EXPECT_EQ(Text(), QStringLiteral("abc XY abc"));
  EXPECT_EQ(Cursor().selectionStart(), 7);
  EXPECT_EQ(Cursor().selectedText(), QStringLiteral("abc"));
}

// Matches stand at 6, 10 and 14. A selection that is itself a match is replaced with the rest,
// other selected text is left, and a caret at 7 is already past the start of the first match,
// which gives 2. The last case makes a find before the replace-all, and the report must still say
// 3.
TEST_F(TextSearchTest, ReplaceAllLeavesASelectionThatIsNoMatchAndCountsWhatItReplaced) {
  struct Case {
    const char* name;
    int from, to;            // the selection when replace-all starts
    bool findFirst;          // the match selected by the replace dialog's find-next
    const char16_t* result;
    const char* caption;
  };
  const Case cases[] = {
      {"a word that is no match", 0, 5, false, u"гарью 0.8 0.8 0.8", "Сделано замен: 3"},
      {"a match selected by hand", 6, 9, false, u"гарью 0.8 0.8 0.8", "Сделано замен: 3"},
      {"nothing selected, caret inside", 7, 7, false, u"гарью 0.9 0.8 0.8", "Сделано замен: 2"},
      {"the match of find-next", 0, 0, true, u"гарью 0.8 0.8 0.8", "Сделано замен: 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise a report of an earlier case could satisfy the checks on the last message.
    dialogs_.messages.clear();
    SetText(QStringLiteral("гарью 0.9 0.9 0.9"));
    Select(c.from, c.to);
    window_->EditReplace->trigger();  // the count starts again with a selection in place
    Replace()->EditFindText->setText(QStringLiteral("0.9"));
    Replace()->EditReplaceText->setText(QStringLiteral("0.8"));
    if (c.findFirst) {
      Replace()->ButtonFindNext->click();
      ASSERT_EQ(Cursor().selectedText(), QStringLiteral("0.9"));
    }
    Replace()->ButtonReplaceAll->click();
    EXPECT_EQ(Text(), QString::fromUtf16(c.result));
    ASSERT_FALSE(dialogs_.messages.empty());
    EXPECT_EQ(dialogs_.messages.back().caption, QString::fromUtf8(c.caption));
  }
}

TEST_F(TextSearchTest, ReplaceAllWithoutMatchLeavesTheText) {
  SetText(QStringLiteral("hello"));
  window_->EditReplace->trigger();
  Replace()->EditFindText->setText(QStringLiteral("zzz"));
  Replace()->EditReplaceText->setText(QStringLiteral("q"));
  Replace()->ButtonReplaceAll->click();
  EXPECT_EQ(Text(), QStringLiteral("hello"));
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, QStringLiteral("Сделано замен: 0"));
  EXPECT_FALSE(Modified());
}

// Both dialogs offer the same recent patterns, newest first, and a repeated one moves to the
// front: beta, alpha, beta gives beta, alpha.
TEST_F(TextSearchTest, NoSelectionGivesAnEmptySearchTextAndTheDropDownTheRecentOnes) {
  SetText(QStringLiteral("alpha beta gamma alpha"));
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("beta")), 6);
  // Back to the top, since from the match at 6 the next "alpha" would be the one at 17.
  Caret(0);
  EXPECT_EQ(FindAndLocate(Replace(), QStringLiteral("alpha")), 0);
  Caret(0);
  EXPECT_EQ(FindAndLocate(Find(), QStringLiteral("beta")), 6);

  // The caret stands inside "alpha", and the word around it is not taken as the search text.
  Caret(3);
  window_->EditFind->trigger();
  EXPECT_EQ(Find()->FindText(), QString()) << "the last pattern stays only in the drop-down";
  window_->EditReplace->trigger();
  EXPECT_EQ(Replace()->FindText(), QString());
  const QStringList expected = {QStringLiteral("beta"), QStringLiteral("alpha")};
  for (TFindReplaceDialog* dialog : {Find(), Replace()}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    QStringList offered;
    for (int i = 0; i < dialog->ComboBoxFindText->count(); ++i) offered << dialog->ComboBoxFindText->itemText(i);
    EXPECT_EQ(offered, expected);
  }
  // Chosen from the drop-down, a pattern is searched for at once.
  Caret(0);
  Find()->ComboBoxFindText->setCurrentIndex(1);
  EXPECT_EQ(Find()->FindText(), QStringLiteral("alpha"));
  Find()->ButtonFindNext->click();
  EXPECT_EQ(Cursor().selectionStart(), 0);
  EXPECT_EQ(Cursor().selectedText(), QStringLiteral("alpha"));

  // The drop-down keeps the latest patterns only, the newest first.
  for (int i = 0; i < 12; ++i) FindAndLocate(Find(), QStringLiteral("p%1").arg(i));
  ASSERT_EQ(Find()->ComboBoxFindText->count(), TTextSearch::kRecentPatterns);
  EXPECT_EQ(Find()->ComboBoxFindText->itemText(0), QStringLiteral("p11"));
  // Patterns p0 to p11 were searched for, so p11 first and p2 last leave ten entries; p0, p1 and
  // the two older ones have dropped out.
  EXPECT_EQ(Find()->ComboBoxFindText->itemText(TTextSearch::kRecentPatterns - 1), QStringLiteral("p2"));
}
