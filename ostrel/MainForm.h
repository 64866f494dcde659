// The main window of the consultation program: a thin view over the
// consultation session. It turns commands and widget events into calls on the
// session and the session's state into widgets; the rules of a consultation
// (states, answers, switching, withdrawal, rows, protocol) live in the session.
#pragma once

#include <QMainWindow>
#include <QString>
#include <memory>

#include "Configuration.h"
#include "ConsultationSession.h"
#include "MainActions.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QToolBar;
class QToolButton;
class TAboutBox;
class TExplanationCommands;
class TFormEnterPassword;
class TFormSettings;
class TMainFormCases;
class TRecentFiles;
class TRowListModel;
class TUserDialogs;

class TMainForm : public QMainWindow, private okb::TSessionObserver {
  Q_OBJECT

 public:
  // dialogs must outlive the window; configFolder is the per-user folder of
  // the program's configuration (the window never writes elsewhere on its own).
  TMainForm(TUserDialogs& dialogs, QString configFolder, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The rest of the start-up, once the window exists: loads the knowledge
  // base named by the first of arguments (the command line without the
  // program), if any, then puts the preferences into force.
  void Start(const QStringList& arguments);

  // Opens the knowledge base named by CurrentFileName(); reports every failure
  // itself and returns whether the load failed (a cancelled password prompt
  // counts as a failure, without a message). On success the session already
  // shows the new base; callers then run ShowLoadedKnowledgeBase.
  bool LoadKnowledgeBaseFile();
  // After a successful load: the recent-file bookkeeping and the description's
  // scrolling (the lists, labels and commands follow the session).
  void ShowLoadedKnowledgeBase();

  // The knowledge-base file in use (the open dialog's file name).
  const QString& CurrentFileName() const { return currentFileName_; }
  void SetCurrentFileName(const QString& fileName) { currentFileName_ = fileName; }

  // A control of the window by its object name (its system name: "EditAsk",
  // "ListBoxResult", "MenuFile"...), none when there is no such control of
  // that type. The one door tests and tools drive the window through.
  template <class T = QWidget>
  T* Control(const char* objectName) const {
    return findChild<T*>(QString::fromLatin1(objectName));
  }

  okb::TConsultationSession& Session() { return session_; }
  const okb::TConsultationSession& Session() const { return session_; }
  TMainActions& Actions() { return actions_; }
  TExplanationCommands& Explanations() { return *explanations_; }
  const QString& ConfigFolder() const { return configFolder_; }

  // ---- Configuration, window layout and recent files ----
  // Reads a configuration: the named file, or with an empty name the
  // automatic file (taken only when its autoloading is on). With
  // useKnowledgeBase its knowledge base is reopened when unchanged. Returns
  // whether the file was taken.
  bool LoadConfiguration(bool useKnowledgeBase, const QString& fileName = QString());
  // Writes the named file anew, or with an empty name the automatic file; a
  // failure is reported. Returns whether it was written.
  bool SaveConfiguration(const QString& fileName = QString());
  // What a configuration saved now would hold.
  TConfiguration CurrentConfiguration() const;
  // Window state, bounds and pane sizes as a configuration gives them.
  void ApplyWindowLayout(const TWindowLayout& layout);
  TWindowLayout CurrentWindowLayout() const;
  TRecentFiles& RecentFiles() { return *recentFiles_; }
  TFormSettings& FormSettings() { return *formSettings_; }
  // The pane sizes a layout keeps: the evidence area's height, the query
  // area's height, the result list's and the active list's widths.
  void SetPaneSizes(int questionsHeight, int queryHeight, int resultWidth, int activeWidth);

  // The description as MemoDescription shows it now, one entry per displayed
  // (wrapped) line, in Windows-1251.
  std::vector<std::string> DescriptionDisplayLines() const;
  // The protocol as the save command would write it now.
  std::vector<std::string> ProtocolLines() const;

 signals:
  // A knowledge base was loaded and shown (recent files take it from here).
  void KnowledgeBaseShown(const QString& fileName);

 public slots:
  void ActionLoadKNBExecute();
  void ActionRunExecute();
  void ActionSaveLogExecute();
  void ActionResultsSortAlphExecute();
  void ActionResultsSortPExecute();
  void ActionUndoExecute();
  void ActionHelpAboutExecute();
  void ActionHelpUserGuideExecute();
  void ActionFileExitExecute();
  void ActionSettingsExecute();
  void ActionLoadCFGExecute();
  void ActionSaveCFGExecute();
  void ActionResetMainFormExecute();
  void ActionPToKExecute();

  void BitBtnEnterClick();
  void ActionSkipExecute();
  void BitBtnDeactiveClick();
  void BitBtnActiveClick();
  void BitBtnActiveSelAllClick();
  void BitBtnNonactiveSelAllClick();
  void RadioGroupActiveSortClick();
  void RadioGroupNonactiveSortClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SessionChanged(unsigned changes) override;
  // Runs when the session says the next evidence is due, queued with a zero
  // timer after the command that made it due, so the window never polls.
  void ApplicationIdle();
  void FirstIdle();
  void HistoryClick(const QString& fileName);
  void ApplyPaneSizes();
  // The screen the window is on, or the primary one.
  QRect ScreenArea() const;
  class TConfigurationTarget;

  void CreateLayout();
  void CreateMenus();
  void CreateToolBar();
  QWidget* CreateConsultationArea();
  QWidget* CreateAnswerArea();
  QWidget* CreateEvidenceArea();
  QWidget* CreateEvidenceColumn();
  // Widens the evidence column so that the counts of a base of this many
  // evidences show whole; it never narrows.
  void FitEvidenceColumn(std::int32_t evidences);
  QListView* CreateList(const char* name, const QString& hint, TRowListModel*& model, int kind,
                        bool multiple);

  void AlignResultSortGroup();
  void ShowControls();
  void ShowResults();
  void ShowProcessed();
  void ShowKnowledgeBase();
  void Fail(const QString& text);
  bool WriteProtocol(const QString& fileName, const std::string& bytes);

  TUserDialogs& dialogs_;
  QString configFolder_;
  okb::TConsultationSession session_;
  TMainActions actions_;
  std::unique_ptr<TFormEnterPassword> passwordForm_;
  std::unique_ptr<TAboutBox> aboutBox_;
  QString currentFileName_;
  QString logFileName_;
  bool firstIdle_ = true;
  bool starting_ = false;
  bool shown_ = false;
  TRecentFiles* recentFiles_ = nullptr;
  TExplanationCommands* explanations_ = nullptr;
  TMainFormCases* cases_ = nullptr;
  std::unique_ptr<TFormSettings> formSettings_;
  // Pane sizes waiting for the window's layout to settle.
  TWindowLayout panes_;
  bool showHints_ = true;

 private:
  // Controls, by their system names, which are also their object names:
  // from outside the window they are reached through Control.
  QWidget* Panel5 = nullptr;
  QToolBar* ToolBarButtons = nullptr;
  QLabel* LabelKNBNums = nullptr;
  QPlainTextEdit* MemoDescription = nullptr;
  QSplitter* Splitter1 = nullptr;
  QSplitter* Splitter2 = nullptr;
  QSplitter* Splitter3 = nullptr;
  QSplitter* Splitter4 = nullptr;
  QListView* ListBoxResult = nullptr;
  QListView* ListBoxUsed = nullptr;
  QPlainTextEdit* MemoLog = nullptr;
  QGroupBox* GroupBoxResultsSort = nullptr;
  QRadioButton* RadioButtonResultsSortAlph = nullptr;
  QRadioButton* RadioButtonResultsSortP = nullptr;
  QToolButton* SpeedButtonPToK = nullptr;
  QLabel* LabelAnswerHint1 = nullptr;
  QLabel* LabelAnswerHint2 = nullptr;
  QLineEdit* EditAsk = nullptr;
  QPushButton* BitBtnEnter = nullptr;
  QWidget* PanelQuestions = nullptr;
  QListView* ListBoxActive = nullptr;
  QListView* ListBoxNonactive = nullptr;
  QWidget* Panel6 = nullptr;
  QLabel* LabelActiveNum = nullptr;
  QLabel* LabelNonactiveNum = nullptr;
  QPushButton* BitBtnActiveSelAll = nullptr;
  QPushButton* BitBtnNonactiveSelAll = nullptr;
  QPushButton* BitBtnDeactive = nullptr;
  QPushButton* BitBtnActive = nullptr;
  QGroupBox* RadioGroupActiveSort = nullptr;
  QGroupBox* RadioGroupNonactiveSort = nullptr;
  QButtonGroup* activeSortButtons = nullptr;
  QButtonGroup* nonactiveSortButtons = nullptr;
  QMenu* MenuFile = nullptr;
  QMenu* MenuConsultation = nullptr;
  QMenu* MenuSettings = nullptr;
  QMenu* MenuHelp = nullptr;
  // The recent-file entries and their closing separator (hidden at start).
  QAction* History[4] = {};
  QAction* HistoryEnd = nullptr;

  TRowListModel* resultModel_ = nullptr;
  TRowListModel* usedModel_ = nullptr;
  TRowListModel* activeModel_ = nullptr;
  TRowListModel* nonactiveModel_ = nullptr;
};
