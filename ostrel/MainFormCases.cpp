/*
 * Saves the current consultation as a case file and replays a case from one, through two menu
 * actions that are enabled together with the protocol-saving action. Saving goes from the session
 * to a case, to the bytes of the file, to an atomic write. Opening reads the file under a progress
 * dialog, checks it against the loaded base, asks which case to take if there are several, checks
 * that case against the session and only then replays it. The digest of the base file, taken when
 * the base is shown, links the two directions: it is written into saved files and compared on
 * opening.
 */
#include "MainFormCases.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QScreen>
#include <QVBoxLayout>
#include <malloc.h>

#include <algorithm>
#include <ctime>

#include "AtomicFile.h"
#include "CaseReplay.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "MainActions.h"
#include "MainForm.h"
#include "Protocol.h"
#include "UserDialogs.h"

namespace {

// Converts Windows-1251 text to a QString by way of UTF-8.
QString FromCp1251(const std::string& text) { return QString::fromUtf8(okb::Cp1251ToUtf8(text)); }

const QString& CaseFilter() {
  static const QString filter = QStringLiteral("Файлы случаев (*.csv);;Все файлы (*)");
  return filter;
}

}  // namespace

// Rows are added in the order of cases, so a row number is also an index into that vector. The
// dialog copies the texts it shows and keeps no reference to the cases.
TFormChooseCase::TFormChooseCase(const std::vector<okb::TCase>& cases, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormChooseCase"));
  setWindowTitle(QStringLiteral("Выбор случая"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("В файле несколько случаев. Выберите случай для воспроизведения:"), this);
  label->setWordWrap(true);
  layout->addWidget(label);
  ListBoxCases = new QListWidget(this);
  ListBoxCases->setObjectName(QStringLiteral("ListBoxCases"));
  // Rows of one height are laid out without measuring each: a file may hold
  // a hundred thousand cases.
  ListBoxCases->setUniformItemSizes(true);
  for (const okb::TCase& c : cases) {
    ListBoxCases->addItem(QStringLiteral("Строка %1: %2 (ответов: %3)")
                              .arg(c.row)
                              .arg(QString::fromUtf8(c.name.c_str()))
                              .arg(c.answers.size()));
  }
  // With the first row current, pressing OK at once already gives a valid choice.
  ListBoxCases->setCurrentRow(0);
  layout->addWidget(ListBoxCases);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ListBoxCases, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  layout->addWidget(buttons);
  // Wide enough for the longest name, within the screen.
  const QFontMetrics metrics(ListBoxCases->font());
  // The width never starts below 50 average characters, so short names still give a readable
  // window.
  int widest = metrics.averageCharWidth() * 50;
  // The first rows measured, as the window opens showing them.
  constexpr int kMeasured = 200;
  for (int k = 0; k < ListBoxCases->count(); ++k) {
    // Every row gets its full text as a tooltip, because a row past the measured ones, or one
    // wider than the screen allows, may be cut off.
    ListBoxCases->item(k)->setToolTip(ListBoxCases->item(k)->text());
    if (k < kMeasured) widest = std::max(widest, metrics.horizontalAdvance(ListBoxCases->item(k)->text()));
  }
  const QRect screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
  // The height allows nine lines beyond the rows, so 3 cases ask for 12 line heights. On an
  // available area of 1920 by 1040 the window stops at 1728 by 832, and the list scrolls.
  resize(std::min(widest + metrics.averageCharWidth() * 8, screen.width() * 9 / 10),
         std::min(metrics.height() * (ListBoxCases->count() + 9), screen.height() * 8 / 10));
}

// Gives -1 when no row is current, so callers must test it before indexing.
int TFormChooseCase::ChosenRow() const { return ListBoxCases->currentRow(); }

// The form's Actions() must already hold ActionSaveLog here. Both new actions start disabled and
// stay so until that action next signals a change. The form owns this object and both actions.
TMainFormCases::TMainFormCases(TMainForm& form, TUserDialogs& dialogs)
    : QObject(&form), form_(form), dialogs_(dialogs) {
  ActionSaveCase = new QAction(&form);
  ActionSaveCase->setObjectName(QStringLiteral("ActionSaveCase"));
  SetActionTexts(ActionSaveCase, QStringLiteral("Сохранить с&лучай..."),
                 QStringLiteral("Сохранить ответы консультации в файле случая"));
  ActionOpenCase = new QAction(&form);
  ActionOpenCase->setObjectName(QStringLiteral("ActionOpenCase"));
  SetActionTexts(ActionOpenCase, QStringLiteral("От&крыть случай..."),
                 QStringLiteral("Воспроизвести консультацию из файла случая"));
  for (QAction* action : {ActionSaveCase, ActionOpenCase}) {
    action->setEnabled(false);
    form.addAction(action);
  }
  // Both need a base, as saving a protocol does.
  QAction* saveLog = form.Actions().ActionSaveLog;
  // QAction signals changed for any property, not only for enabling, so the handler copies the
  // state instead of toggling it.
  connect(saveLog, &QAction::changed, this, [this, saveLog] {
    ActionSaveCase->setEnabled(saveLog->isEnabled());
    ActionOpenCase->setEnabled(saveLog->isEnabled());
  });
  connect(ActionSaveCase, &QAction::triggered, this, &TMainFormCases::ActionSaveCaseExecute);
  connect(ActionOpenCase, &QAction::triggered, this, &TMainFormCases::ActionOpenCaseExecute);
  connect(&form, &TMainForm::KnowledgeBaseShown, this, &TMainFormCases::KnowledgeBaseShown);
}

void TMainFormCases::PlaceInMenu(QMenu* menu) const {
  menu->addAction(ActionSaveCase);
  menu->addAction(ActionOpenCase);
}

void TMainFormCases::KnowledgeBaseShown(const QString& fileName) {
  // The digest describes the file as it was when the base was shown; saving and opening cases
  // reuse it without reading the base again.
  digest_ = okb::FileDigest(QFile::encodeName(fileName).toStdString());
}

void TMainFormCases::Fail(const QString& text) {
  dialogs_.Message(&form_, text, FromCp1251(okb::ErrorCaption()), QMessageBox::Critical);
}

// The first save proposes a name beside the base: for "kb.v2.dat" it is "kb.v2-случай.csv", since
// only the last suffix is dropped. Later saves propose the last chosen name, even if writing it
// failed.
void TMainFormCases::ActionSaveCaseExecute() {
  const okb::TConsultationSession& session = form_.Session();
  if (!session.KnowledgeBaseLoaded()) return;
  const QFileInfo base(form_.CurrentFileName());
  TFileRequest request;
  request.caption = QStringLiteral("Сохранение случая");
  request.filter = CaseFilter();
  request.defaultSuffix = QStringLiteral("csv");
  if (!savedFileName_.isEmpty()) {
    request.directory = QFileInfo(savedFileName_).absolutePath();
    request.selectedFile = savedFileName_;
  } else {
    request.directory = base.absolutePath();
    request.selectedFile = base.completeBaseName() + QStringLiteral("-случай.csv");
  }
  QString fileName = dialogs_.SaveFileName(&form_, request);
  if (fileName.isEmpty()) return;
  // Only a name without a suffix is extended: "answers" becomes "answers.csv", while "answers.txt"
  // stays as typed.
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".csv");
  savedFileName_ = fileName;

  // The protocol's date is in Windows-1251, but a case's name is UTF-8, so it is converted before
  // the two parts are joined.
  const std::string when = okb::Cp1251ToUtf8(okb::ProtocolDateTime(std::time(nullptr)));
  const okb::TCase c = okb::CaseOfSession(session, "Консультация " + when);
  // The base's name goes into the file only together with a digest; without one it is left empty.
  const std::string name = digest_.empty() ? std::string() : base.fileName().toStdString();
  const std::string bytes = okb::WriteCaseFile({c}, name, digest_, &session.Preferences());
  int errorNumber = 0;
  if (okb::WriteFileAtomically(QFile::encodeName(fileName).toStdString(), bytes.data(), bytes.size(), &errorNumber) !=
      0) {
    Fail(QStringLiteral("Не удалось сохранить случай в файле\n%1\n%2")
             .arg(fileName, QString::fromUtf8(okb::FileErrorReasonUtf8(errorNumber))));
  }
}

void TMainFormCases::ActionOpenCaseExecute() {
  okb::TConsultationSession& session = form_.Session();
  if (!session.KnowledgeBaseLoaded()) return;
  TFileRequest request;
  request.caption = QStringLiteral("Открытие случая");
  request.filter = CaseFilter();
  request.directory = openedFileName_.isEmpty() ? QFileInfo(form_.CurrentFileName()).absolutePath()
                                                : QFileInfo(openedFileName_).absolutePath();
  const QString fileName = dialogs_.OpenFileName(&form_, request);
  if (fileName.isEmpty()) return;
  openedFileName_ = fileName;

  okb::TCaseFileResult fault;
  // Captures fault by reference, so the message shows whatever the latest failed step put there.
  const auto refuse = [&] {
    Fail(QStringLiteral("Не удалось открыть случай из файла\n%1\n%2").arg(fileName, QString::fromUtf8(fault.Text().c_str())));
  };
  okb::TCase chosenCase;
  bool refused = false;
  {
    // Only the chosen case outlives the choice: a file of many cases is
    // given back to the system before the replay, or the refusal.
    struct TGiveBackOnExit {
      // Declared before file and therefore destroyed after it: the cases are freed first, and only
      // then can malloc_trim return their memory to the system. This holds for the early returns
      // too.
      ~TGiveBackOnExit() { malloc_trim(0); }
    } giveBack;
    okb::TCaseFile file;
    fault = ReadWithProgress(fileName, file);
    // Cancelling is the user's own choice, so it ends without a message and leaves the session
    // untouched.
    if (fault.Cancelled()) return;
    // The checks stop at the first failure, so fault keeps that reason and the scale is adapted
    // only in a file that passed the base check.
    refused = !fault.Ok() || !okb::CheckCaseFileBase(file, digest_, fault) ||
              !okb::AdaptCaseFileScale(file, session.Preferences(), fault);
    if (!refused) {
      std::size_t chosen = 0;
      if (file.cases.size() > 1) {
        TFormChooseCase choice(file.cases, &form_);
        if (dialogs_.Exec(&choice) != QDialog::Accepted || choice.ChosenRow() < 0) return;
        chosen = static_cast<std::size_t>(choice.ChosenRow());
      }
      // Moved out of file so that it survives the end of this block. A file with one case takes
      // index 0 without asking.
      chosenCase = std::move(file.cases[chosen]);
    }
  }
  // Said once the file's memory is given back, not while it is held.
  if (refused) {
    refuse();
    return;
  }
  // Checked before the confirmation below, so nobody is asked to give up answers for a case that
  // cannot be replayed.
  if (!okb::CheckCase(session, chosenCase, fault)) {
    refuse();
    return;
  }
  // Answers typed so far are not thrown away without a word.
  if (!session.ProcessedRows().empty() &&
      dialogs_.Message(&form_, QStringLiteral("Ответы текущей консультации будут заменены ответами случая.\nПродолжить?"),
                       QStringLiteral("Подтвердите"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  if (!okb::ReplayCase(session, chosenCase, fault)) refuse();
}

// Fills file and returns the reader's result, in which a cancelled reading is told apart from a
// failed one.
okb::TCaseFileResult TMainFormCases::ReadWithProgress(const QString& fileName, okb::TCaseFile& file) {
  // A file of many cases takes seconds: the window says it is busy, shows how
  // far the reading is, and lets it be stopped.
  QProgressDialog progress(QStringLiteral("Чтение файла случаев\n%1").arg(QFileInfo(fileName).fileName()),
                           QStringLiteral("Отмена"), 0, 1000, &form_);
  progress.setObjectName(QStringLiteral("ProgressCaseFile"));
  progress.setWindowTitle(QStringLiteral("Открытие случая"));
  // Events are processed during the reading, so the main window must be blocked or its commands
  // could run in the middle of it.
  progress.setWindowModality(Qt::WindowModal);
  // A reading that ends within half a second shows no dialog at all.
  progress.setMinimumDuration(500);
  // Otherwise reaching 1000 would reset and hide the dialog before the reader has returned.
  progress.setAutoReset(false);
  // Wide enough for its title beside the window manager's buttons.
  progress.setMinimumWidth(progress.fontMetrics().horizontalAdvance(progress.windowTitle()) * 2 + 160);
  progress.setValue(0);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  okb::TCaseFileResult read = okb::ReadCaseFile(
      QFile::encodeName(fileName).toStdString(), file, [&progress](std::uint64_t done, std::uint64_t total) {
        // Progress is scaled to thousandths so that 64-bit counts fit the dialog's int range:
        // 3,000,000 of 12,000,000 gives 250. A zero total would divide by zero and shows 0
        // instead.
        progress.setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        // Lets a click on the cancel button arrive; the next line then answers false, which tells
        // the reader to stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
      });
  // Override cursors form a stack, so each set needs its restore. It is done here, before the
  // caller opens a message or the choice of cases.
  QApplication::restoreOverrideCursor();
  return read;
}
