/*
 * Shows a fixed-size box of program details whose two address labels act as links. The constructor
 * picks one of two text tables, builds the labels and rules, and installs the box itself as event
 * filter on its children. From then on pointer moves reach eventFilter, which has SetLinkState
 * recolour both links together, and a left release on a link hands its text to the desktop. Moves
 * over the box's bare margins arrive in mouseMoveEvent instead. Each showing puts the focus on OK
 * and centres the box again.
 */
#include "AboutBox.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include "DesktopIntegration.h"

namespace {

// One program's set of texts, as UTF-8 literals. The tables below fill it by position, so a field
// added or moved here has to be added or moved in both.
struct TAboutTexts {
  const char* productName;
  const char* version;
  const char* label1;
  const char* label2;
  const char* author;
  const char* where;
  const char* comments;
  const char* url;
  const char* email;
};

// The credits name the project, not a person or an institution; the
// addresses are the project's placeholders.
constexpr char kWhere[] = "Проект Ostrel, 2026";

constexpr TAboutTexts kConsultationTexts = {
    "\"Ostrel + 2.0\"",
    "v2.0",
    "Проект Ostrel",
    "Группа разработчиков",
    "Переработка программы: проект Ostrel",
    kWhere,
    "Научный руководитель: совет проекта Ostrel",
    "",
    "",
};

constexpr TAboutTexts kEditorTexts = {
    "\"Редактор  баз  знаний\"",
    "v1.0",
    "Домашняя страница :",
    "Послать сообщение по E-Mail :",
    "Проект Ostrel",
    kWhere,
    "Программа  предназначена для создания и редактирования     баз     знаний      Ostrel.",
    "https://ostrel.github.io",
    "ostrel@ostrel.github.io",
};

// The box's client area at least; larger when the system font needs it.
constexpr int kMinimumWidth = 286;
constexpr int kMinimumHeight = 215;

const QColor kLinkColour = Qt::blue;
const QColor kHotLinkColour = Qt::red;

// The text is decoded as UTF-8, which the Cyrillic needs, and shown as plain text, so no character
// in it is taken for markup. The object name has to stay within Latin-1.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text, bool bold) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QFrame* NewBevel(QWidget* parent, const char* name) {
  auto* bevel = new QFrame(parent);
  bevel->setObjectName(QString::fromLatin1(name));
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  return bevel;
}

void SetColour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

}  // namespace

// CustomizeWindowHint drops the default title-bar controls, leaving those listed. Each widget is
// created with the box or Panel1 as its parent, so Qt deletes it with the box.
TAboutBox::TAboutBox(Program program, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  const TAboutTexts& texts = program == Program::Editor ? kEditorTexts : kConsultationTexts;
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("О программе"));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  Panel1->setFrameShadow(QFrame::Sunken);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setFixedSize(32, 32);
  ProgramIcon->setPixmap((program == Program::Editor ? okb::EditorIcon() : okb::OstrelIcon()).pixmap(32, 32));
  ProductName = NewLabel(Panel1, "ProductName", texts.productName, true);
  Label3 = NewLabel(Panel1, "Label3", texts.version, false);
  LabelAuthor = NewLabel(Panel1, "LabelAuthor", texts.author, true);
  LabelWhere = NewLabel(Panel1, "LabelWhere", texts.where, true);
  Label1 = NewLabel(Panel1, "Label1", texts.label1, false);
  Label2 = NewLabel(Panel1, "Label2", texts.label2, false);
  LabelAuthorURL = NewLabel(Panel1, "LabelAuthorURL", texts.url, true);
  LabelAuthorEMail = NewLabel(Panel1, "LabelAuthorEMail", texts.email, true);
  Comments = NewLabel(Panel1, "Comments", texts.comments, true);
  Comments->setWordWrap(true);
  for (QLabel* link : {LabelAuthorURL, LabelAuthorEMail}) {
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    // The pointer's alone: the focus stays on OK, so Enter closes the box
    // and never opens a link.
    link->setFocusPolicy(Qt::NoFocus);
  }
  // Null matches neither link, so both start in the resting colour. Both labels have to exist by
  // now, because SetLinkState uses them without a test.
  SetLinkState(nullptr);

  auto* top = new QHBoxLayout;
  top->addWidget(ProgramIcon, 0, Qt::AlignTop);
  top->addWidget(ProductName, 1, Qt::AlignVCenter);
  top->addWidget(Label3, 0, Qt::AlignRight | Qt::AlignVCenter);
  auto* links = new QGridLayout;
  links->addWidget(Label1, 0, 0);
  links->addWidget(LabelAuthorURL, 0, 1);
  links->addWidget(Label2, 1, 0);
  links->addWidget(LabelAuthorEMail, 1, 1);
  links->setColumnStretch(1, 1);
  auto* panel = new QVBoxLayout(Panel1);
  panel->addLayout(top);
  QFrame* bevel1 = NewBevel(Panel1, "Bevel1");
  panel->addWidget(bevel1);
  panel->addWidget(LabelAuthor);
  panel->addWidget(LabelWhere);
  QFrame* bevel2 = NewBevel(Panel1, "Bevel2");
  panel->addWidget(bevel2);
  panel->addLayout(links);
  QFrame* bevel3 = NewBevel(Panel1, "Bevel3");
  panel->addWidget(bevel3);
  panel->addWidget(Comments);
  panel->addStretch(1);

  QFrame* bevel4 = NewBevel(this, "Bevel4");
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1, 1);
  layout->addWidget(bevel4);
  layout->addLayout(buttons);

  // Every part of the box reports pointer moves. Those with a handler set
  // the links' colours; the version label, the rules and the button swallow
  // theirs, so a link keeps its colour while the pointer crosses them.
  setMouseTracking(true);
  for (QWidget* widget : std::initializer_list<QWidget*>{
           Panel1, ProgramIcon, ProductName, Label3, LabelAuthor, LabelWhere, Label1, Label2, LabelAuthorURL,
           LabelAuthorEMail, Comments, bevel1, bevel2, bevel3, bevel4, OKButton}) {
    // Without tracking, Qt reports moves only while a button is held. A child added later needs a
    // place in this list for eventFilter to see it, and one in that method's own list if it should
    // reset the links.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }

  // Fixed size: the design size, or what the texts need in the system font.
  const int width = qMax(kMinimumWidth, layout->sizeHint().width());
  // Comments wraps, so the height depends on the width chosen above; the plain hint serves when
  // heightForWidth gives no positive answer. With a width hint of 340 and a height of 190 for it,
  // the box becomes 340 x 215.
  const int height = qMax(kMinimumHeight, layout->heightForWidth(width) > 0 ? layout->heightForWidth(width)
                                                                             : layout->sizeHint().height());
  setFixedSize(width, height);
}

// Sets both links on every call, so at most one is hot and the caller need not know which was
// before. Unsetting the cursor lets the label use its parent's again.
void TAboutBox::SetLinkState(QLabel* hot) {
  for (QLabel* link : {LabelAuthorURL, LabelAuthorEMail}) {
    SetColour(link, link == hot ? kHotLinkColour : kLinkColour);
    if (link == hot) {
      link->setCursor(Qt::PointingHandCursor);
    } else {
      link->unsetCursor();
    }
  }
}

void TAboutBox::Panel1MouseMove() { SetLinkState(nullptr); }

void TAboutBox::LabelAuthorURLMouseMove() { SetLinkState(LabelAuthorURL); }

void TAboutBox::LabelAuthorEMailMouseMove() { SetLinkState(LabelAuthorEMail); }

void TAboutBox::LabelAuthorURLClick() {
  if (LabelAuthorURL->text().isEmpty()) return;  // nothing to open
  // Strict mode does no repair: a malformed text gives an invalid URL instead of a guessed one.
  QDesktopServices::openUrl(QUrl(LabelAuthorURL->text(), QUrl::StrictMode));
}

void TAboutBox::LabelAuthorEMailClick() {
  if (LabelAuthorEMail->text().isEmpty()) return;
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + LabelAuthorEMail->text(), QUrl::StrictMode));
}

// Returning true ends an event here, so neither the child nor its parents get it. That is how a
// move over the version label or a rule leaves the colours as they were.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      if (watched == LabelAuthorURL) {
        LabelAuthorURLMouseMove();
      } else if (watched == LabelAuthorEMail) {
        LabelAuthorEMailMouseMove();
      } else if (watched == Panel1 || watched == ProgramIcon || watched == ProductName || watched == LabelAuthor ||
                 watched == Comments || watched == LabelWhere || watched == Label1 || watched == Label2) {
        Panel1MouseMove();
      }
      // The button needs its moves while pressed; unhandled ones reach
      // mouseMoveEvent, which leaves the links alone over a child.
      return watched != OKButton;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == LabelAuthorURL) {
          LabelAuthorURLClick();
          return true;
        }
        if (watched == LabelAuthorEMail) {
          LabelAuthorEMailClick();
          return true;
        }
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

// The size was fixed in the constructor, so rect() is final here. A 286 x 215 box on a 1920 x 1040
// area at the origin has its centre at (142, 107) against (959, 519) and moves to (817, 412).
void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  OKButton->setFocus();
  // Centred on the desktop, not on the window that opened it.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
  // Resets the links only over the box's own surface. A move passed up by OK finds the button as
  // child and changes nothing.
  if (childAt(event->position().toPoint()) == nullptr) Panel1MouseMove();
  QDialog::mouseMoveEvent(event);
}
