// The main window's preferences, configuration files, window layout and
// recent files: the commands of the "&Настройки" menu and the configuration
// items of the "&Файл" menu, the automatic configuration at start and close.
// The file format itself lives in preferences/Configuration.
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include "FormSettings.h"
#include "ListRows.h"
#include "MainForm.h"
#include "RecentFiles.h"
#include "UserDialogs.h"

namespace {

const QString kConfigurationFilter = QStringLiteral("Файлы конфигурации (*.cfg)");

}  // namespace

// What a configuration load changes in the window.
class TMainForm::TConfigurationTarget : public okb::TConfigurationHost {
 public:
  explicit TConfigurationTarget(TMainForm& window) : w_(window) {}

  void SetPreferences(const TPreferences& preferences) override { w_.session_.SetPreferences(preferences); }
  void SetWindowLayout(const TWindowLayout& layout) override { w_.ApplyWindowLayout(layout); }
  // The session and the buttons are set together because CurrentConfiguration reads the sort modes
  // back from the buttons: a button left behind would put the old mode into the next saved file.
  void SetSortModes(const TSortModes& modes) override {
    w_.session_.SetResultSortMode(modes.resultSortMode);
    w_.session_.SetActiveSortMode(modes.activeSortMode);
    w_.session_.SetDisabledSortMode(modes.disabledSortMode);
    const bool byName = modes.resultSortMode == okb::kSortByName;
    (byName ? w_.RadioButtonResultsSortAlph : w_.RadioButtonResultsSortP)->setChecked(true);
    // In both button groups id 0 is sorting by name and id 1 by value; CurrentConfiguration relies
    // on the same ids.
    w_.activeSortButtons->button(modes.activeSortMode == okb::kSortByName ? 0 : 1)->setChecked(true);
    w_.nonactiveSortButtons->button(modes.disabledSortMode == okb::kSortByName ? 0 : 1)->setChecked(true);
  }
  void SetHistory(const QStringList& history) override { w_.recentFiles_->SetHistory(history); }
  void SetCurrentKnowledgeBaseName(const QString& fileName) override { w_.SetCurrentFileName(fileName); }
  // The window's load answers whether it failed.
  bool LoadKnowledgeBaseFile() override { return !w_.LoadKnowledgeBaseFile(); }
  void SwitchOffEvidences(const std::vector<int>& numbers) override { w_.session_.SwitchOffNumbers(numbers); }
  void ShowLoadedKnowledgeBase() override { w_.ShowLoadedKnowledgeBase(); }
  void ApplyPreferences() override { w_.session_.ApplyPreferences(); }

 private:
  TMainForm& w_;
};

// An empty fileName stands for the automatic configuration in configFolder_. Without that folder
// the answer is false and nothing in the window changes.
bool TMainForm::LoadConfiguration(bool useKnowledgeBase, const QString& fileName) {
  const bool automatic = fileName.isEmpty();
  if (automatic && configFolder_.isEmpty()) return false;
  const QString path = automatic ? okb::AutosaveFileName(configFolder_) : fileName;
  TConfigurationTarget target(*this);
  return okb::LoadConfiguration(target, path, automatic, useKnowledgeBase);
}

bool TMainForm::SaveConfiguration(const QString& fileName) {
  const bool automatic = fileName.isEmpty();
  // Never the working directory: without its folder the automatic file is not written.
  if (automatic && configFolder_.isEmpty()) return false;
  if (automatic) QDir().mkpath(configFolder_);
  const QString path = automatic ? okb::AutosaveFileName(configFolder_) : fileName;
  return okb::SaveConfigurationReporting(dialogs_, this, path, automatic, CurrentConfiguration());
}

// Gathers session, buttons and panes into one value without changing the window. With no button of
// a group checked, checkedId() is -1, which is stored as sorting by value.
TConfiguration TMainForm::CurrentConfiguration() const {
  TConfiguration c;
  c.preferences = session_.Preferences();
  c.layout = CurrentWindowLayout();
  c.sortModes.resultSortMode = RadioButtonResultsSortAlph->isChecked() ? okb::kSortByName : okb::kSortByValue;
  c.sortModes.activeSortMode = activeSortButtons->checkedId() == 0 ? okb::kSortByName : okb::kSortByValue;
  c.sortModes.disabledSortMode = nonactiveSortButtons->checkedId() == 0 ? okb::kSortByName : okb::kSortByValue;
  c.history = recentFiles_->History();
  // The base is stored only when one is loaded and the knbToCFG preference is on; otherwise
  // c.knowledgeBase keeps its default.
  if (session_.KnowledgeBaseLoaded() && session_.Preferences().knbToCFG) {
    TKnowledgeBaseState kb;
    // The base whose evidences are stored, even when a later load of
    // another name failed and left that name current.
    kb.fileName = QFile::decodeName(session_.FileName().c_str());
    const std::vector<std::int32_t> numbers = session_.SwitchedOffNumbers();
    kb.disabledNumbers.assign(numbers.begin(), numbers.end());
    c.knowledgeBase = std::move(kb);
  }
  return c;
}

// Starts from a copy of panes_, so before the first showing the stored pane sizes are passed on
// instead of measured ones.
TWindowLayout TMainForm::CurrentWindowLayout() const {
  TWindowLayout l = panes_;
  l.maximized = isMaximized();
  l.left = x();
  l.top = y();
  l.width = width();
  l.height = height();
  // Before the first showing the panes have no sizes of their own yet.
  if (shown_) {
    l.questionsHeight = PanelQuestions->height();
    l.logHeight = MemoLog->height();
    l.resultWidth = ListBoxResult->width();
    l.activeWidth = ListBoxActive->width();
  }
  return l;
}

// The order matters: maximizing is undone first, so that size and position go to the normal
// window, and is applied again last, so that restoring the window later returns to them.
void TMainForm::ApplyWindowLayout(const TWindowLayout& layout) {
  // showNormal() and showMaximized() would make a hidden window appear, so for a hidden one only
  // the state flag is changed.
  const bool visible = isVisible();
  if (isMaximized()) {
    if (visible) showNormal();
    else setWindowState(windowState() & ~Qt::WindowMaximized);
  }
  resize(layout.width, layout.height);
  // After start the stored position is used; during start a window already shown is centred, and
  // one not yet shown is only resized.
  if (!starting_) {
    move(layout.left, layout.top);
  } else if (shown_) {
    // At start the stored size counts and the position does not.
    move(ScreenArea().topLeft() + okb::CentredOnScreen(ScreenArea().size(), frameGeometry().size()));
  }
  if (layout.maximized) {
    if (visible) showMaximized();
    else setWindowState(windowState() | Qt::WindowMaximized);
  }
  // panes_ must be set before ApplyPaneSizes, which reads its sizes from there. If another layout
  // arrives before the delayed call runs, that call uses the newer sizes.
  panes_ = layout;
  ApplyPaneSizes();
  // Again once the new window size has reached the splitters.
  QTimer::singleShot(0, this, &TMainForm::ApplyPaneSizes);
}

void TMainForm::ApplyPaneSizes() {
  SetPaneSizes(panes_.questionsHeight, panes_.logHeight, panes_.resultWidth, panes_.activeWidth);
}

// The available area leaves out taskbars and need not begin at (0, 0), so callers add its top left
// corner. The fixed rectangle serves when there is no screen at all.
QRect TMainForm::ScreenArea() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TMainForm::HistoryClick(const QString& fileName) {
  // The chosen name stays current also when the load fails.
  currentFileName_ = fileName;
  // LoadKnowledgeBaseFile() answers true on failure, so the base is shown only after a successful
  // load.
  if (!LoadKnowledgeBaseFile()) ShowLoadedKnowledgeBase();
}

void TMainForm::ActionSettingsExecute() {
  // The dialog gets a copy, and the session takes it over only when Execute answers true.
  TPreferences preferences = session_.Preferences();
  if (formSettings_->Execute(preferences)) session_.SetPreferences(preferences);
}

void TMainForm::ActionLoadCFGExecute() {
  TFileRequest request;
  request.caption = QStringLiteral("Загрузка конфигурации");
  request.filter = kConfigurationFilter;
  const QString chosen = dialogs_.OpenFileName(this, request);
  if (chosen.isEmpty()) return;
  LoadConfiguration(true, chosen);
}

void TMainForm::ActionSaveCFGExecute() {
  TFileRequest request;
  request.caption = QStringLiteral("Сохранение конфигурации");
  request.filter = kConfigurationFilter;
  request.defaultSuffix = QStringLiteral("cfg");
  if (!currentFileName_.isEmpty()) {
    const QFileInfo base(currentFileName_);
    request.directory = base.absolutePath();
    // completeBaseName() drops only the last suffix: "rules.v2.dat" proposes "rules.v2" in the
    // base's folder.
    request.selectedFile = QDir(base.absolutePath()).filePath(base.completeBaseName());
  }
  QString fileName = dialogs_.SaveFileName(this, request);
  if (fileName.isEmpty()) return;
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".cfg");
  SaveConfiguration(fileName);
}

void TMainForm::ActionResetMainFormExecute() {
  const QRect area = ScreenArea();
  TWindowLayout layout = okb::DefaultWindowLayout(area.size());
  // DefaultWindowLayout is given only a size, so its position counts from the area's corner: in an
  // area starting at x = 1920 a left of 100 becomes 2020.
  layout.left += area.left();
  layout.top += area.top();
  const bool wasStarting = starting_;
  // ApplyWindowLayout ignores the stored position while starting_ is set. Clearing it for this one
  // call lets the reset move the window too.
  starting_ = false;
  ApplyWindowLayout(layout);
  starting_ = wasStarting;
}
