/*
 * Checks the list of recent files both as plain data, through AddToHistory, SetHistory and
 * History, and as the menu actions that mirror it. Each test, and each case in the table, starts
 * from its own TRecentFiles, so nothing carries over between them. Within the menu test the steps
 * build on each other, and each expectation depends on the names added before it.
 */
#include "RecentFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>

namespace {

// Walks the slots in order and skips hidden ones, so an empty result means that no entry shows.
QStringList VisibleCaptions(const TRecentFiles& recent) {
  QStringList captions;
  for (int i = 0; i < TRecentFiles::historyCapacity; ++i) {
    if (recent.HistoryItem(i)->isVisible()) captions << recent.HistoryItem(i)->text();
  }
  return captions;
}

TEST(RecentFilesTest, NewestFirstOneEntryPerFileAtMostFour) {
  struct Case {
    QStringList opened;
    QStringList expected;
  } cases[] = {
      {{"/a.okb"}, {"/a.okb"}},
      {{"/a.okb", "/b.okb", "/a.okb"}, {"/a.okb", "/b.okb"}},
      {{"/a.okb", "/b.okb", "/b.okb"}, {"/b.okb", "/a.okb"}},  // the first again: no change
      {{"/1", "/2", "/3", "/4", "/5"}, {"/5", "/4", "/3", "/2"}},
      {{"/1", "/2", "/3", "/4", "/2"}, {"/2", "/4", "/3", "/1"}},
      // Linux file names differ in letter case: two files, two entries.
      {{"/base.okb", "/BASE.okb"}, {"/BASE.okb", "/base.okb"}},
      {{"/База.okb", "/база.okb", "/База.okb"}, {"/База.okb", "/база.okb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened.join(", ").toStdString());
    TRecentFiles recent;
    // The last name opened ends up first. For /1, /2, /3, /4, /2 the list is /4 /3 /2 /1 after
    // four names; the repeated /2 then moves to the head and nothing drops out.
    for (const QString& name : c.opened) recent.AddToHistory(name);
    EXPECT_EQ(recent.History(), c.expected);
  }
}

TEST(RecentFilesTest, TheMenuShowsNumberedItemsWithTheFullNameAsHint) {
  QMenu menu;
  QAction* exit = menu.addAction(QStringLiteral("В&ыход"));
  TRecentFiles recent;
  recent.PlaceInMenu(&menu, exit);
  // Four history items, the separator and the exit item make six, because actions() counts hidden
  // actions too. The indexes below rely on this size.
  ASSERT_EQ(menu.actions().size(), 6);
  EXPECT_EQ(menu.actions()[0]->objectName(), QStringLiteral("History1"));
  EXPECT_EQ(menu.actions()[4], recent.HistoryEnd());
  EXPECT_TRUE(recent.HistoryEnd()->isSeparator());
  EXPECT_EQ(menu.actions()[5], exit);

  // Empty: no items and no separator.
  EXPECT_TRUE(VisibleCaptions(recent).isEmpty());
  EXPECT_FALSE(recent.HistoryEnd()->isVisible());

  recent.AddToHistory("/home/u/one.okb");
  recent.AddToHistory("/home/u/R&D.okb");
  // Qt takes a single & as a shortcut mark, so the one in R&D is doubled in the caption, while the
  // hints keep the raw name.
  EXPECT_EQ(VisibleCaptions(recent), (QStringList{"&1 /home/u/R&&D.okb", "&2 /home/u/one.okb"}));
  EXPECT_EQ(recent.HistoryItem(0)->toolTip(), QStringLiteral("/home/u/R&D.okb"));
  EXPECT_EQ(recent.HistoryItem(1)->statusTip(), QStringLiteral("/home/u/one.okb"));
  EXPECT_TRUE(recent.HistoryEnd()->isVisible());

  for (const char* name : {"/3", "/4", "/5", "/6"}) recent.AddToHistory(name);
  EXPECT_EQ(VisibleCaptions(recent), (QStringList{"&1 /6", "&2 /5", "&3 /4", "&4 /3"}));

  recent.SetHistory({"/x"});
  EXPECT_EQ(VisibleCaptions(recent), QStringList{"&1 /x"});
  recent.SetHistory({});
  EXPECT_FALSE(recent.HistoryEnd()->isVisible());
}

TEST(RecentFilesTest, ChoosingAnItemNamesItsFileAndAFailedLoadKeepsTheEntry) {
  TRecentFiles recent;
  recent.SetHistory({"/a", "/b", "/a"});  // as a configuration lists it
  EXPECT_EQ(recent.History(), (QStringList{"/a", "/b", "/a"}));
  QSignalSpy spy(&recent, &TRecentFiles::HistoryChosen);
  recent.HistoryItem(1)->trigger();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].toInt(), 1);
  EXPECT_EQ(spy[0][1].toString(), QStringLiteral("/b"));
  EXPECT_EQ(recent.History(), (QStringList{"/a", "/b", "/a"}));  // nothing loaded: unchanged

  // A successful load moves the entry to the head.
  recent.AddToHistory("/b");
  // Only the entry equal to the added name is taken out; the doubled /a stays.
  EXPECT_EQ(recent.History(), (QStringList{"/b", "/a", "/a"}));
}

}  // namespace
