// The helpers of the live check as a user meets them in the window: Tab
// reaches every control in the order they stand, the check's result stays
// readable in the smallest window, and the context menu offers the lookup
// commands for the place clicked.
#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QRegularExpression>
#include <QShortcut>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

#include "EditorAssist.h"
#include "EditorFixture.h"
#include "EditorSettings.h"
#include "ElidedLabel.h"
#include "KnowledgeBaseEdit.h"
#include "LiveCheck.h"
#include "LocationDock.h"

namespace {

const QString kBase = QStringLiteral(
    "Простуда или грипп\n\nЕсть ли кашель?\nЕсть ли жар?\n\nПростуда,0.3,0,0.8,0.3,1,0.9,0.2\nГрипп,0.2,1,0.9,0.1\n");

class EditorAssistReachTest : public EditorFixture {
 protected:
  void CheckNow() {
    QSignalSpy finished(&window_->Assist->LiveCheck(), &okb::TLiveCheck::Finished);
    window_->Assist->LiveCheck().CheckSoon();
    ASSERT_TRUE(finished.wait(10000));
  }
  // The viewport point of the 1-based line and column.
  QPoint PointAt(int line, int column) const {
    QTextCursor at(window_->RichEditKNBText->document()->findBlockByNumber(line - 1));
    at.setPosition(at.position() + column - 1);
    return window_->RichEditKNBText->cursorRect(at).center() + QPoint(2, 0);
  }
  QMenu* OpenContextMenu(const QPoint& at) {
    window_->Assist->ShowContextMenu(window_->PopupMenuEdit, at);
    auto* menu = window_->RichEditKNBText->findChild<QMenu*>(QStringLiteral("PopupMenuText"));
    EXPECT_NE(menu, nullptr);
    return menu;
  }
};

TEST_F(EditorAssistReachTest, TabWalksTheControlsFromTopToBottom) {
  QApplication::setActiveWindow(window_.get());
  QCoreApplication::processEvents();
  window_->MaskEditEdit->setFocus();
  if (QApplication::focusWidget() != window_->MaskEditEdit) GTEST_SKIP() << "no focus on this platform";
  const QStringList expected = {QStringLiteral("MaskEditOpen"), QStringLiteral("RichEditKNBText"),
                                QStringLiteral("DockWarningsList"), QStringLiteral("ActionColouringButton"),
                                QStringLiteral("ActionWarningsButton"), QStringLiteral("MaskEditEdit")};
  QStringList walked;
  for (qsizetype i = 0; i < expected.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    walked << (focus ? (focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                       : focus->objectName())
                     : QStringLiteral("<none>"));
  }
  EXPECT_EQ(walked.join(' ').toStdString(), expected.join(' ').toStdString());
  // With both lists shown the tab bar that chooses between them is a stop
  // of its own; with one shown again, it is not.
  window_->RichEditKNBText->setPlainText(kBase);
  window_->PlaceCaret(3, 1);
  ASSERT_TRUE(window_->Assist->ActionEvidenceUsesExecute());
  QCoreApplication::processEvents();
  auto tabStops = [this] {
    int stops = 0;
    for (QTabBar* tabs : window_->findChildren<QTabBar*>()) stops += tabs->focusPolicy() & Qt::TabFocus ? 1 : 0;
    return stops;
  };
  EXPECT_EQ(tabStops(), 1);
  window_->Assist->DockEvidenceUses->hide();
  QCoreApplication::processEvents();
  EXPECT_EQ(tabStops(), 0);

  // Every switch of the status bar and every button of the lists' title
  // bars tells in Russian what it does.
  QList<QAbstractButton*> buttons;
  for (QToolButton* button : window_->statusBar()->findChildren<QToolButton*>()) buttons << button;
  for (QDockWidget* dock : {static_cast<QDockWidget*>(window_->Assist->DockWarnings),
                            static_cast<QDockWidget*>(window_->Assist->DockEvidenceUses)}) {
    const QList<QAbstractButton*> own = dock->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    EXPECT_FALSE(own.isEmpty());
    buttons << own;
  }
  for (QAbstractButton* button : buttons) {
    SCOPED_TRACE(button->objectName().toStdString());
    EXPECT_TRUE(button->toolTip().contains(QRegularExpression(QStringLiteral("^[А-Яа-яЁё]"))))
        << button->toolTip().toStdString();
  }
}

// At the smallest size the result of the check is read whole and the text
// still shows a few lines; a long fault keeps its place at the end.
TEST_F(EditorAssistReachTest, CheckResultAndTextStayReadableInTheSmallestWindow) {
  window_->RichEditKNBText->setPlainText(kBase);
  CheckNow();
  window_->resize(window_->minimumSize());
  QCoreApplication::processEvents();
  auto* label = static_cast<TElidedLabel*>(window_->Assist->LabelCheck);
  EXPECT_EQ(label->ShownText(), QStringLiteral("Ошибок нет, замечаний: 0"));
  const QFontMetrics metrics(window_->RichEditKNBText->font());
  EXPECT_GE(window_->RichEditKNBText->viewport()->height(), 5 * metrics.lineSpacing());
  const QRect bar = window_->statusBar()->geometry();
  EXPECT_TRUE(window_->rect().contains(bar)) << bar.y() << " " << bar.height();
  for (QWidget* item : window_->statusBar()->findChildren<QToolButton*>()) {
    SCOPED_TRACE(item->objectName().toStdString());
    EXPECT_GE(item->width(), item->sizeHint().width()) << "its text whole";
    EXPECT_FALSE(item->geometry().intersects(label->geometry()));
  }

  window_->RichEditKNBText->setPlainText(QStringLiteral("Б\n\nВопрос\n\nИсход,0.3,7,0.8,0.3\n"));
  CheckNow();
  QCoreApplication::processEvents();
  EXPECT_EQ(label->text(),
            QStringLiteral("В правиле вывода ссылка на несуществующее свидетельство (5 строка, 11 столбец)"));
  EXPECT_TRUE(label->ShownText().endsWith(QStringLiteral("(5 строка, 11 столбец)"))) << label->ShownText().toStdString();
  // The tooltip holds the whole message: the status line, then the reason.
  EXPECT_TRUE(label->toolTip().simplified().startsWith(label->text())) << label->toolTip().toStdString();
  EXPECT_TRUE(label->toolTip().contains(QStringLiteral("Причина: свидетельства с номером «7» нет")));
}

// While a change waits for its check the last result is shown greyed.
TEST_F(EditorAssistReachTest, CheckResultIsGreyedUntilTheChangeIsChecked) {
  window_->RichEditKNBText->setPlainText(kBase);
  CheckNow();
  QLabel* label = window_->Assist->LabelCheck;
  EXPECT_TRUE(label->isEnabled());
  QTextCursor end(window_->RichEditKNBText->document());
  end.movePosition(QTextCursor::End);
  end.insertText(QStringLiteral("Ангина,0.1,7,0.9,0.1"));
  EXPECT_FALSE(label->isEnabled());
  EXPECT_EQ(label->text(), QStringLiteral("Ошибок нет, замечаний: 0"));
  QSignalSpy finished(&window_->Assist->LiveCheck(), &okb::TLiveCheck::Finished);
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_TRUE(label->isEnabled());
  EXPECT_TRUE(label->text().startsWith(QStringLiteral("В правиле вывода ссылка на несуществующее свидетельство")));
}

TEST_F(EditorAssistReachTest, ContextMenuOffersTheLookupForThePlaceClicked) {
  window_->RichEditKNBText->setPlainText(kBase);
  CheckNow();
  struct Case {
    const char* name;
    int line;
    int column;
    bool goTo;
    bool uses;
  } cases[] = {
      {"a rule's evidence number", 6, 25, true, true},
      {"an evidence line", 4, 3, false, true},
      {"the description", 1, 3, false, false},
      {"an outcome's prior", 7, 8, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMenu* menu = OpenContextMenu(PointAt(c.line, c.column));
    ASSERT_NE(menu, nullptr);
    // The text's own commands first, in the order they always had.
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), window_->PopupMenuEdit->actions().size() + 3);
    EXPECT_EQ(actions.mid(0, window_->PopupMenuEdit->actions().size()), window_->PopupMenuEdit->actions());
    EXPECT_EQ(actions.last(), window_->Assist->ActionEvidenceUses);
    EXPECT_EQ(window_->RichEditKNBText->textCursor().blockNumber() + 1, c.line) << "the caret goes to the click";
    EXPECT_EQ(window_->Assist->ActionGoToEvidence->isEnabled(), c.goTo);
    EXPECT_EQ(window_->Assist->ActionEvidenceUses->isEnabled(), c.uses);
    menu->hide();
    QCoreApplication::processEvents();
    // The keys work again wherever the caret stands.
    EXPECT_TRUE(window_->Assist->ActionGoToEvidence->isEnabled());
    EXPECT_TRUE(window_->Assist->ActionEvidenceUses->isEnabled());
  }

  // A click inside the selection keeps it, as for copying what is selected.
  QTextCursor selection(window_->RichEditKNBText->document()->findBlockByNumber(2));
  selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  window_->RichEditKNBText->setTextCursor(selection);
  QMenu* menu = OpenContextMenu(PointAt(3, 4));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(window_->RichEditKNBText->textCursor().selectedText(), QStringLiteral("Есть ли кашель?"));
  menu->hide();
  QCoreApplication::processEvents();
  // So does a click on its first and on its last edge.
  for (const int column : {1, 16}) {
    SCOPED_TRACE(column);
    menu = OpenContextMenu(PointAt(3, column));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(window_->RichEditKNBText->textCursor().selectedText(), QStringLiteral("Есть ли кашель?"));
    menu->hide();
    QCoreApplication::processEvents();
  }

  // From the menu, the evidence a rule names is reached.
  menu = OpenContextMenu(PointAt(6, 25));
  ASSERT_NE(menu, nullptr);
  window_->Assist->ActionGoToEvidence->trigger();
  EXPECT_EQ(window_->RichEditKNBText->textCursor().blockNumber() + 1, 4);
  menu->hide();
}

// The list closed by its own button stays closed at the next start, as when
// the status bar's switch hides it.
TEST_F(EditorAssistReachTest, WarningsListClosedByItsButtonIsKeptClosed) {
  const QString folder = Path("config");
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "its close button" : "the switch");
    QFile::remove(okb::TEditorSettings::FileIn(folder));
    {
      TFormEditor first(dialogs_, nullptr, folder);
      first.show();
      ASSERT_TRUE(first.Assist->DockWarnings->isVisible());
      if (byButton) {
        first.Assist->DockWarnings->close();
      } else {
        first.Assist->DockWarnings->toggleViewAction()->trigger();
      }
      ASSERT_FALSE(first.Assist->DockWarnings->isVisible());
    }
    TFormEditor second(dialogs_, nullptr, folder);
    second.show();
    EXPECT_FALSE(second.Assist->DockWarnings->isVisible());
    EXPECT_FALSE(second.Assist->DockWarnings->toggleViewAction()->isChecked());
  }
}

// The uses list and a hidden warnings list: the hidden one shows no tab, and
// its switch brings it into sight, whichever of the two lists came first and
// whether it was hidden at the start or later.
TEST_F(EditorAssistReachTest, WarningsSwitchShowsTheListBesideTheUsesList) {
  const QString folder = Path("config");
  struct Case {
    const char* name;
    bool shownAtStart;
    bool hideLater;
  } cases[] = {
      {"shown", true, false},
      {"hidden at the start", false, false},
      {"hidden later", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    okb::TEditorSettings settings;
    settings.warningsShown = c.shownAtStart;
    ASSERT_TRUE(settings.Save(folder));
    TFormEditor window(dialogs_, nullptr, folder);
    window.show();
    window.RichEditKNBText->setPlainText(kBase);
    TLocationDock* warnings = window.Assist->DockWarnings;
    TLocationDock* uses = window.Assist->DockEvidenceUses;
    QAction* toggle = warnings->toggleViewAction();
    auto tabTitles = [&window] {
      QStringList titles;
      for (QTabBar* tabs : window.findChildren<QTabBar*>()) {
        if (!tabs->isVisible()) continue;
        for (int i = 0; i < tabs->count(); ++i) titles << tabs->tabText(i);
      }
      return titles.join(QLatin1Char('|')).toStdString();
    };
    QCoreApplication::processEvents();
    if (c.hideLater) toggle->trigger();
    QCoreApplication::processEvents();
    const bool hidden = !c.shownAtStart || c.hideLater;
    EXPECT_EQ(warnings->isVisible(), !hidden);
    window.PlaceCaret(3, 1);
    ASSERT_TRUE(window.Assist->ActionEvidenceUsesExecute());
    QCoreApplication::processEvents();
    EXPECT_TRUE(uses->List()->isVisible());
    if (hidden) {
      EXPECT_FALSE(warnings->List()->isVisible());
      EXPECT_EQ(tabTitles().find("Замечания"), std::string::npos) << tabTitles();
      toggle->trigger();
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(toggle->isChecked());
    // In sight, or behind the uses list with its tab there to choose it.
    EXPECT_TRUE(warnings->List()->isVisible() || tabTitles().find("Замечания") != std::string::npos)
        << tabTitles();
    EXPECT_TRUE(uses->List()->isVisible() || tabTitles().find("Исходы") != std::string::npos) << tabTitles();
    window.RichEditKNBText->document()->setModified(false);
  }
}

// A base is put into the text under the wait cursor, which goes when the
// text is there.
TEST_F(EditorAssistReachTest, LoadShowsTheWaitCursorWhileTheTextIsPut) {
  const QString file = Path("base.okb");
  WriteBytes(file, SampleBase());
  std::vector<int> shapes;
  const QMetaObject::Connection watch =
      QObject::connect(window_->RichEditKNBText->document(), &QTextDocument::contentsChange, window_.get(), [&shapes] {
        const QCursor* cursor = QApplication::overrideCursor();
        shapes.push_back(cursor ? int{cursor->shape()} : -1);
      });
  Load(file);
  QObject::disconnect(watch);
  ASSERT_FALSE(shapes.empty());
  for (const int shape : shapes) EXPECT_EQ(shape, int{Qt::WaitCursor});
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Every key the user guide's table names is a shortcut of a command of the
// window (the mouse and the menu key are the platform's own).
TEST_F(EditorAssistReachTest, KeysOfTheUserGuideAreTheWindowsShortcuts) {
  QFile help(QStringLiteral(OKB_SOURCE_DIR "/help/OKBEditor.hlp"));
  ASSERT_TRUE(help.open(QIODevice::ReadOnly));
  const QString html = QString::fromUtf8(help.readAll());
  const qsizetype table = html.indexOf(QStringLiteral("<a name=\"keys\">"));
  ASSERT_GE(table, 0);
  QList<QKeySequence> shortcuts;
  for (QAction* action : window_->findChildren<QAction*>()) shortcuts << action->shortcuts();
  // The menus' own keys, and the keys that open them in a Latin layout.
  for (QAction* menu : window_->menuBar()->actions()) shortcuts << QKeySequence::mnemonic(menu->text());
  for (QShortcut* shortcut : window_->findChildren<QShortcut*>()) shortcuts << shortcut->key();
  const QRegularExpression row(QStringLiteral("<tr><td>([^<]*)</td>"));
  int keys = 0;
  for (auto match = row.globalMatch(html, table); match.hasNext();) {
    for (QString key : match.next().captured(1).split(QStringLiteral(", "))) {
      if (key.contains(QStringLiteral("щелчок")) || key.contains(QStringLiteral("меню")) ||
          key == QStringLiteral("Shift+F10")) {
        continue;
      }
      SCOPED_TRACE(key.toStdString());
      ++keys;
      EXPECT_TRUE(shortcuts.contains(QKeySequence::fromString(key, QKeySequence::PortableText)));
    }
  }
  EXPECT_GE(keys, 10) << "the table was read";
}

}  // namespace
