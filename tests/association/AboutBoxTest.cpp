/*
 * Checks the about box of both programs: its texts and fonts, the colour and cursor of its two
 * links, what a click on them opens and which keys close it. Mouse events are built by hand and
 * sent straight to one child widget, so the hover and click tests need no window on the screen;
 * the key test and the OK test do show the box. Addresses handed to the desktop land in a
 * UrlRecorder, which has to exist before the first click. As that class has Q_OBJECT in a source
 * file, the moc output is included at the end.
 */
#include "AboutBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

// Takes the addresses the box asks the desktop to open, so no browser or
// mail program starts.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() {
    for (const char* scheme : {"http", "https", "mailto"}) {
      // Qt finds the slot by this name when an address is opened, so the string must match the
      // slot below letter for letter.
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Record");
    }
  }
  ~UrlRecorder() override {
    // Handlers hold for the whole process, not for one test; this list must name the same schemes
    // as the constructor's.
    for (const char* scheme : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  QList<QUrl> urls;

 public slots:
  void Record(const QUrl& url) { urls.append(url); }
};

// Qt drops a move with no button held for a widget without mouse tracking, so a link that reacts
// also shows that tracking is on. sendEvent returns after delivery, so the colours can be read at
// once.
void MoveOver(QWidget* widget) {
  QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

void Click(QWidget* widget) {
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    // The second button argument is the state after the event: left still held after the press,
    // nothing held after the release.
    QMouseEvent event(type, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
}

QColor Colour(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

TEST(AboutBoxTest, TextsOfBothPrograms) {
  struct Case {
    TAboutBox::Program program;
    const char* productName;
    const char* version;
    const char* label1;
    const char* label2;
    const char* comments;
    const char* url;
    const char* email;
  };
  // Label1 and Label2 are captions of the two links in the editor; the consultation box uses them
  // for its credits and leaves both links empty. The runs of spaces count, as the texts are
  // compared exactly.
  const Case cases[] = {
      {TAboutBox::Program::Consultation, "\"Ostrel + 2.0\"", "v2.0", "Проект Ostrel", "Группа разработчиков",
       "Научный руководитель: совет проекта Ostrel", "", ""},
      {TAboutBox::Program::Editor, "\"Редактор  баз  знаний\"", "v1.0", "Домашняя страница :",
       "Послать сообщение по E-Mail :",
       "Программа  предназначена для создания и редактирования     баз     знаний      Ostrel.",
       "https://ostrel.github.io", "ostrel@ostrel.github.io"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.productName);
    TAboutBox box(c.program);
    EXPECT_EQ(box.objectName(), QStringLiteral("AboutBox"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(box.ProductName->text(), QString::fromUtf8(c.productName));
    EXPECT_EQ(box.Label3->text(), QString::fromUtf8(c.version));
    EXPECT_EQ(box.Label1->text(), QString::fromUtf8(c.label1));
    EXPECT_EQ(box.Label2->text(), QString::fromUtf8(c.label2));
    EXPECT_EQ(box.Comments->text(), QString::fromUtf8(c.comments));
    EXPECT_EQ(box.LabelAuthorURL->text(), QString::fromUtf8(c.url));
    EXPECT_EQ(box.LabelAuthorEMail->text(), QString::fromUtf8(c.email));
    // The credits name the project.
    EXPECT_TRUE(box.LabelAuthor->text().contains(QStringLiteral("Ostrel")));
    EXPECT_EQ(box.LabelWhere->text(), QStringLiteral("Проект Ostrel, 2026"));
    EXPECT_EQ(box.OKButton->text(), QStringLiteral("OK"));
    EXPECT_TRUE(box.OKButton->isDefault());
    for (QLabel* bold : {box.ProductName, box.LabelAuthor, box.LabelWhere, box.Comments, box.LabelAuthorURL}) {
      EXPECT_TRUE(bold->font().bold()) << bold->objectName().toStdString();
    }
    EXPECT_TRUE(box.LabelAuthorEMail->font().underline());
    EXPECT_TRUE(box.Comments->wordWrap());
    EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
    EXPECT_EQ(box.ProgramIcon->size(), QSize(32, 32));
    // The size may exceed 286 by 215 but not fall below it. Equal minimum and maximum sizes,
    // checked next, keep the user from resizing the box.
    EXPECT_GE(box.width(), 286);
    EXPECT_GE(box.height(), 215);
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
  }
}

TEST(AboutBoxTest, LinksFollowThePointer) {
  TAboutBox box(TAboutBox::Program::Editor);
  // The expected cursor is derived from the expected colour: for red and blue the address must
  // show the pointing hand and the mail link the arrow.
  const auto expectLinks = [&](QColor url, QColor email) {
    EXPECT_EQ(Colour(box.LabelAuthorURL), url);
    EXPECT_EQ(Colour(box.LabelAuthorEMail), email);
    EXPECT_EQ(box.LabelAuthorURL->cursor().shape(), url == Qt::red ? Qt::PointingHandCursor : Qt::ArrowCursor);
    EXPECT_EQ(box.LabelAuthorEMail->cursor().shape(), email == Qt::red ? Qt::PointingHandCursor : Qt::ArrowCursor);
  };
  expectLinks(Qt::blue, Qt::blue);
  MoveOver(box.LabelAuthorURL);
  expectLinks(Qt::red, Qt::blue);
  // Going straight from one link to the other must also turn the first one blue again.
  MoveOver(box.LabelAuthorEMail);
  expectLinks(Qt::blue, Qt::red);
  // The version label and the button have no handler: the link stays red.
  MoveOver(box.Label3);
  MoveOver(box.OKButton);
  expectLinks(Qt::blue, Qt::red);
  // Each round makes the address red first, so every widget has to reset it by its own move and
  // not by that of the one before.
  for (QWidget* cold : std::initializer_list<QWidget*>{box.Panel1, box.ProductName, box.LabelAuthor, box.Comments,
                                                       box.LabelWhere, box.Label1, box.Label2, box.ProgramIcon}) {
    SCOPED_TRACE(cold->objectName().toStdString());
    MoveOver(box.LabelAuthorURL);
    MoveOver(cold);
    expectLinks(Qt::blue, Qt::blue);
  }
}

TEST(AboutBoxTest, LinkClicksOpenThroughTheDesktop) {
  UrlRecorder recorder;
  TAboutBox editor(TAboutBox::Program::Editor);
  Click(editor.LabelAuthorURL);
  Click(editor.LabelAuthorEMail);
  // Asserted rather than expected, because the next two lines index the list.
  ASSERT_EQ(recorder.urls.size(), 2);
  EXPECT_EQ(recorder.urls[0], QUrl(QStringLiteral("https://ostrel.github.io")));
  // The label shows the bare address, so the box itself has to put "mailto:" before it.
  EXPECT_EQ(recorder.urls[1], QUrl(QStringLiteral("mailto:ostrel@ostrel.github.io")));

  // The consultation program's links are empty: nothing to open.
  TAboutBox consultation(TAboutBox::Program::Consultation);
  // The click methods are called directly, so the empty case is reached without depending on the
  // mouse. The count stays at the editor's two.
  consultation.LabelAuthorURLClick();
  consultation.LabelAuthorEMailClick();
  EXPECT_EQ(recorder.urls.size(), 2);
}

// Enter and Space close the box from wherever Tab can take the focus; the
// links never have it.
TEST(AboutBoxTest, KeysPressOkAndNeverOpenALink) {
  UrlRecorder recorder;
  // Two programs, three keys and zero to two Tabs make 18 boxes; each round needs a new one
  // because the key closes it.
  for (TAboutBox::Program program : {TAboutBox::Program::Editor, TAboutBox::Program::Consultation}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      for (int tabs = 0; tabs < 3; ++tabs) {
        SCOPED_TRACE(testing::Message() << "program " << int(program) << ", key " << key << ", tabs " << tabs);
        TAboutBox box(program);
        EXPECT_TRUE(box.OKButton->isDefault());
        box.show();
        box.activateWindow();
        // Without an active window focusWidget() can be null, and the key clicks below would have
        // no target.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        for (int i = 0; i < tabs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), box.OKButton);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_FALSE(box.isVisible());
        EXPECT_EQ(box.result(), QDialog::Accepted);
      }
    }
  }
  EXPECT_TRUE(recorder.urls.isEmpty());
}

TEST(AboutBoxTest, OkCloses) {
  TAboutBox box(TAboutBox::Program::Consultation);
  box.show();
  box.OKButton->click();
  EXPECT_FALSE(box.isVisible());
  // A new or rejected dialog has the result 0, so this tells acceptance from a mere close.
  EXPECT_EQ(box.result(), QDialog::Accepted);
}

}  // namespace

#include "AboutBoxTest.moc"
