/*
 * Puts a menu with two commands into the editor window, both of which set a file of cases against
 * the knowledge base text being edited. Each command asks for the file, loads the text as it
 * stands in the editor into a local engine, reads the cases and takes a template from the loaded
 * engine, in that order. One command then computes probabilities from the cases and, once the user
 * agrees, replaces the outcome section; the other leaves the text alone and lists the
 * disagreements in a dock whose rows lead to places in the text. A fault in the text or the cases
 * is told in a message and ends the command before text or dock is changed. The two commands share
 * the last chosen file name, so the second file dialog starts where the first ended.
 */
#include "CaseLearningMenu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <string>
#include <vector>

#include "CaseLearning.h"
#include "CaseReplay.h"
#include "EditorAssist.h"
#include "EditorMain.h"
#include "EditorText.h"
#include "ResultCodes.h"
#include "KnowledgeBaseDocument.h"
#include "KnowledgeBaseOutline.h"
#include "LocationDock.h"
#include "MemoryLoad.h"
#include "Ostrel.h"
#include "QtText.h"
#include "UserDialogs.h"

namespace {

const QString kLearnCaption = QStringLiteral("Обучение по случаям");
const QString kErrorCaption = QStringLiteral("Ошибка!");

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// Override cursors form a stack in Qt, so each push needs exactly one pop. The destructor does it
// on every way out of the scope, early returns included; a copy would pop a cursor it never
// pushed, hence no copying.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Where the parts of a text that loads stand, for the rows of the list.
class TPlaces : public okb::TOutlineVisitor {
 public:
  // ifTrue and ifFalse run parallel to the entries of the outcome, so one entry index serves both.
  struct TOutcomePlaces {
    okb::TTextPlace name;
    std::vector<okb::TTextPlace> ifTrue;
    std::vector<okb::TTextPlace> ifFalse;
  };
  void Evidence(const okb::TOutlineEvidence& e) override {
    // The vector is indexed by evidence number, and gaps are filled with 0, which stands for no
    // known line. If the first evidence seen has number 3, the size becomes 4 and elements 0 to 2
    // hold 0. Negative numbers are passed over, and a repeated number keeps the line seen last.
    if (e.number >= 0 && static_cast<std::size_t>(e.number) >= evidenceLines.size()) {
      evidenceLines.resize(static_cast<std::size_t>(e.number) + 1, 0);
    }
    if (e.number >= 0) evidenceLines[static_cast<std::size_t>(e.number)] = e.line;
  }
  void Outcome(const okb::TOutlineOutcome& o) override {
    TOutcomePlaces p;
    p.name = o.name;
    for (const okb::TOutlineEntry& e : o.entries) {
      p.ifTrue.push_back(e.ifTrue.place);
      p.ifFalse.push_back(e.ifFalse.place);
    }
    // Outcomes are kept in the order of the visits, so their index here can be matched with the
    // outcome index of a disagreement.
    outcomes.push_back(std::move(p));
  }
  std::vector<std::int32_t> evidenceLines;
  std::vector<TOutcomePlaces> outcomes;
};

}  // namespace

TCaseLearningMenu::TCaseLearningMenu(TFormEditor* window, TUserDialogs& dialogs)
    : QObject(window), window_(window), dialogs_(dialogs) {
  // The window is the parent of the actions and the dock, so Qt deletes them with it and nothing
  // is freed here.
  ActionLearnFromCases = new QAction(QStringLiteral("&Обучить по случаям..."), window);
  ActionLearnFromCases->setObjectName(QStringLiteral("ActionLearnFromCases"));
  ActionLearnFromCases->setStatusTip(
      QStringLiteral("Вычислить вероятности базы знаний по файлу случаев с известными исходами"));
  connect(ActionLearnFromCases, &QAction::triggered, this, &TCaseLearningMenu::ActionLearnFromCasesExecute);
  ActionCaseDisagreements = new QAction(QStringLiteral("&Расхождения со случаями..."), window);
  ActionCaseDisagreements->setObjectName(QStringLiteral("ActionCaseDisagreements"));
  ActionCaseDisagreements->setStatusTip(
      QStringLiteral("Показать правила, вероятности которых сильнее всего расходятся с файлом случаев"));
  connect(ActionCaseDisagreements, &QAction::triggered, this, &TCaseLearningMenu::ActionCaseDisagreementsExecute);

  // After the help menu, so that the menus the window always had keep their
  // places; "С" is the help menu's key already.
  MenuCases = window->menuBar()->addMenu(QStringLiteral("С&лучаи"));
  MenuCases->setObjectName(QStringLiteral("MenuCases"));
  MenuCases->addAction(ActionLearnFromCases);
  MenuCases->addAction(ActionCaseDisagreements);

  DockDisagreements =
      new TLocationDock(QStringLiteral("Расхождения со случаями"), QStringLiteral("DockDisagreements"), window);
  window->addDockWidget(Qt::BottomDockWidgetArea, DockDisagreements);
  // Sharing a tab group with the warnings is possible only when the window has its Assist; without
  // it the dock stands alone in the bottom area. Either way it stays hidden until the
  // disagreements command has rows to show.
  if (window->Assist != nullptr) window->tabifyDockWidget(window->Assist->DockWarnings, DockDisagreements);
  DockDisagreements->hide();
  connect(DockDisagreements, &TLocationDock::PlaceRequested, window, &TFormEditor::PlaceCaret);
}

QString TCaseLearningMenu::AskCaseFile(const QString& caption) {
  TFileRequest request;
  request.caption = caption;
  request.filter = QStringLiteral("Файлы случаев (*.csv);;Все файлы (*)");
  // The dialog opens in the folder of the last case file, or else in that of the open text; with
  // neither, no directory is requested. Cancelling gives an empty name and keeps the remembered
  // file.
  request.selectedFile = lastCases_;
  if (!lastCases_.isEmpty()) {
    request.directory = QFileInfo(lastCases_).absolutePath();
  } else if (!window_->FileName().isEmpty()) {
    request.directory = QFileInfo(window_->FileName()).absolutePath();
  }
  const QString name = dialogs_.OpenFileName(window_, request);
  if (!name.isEmpty()) lastCases_ = name;
  return name;
}

namespace {

// The window's text loaded into engine, its bytes in bytes; false after
// telling the user why it does not load.
bool LoadOpenText(TFormEditor* window, TUserDialogs& dialogs, std::string& bytes, TOstrel& engine) {
  // The loader works on Windows-1251 bytes, so the text is converted first. A character that
  // cannot be converted is told with its line and column, and the engine is not touched.
  okb::TTextPosition bad;
  if (!okb::DocumentToCp1251(*window->RichEditKNBText->document(), bytes, &bad)) {
    dialogs.Message(window,
                    QString::fromStdString(okb::UnrepresentableCharacterText(bad.line, bad.column)),
                    kErrorCaption, QMessageBox::Critical);
    return false;
  }
  const okb::TResult loaded = okb::LoadKnowledgeBaseText(engine, bytes);
  const std::int32_t code = loaded.code;
  const std::int32_t line = loaded.line;
  const std::int32_t column = loaded.column;
  if (code == okb::kOk) return true;
  QString why;
  // Line and column carry a meaning for these first two codes only, so the other messages leave
  // them out.
  if (code == okb::kUnknownEvidence) {
    why = QStringLiteral("в правиле вывода ссылка на несуществующее свидетельство\n(%1 строка, %2 столбец)").arg(line).arg(column);
  } else if (code == okb::kSyntaxFault) {
    why = QStringLiteral("синтаксическая ошибка\n(%1 строка, %2 столбец)").arg(line).arg(column);
  } else if (code == okb::kDescriptionUnreadable) {
    why = QStringLiteral("не читается описание (строки до первой пустой строки)");
  } else {
    why = QStringLiteral("текст не читается как база знаний (код %1)").arg(code);
  }
  dialogs.Message(window, QStringLiteral("Текст базы знаний не загружается, сначала исправьте его:\n") + why,
                  kErrorCaption, QMessageBox::Critical);
  return false;
}

bool ReadCases(TFormEditor* window, TUserDialogs& dialogs, const QString& path, okb::TCaseFile& file,
               okb::TLearnOptions& options) {
  // The preferences have to be set before the scale of the file is adapted to them. They go back
  // to the caller inside options, so the later computation works with the same ones.
  SetDefaultPreferences(options.preferences);
  okb::TCaseFileResult fault = okb::ReadCaseFile(QFile::encodeName(path).toStdString(), file);
  // The scale is adapted only when the reading went well. Both steps report through the same
  // fault, so the message below tells whichever of them failed.
  if (fault.Ok() && okb::AdaptCaseFileScale(file, options.preferences, fault)) {
    return true;
  }
  dialogs.Message(window, QStringLiteral("Файл случаев «%1»:\n%2").arg(path, U(fault.Text())), kErrorCaption,
                  QMessageBox::Critical);
  return false;
}

// The open text loaded into engine and taken as the template, and the case
// file at path read; false, with the fault told, when either cannot be.
bool ReadTextAndCases(TFormEditor* window, TUserDialogs& dialogs, const QString& path, std::string& bytes,
                      TOstrel& engine, okb::TCaseFile& file, okb::TLearnOptions& options, okb::TLearnTemplate& texts) {
  // The text comes first, and the cases are not read when it does not load, so the user gets one
  // message at a time. The template may be taken only from an engine that has loaded.
  if (!LoadOpenText(window, dialogs, bytes, engine) || !ReadCases(window, dialogs, path, file, options)) return false;
  texts = okb::TemplateOfEngine(engine);
  return true;
}

void TellFault(TFormEditor* window, TUserDialogs& dialogs, const QString& path, const okb::TCaseFileResult& fault) {
  dialogs.Message(window, QStringLiteral("Файл случаев «%1»:\n%2").arg(path, U(fault.Text())), kErrorCaption,
                  QMessageBox::Critical);
}

QString Probability(float value) { return QString::fromStdString(okb::ProbabilityText(value)); }

}  // namespace

// True only when the text was replaced; cancelling the file dialog, a fault or the answer No gives
// false and leaves the text as it was.
bool TCaseLearningMenu::ActionLearnFromCasesExecute() {
  const QString path = AskCaseFile(kLearnCaption);
  if (path.isEmpty()) return false;
  std::string bytes;
  TOstrel engine;
  okb::TCaseFile file;
  okb::TLearnOptions options;
  okb::TLearnTemplate texts;
  okb::TLearnedBase learned;
  {
    // The block ends before the question is asked, so the user answers it with the normal cursor.
    TWaitCursor wait;
    if (!ReadTextAndCases(window_, dialogs_, path, bytes, engine, file, options, texts)) return false;
    okb::TCaseFileResult fault;
    if (!okb::LearnFromCases(file, texts, options, learned, fault)) {
      TellFault(window_, dialogs_, path, fault);
      return false;
    }
  }
  const okb::TLearnChanges c = okb::CompareLearned(texts, learned);
  QString summary = QStringLiteral("Вероятности будут вычислены по случаям файла «%1» (случаев: %2).\n\n")
                        .arg(QFileInfo(path).fileName())
                        .arg(learned.cases);
  summary += QStringLiteral("Правил изменится: %1\nПравил добавится: %2\nПравил уберётся: %3\n"
                            "Априорных вероятностей изменится: %4\n")
                 .arg(c.changed)
                 .arg(c.added)
                 .arg(c.removed)
                 .arg(c.priorsChanged);
  // The line is left out when the largest change is from a value to the same value. A negative
  // largestEvidence marks the prior of the outcome instead of one of its rules.
  if (c.hasLargest && c.largestFrom != c.largestTo) {
    const QString outcome = okb::FromCp1251(texts.outcomes[static_cast<std::size_t>(c.largestOutcome)].name);
    summary += c.largestEvidence < 0
                   ? QStringLiteral("Наибольшее изменение: «%1», априорная вероятность %2 → %3\n")
                         .arg(outcome, Probability(c.largestFrom), Probability(c.largestTo))
                   : QStringLiteral("Наибольшее изменение: «%1», свидетельство №%2: %3 → %4\n")
                         .arg(outcome)
                         .arg(c.largestEvidence)
                         .arg(Probability(c.largestFrom), Probability(c.largestTo));
  }
  if (!c.kept.empty()) {
    QStringList names;
    // The kept entries are indexes into the outcomes of the template, not names.
    for (const std::int32_t h : c.kept) names << QStringLiteral("«%1»").arg(okb::FromCp1251(texts.outcomes[static_cast<std::size_t>(h)].name));
    summary += QStringLiteral("Исходы, которых нет в случаях, останутся как написаны: %1\n").arg(names.join(QStringLiteral(", ")));
  }
  summary += QStringLiteral("\nЗаменить вероятности в тексте? Замену можно отменить командой «Отмена».");
  if (dialogs_.Message(window_, summary, kLearnCaption, QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::Yes) != QMessageBox::Yes) {
    return false;
  }

  // The description and the evidences stay as typed; the outcome section,
  // from its first line to the end, becomes the learned one.
  QTextDocument* document = window_->RichEditKNBText->document();
  // Blocks count from 0, and the 2 stands for the separating lines after the description and after
  // the evidences. With 3 description lines and 5 evidences, blocks 0 to 2 and 4 to 8 are taken, 3
  // and 9 separate, and the outcomes begin at 3 + 5 + 2 = 10.
  const int first = static_cast<int>(texts.description.size() + texts.evidences.size()) + 2;
  const QTextBlock start = document->findBlockByNumber(first);
  if (!start.isValid()) return false;
  const QTextBlock last = document->lastBlock();
  // An empty last block means that the text ended with a line break. It is remembered because the
  // replacement runs to the very end and would otherwise lose that break.
  const bool finalBreak = last.blockNumber() > first && last.text().isEmpty();
  std::string lines;
  for (const std::string& line : okb::LearnedOutcomeLines(texts, learned)) {
    if (!lines.empty()) lines += '\n';
    lines += line;
  }
  if (finalBreak) lines += '\n';
  QTextCursor cursor(document);
  // The edit block joins removal and insertion into one undo step, which the question promised.
  // Inserting over the selection replaces it, and each line feed starts a new block.
  cursor.beginEditBlock();
  cursor.setPosition(start.position());
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.insertText(okb::FromCp1251(lines));
  cursor.endEditBlock();
  window_->PlaceCaret(first + 1, 1);
  return true;
}

// True whenever the list is shown, even if the cases disagree with nothing.
bool TCaseLearningMenu::ActionCaseDisagreementsExecute() {
  const QString path = AskCaseFile(QStringLiteral("Расхождения со случаями"));
  if (path.isEmpty()) return false;
  std::string bytes;
  TOstrel engine;
  okb::TCaseFile file;
  okb::TLearnOptions options;
  okb::TLearnTemplate texts;
  okb::TDisagreements found;
  TPlaces places;
  {
    TWaitCursor wait;
    if (!ReadTextAndCases(window_, dialogs_, path, bytes, engine, file, options, texts)) return false;
    okb::TCaseFileResult fault;
    if (!okb::FindDisagreements(file, texts, options, found, fault)) {
      TellFault(window_, dialogs_, path, fault);
      return false;
    }
    // The scan goes over the very bytes the engine loaded, so its outcome and entry indexes fit
    // those in the findings.
    okb::ScanKnowledgeBase(bytes, places);
  }
  std::vector<TLocationRow> rows;
  // An index outside the scanned places gives a default place, so the row still appears in the
  // list.
  const auto at = [&places](std::int32_t h, std::int32_t k, bool ifTrue) {
    okb::TTextPlace p;
    if (h >= 0 && static_cast<std::size_t>(h) < places.outcomes.size()) {
      const auto& list = ifTrue ? places.outcomes[static_cast<std::size_t>(h)].ifTrue : places.outcomes[static_cast<std::size_t>(h)].ifFalse;
      if (k >= 0 && static_cast<std::size_t>(k) < list.size()) p = list[static_cast<std::size_t>(k)];
    }
    return p;
  };
  // Disagreements come first and carry the warning mark; outcomes and evidences that no case
  // touches follow without a mark.
  for (const okb::TDisagreement& d : found.items) {
    const okb::TTextPlace p = at(d.outcome, d.entry, d.ifTrue);
    const QString text =
        QStringLiteral("«%1», №%2, %3: написано %4, по случаям %5 (случаев: %6, 95 %: %7 … %8) — %9")
            .arg(okb::FromCp1251(texts.outcomes[static_cast<std::size_t>(d.outcome)].name))
            .arg(d.evidence)
            .arg(d.ifTrue ? QStringLiteral("P(E|H)") : QStringLiteral("P(E|не H)"))
            .arg(Probability(d.written))
            .arg(QString::number(d.estimate, 'f', 3))
            .arg(d.cases)
            .arg(QString::number(d.low, 'f', 3), QString::number(d.high, 'f', 3))
            .arg(okb::FromCp1251(texts.evidences[static_cast<std::size_t>(d.evidence)]));
    rows.push_back({p.line, p.column, text, TLocationRow::TMark::Warning});
  }
  for (const std::int32_t h : found.untouchedOutcomes) {
    const okb::TTextPlace p =
        static_cast<std::size_t>(h) < places.outcomes.size() ? places.outcomes[static_cast<std::size_t>(h)].name : okb::TTextPlace{};
    rows.push_back({p.line, p.column,
                    QStringLiteral("Исход «%1» не встречается ни в одном случае")
                        .arg(okb::FromCp1251(texts.outcomes[static_cast<std::size_t>(h)].name)),
                    TLocationRow::TMark::None});
  }
  for (const std::int32_t e : found.untouchedEvidences) {
    const std::int32_t line = static_cast<std::size_t>(e) < places.evidenceLines.size() ? places.evidenceLines[static_cast<std::size_t>(e)] : 0;
    rows.push_back({line, 1,
                    QStringLiteral("Свидетельство №%1 «%2»: ни в одном случае нет ответа на него")
                        .arg(e)
                        .arg(okb::FromCp1251(texts.evidences[static_cast<std::size_t>(e)])),
                    TLocationRow::TMark::None});
  }
  // This row appears only when there are neither disagreements nor untouched outcomes or
  // evidences. It tells how many probabilities were checked, so that an empty result is not taken
  // for a command that did nothing.
  if (rows.empty()) {
    rows.push_back({0, 0,
                    QStringLiteral("Случаи не расходятся ни с одной из %1 вероятностей правил, о которых что-то говорят")
                        .arg(found.checked),
                    TLocationRow::TMark::None});
  }
  DockDisagreements->SetRows(std::move(rows));
  // The title counts the disagreements alone: 4 of them with 2 untouched outcomes make 6 rows
  // under the number 4.
  DockDisagreements->setWindowTitle(QStringLiteral("Расхождения со случаями (%1)").arg(found.items.size()));
  DockDisagreements->show();
  // Showing a dock does not bring its tab to the front, so it is raised as well. The focus and the
  // current first row then let the user go on from the keyboard.
  DockDisagreements->raise();
  DockDisagreements->List()->setFocus();
  if (DockDisagreements->List()->model()->rowCount() > 0) {
    DockDisagreements->List()->setCurrentIndex(DockDisagreements->List()->model()->index(0, 0));
  }
  return true;
}
