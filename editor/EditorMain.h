// The knowledge-base editor's main window: the text, the two password
// entries and the file commands (load, save, close). The check lives in
// KnowledgeBaseCheck, find and replace in TTextSearch, the live check, the
// warnings and the evidence lookup in TEditorAssist.
#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <string>

#include "KnowledgeBaseDocument.h"
#include "Ostrel.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class TAboutBox;
class TCaseLearningMenu;
class TEditorAssist;
class TEditorNavigation;
class TFormEnterPassword;
class TTextSearch;
class TUserDialogs;

class TFormEditor : public QMainWindow {
  Q_OBJECT

 public:
  // dialogs must outlive the window; every question goes through it.
  // settingsFolder keeps the editor's own settings (empty: none are kept).
  explicit TFormEditor(TUserDialogs& dialogs, QWidget* parent = nullptr, const QString& settingsFolder = QString());
  ~TFormEditor() override;

  // Steps of the load command after the file was chosen: reads name for
  // editing (asking for its edit password when protected); the text is
  // replaced only on success. Also used for a file named at start.
  void LoadFile(const QString& name);

  // The file name the next load or save dialog proposes.
  QString FileName() const;

  // Puts the caret at the 1-based line and column with an empty selection
  // and gives the text the focus; a column past the line's end stands at its
  // end, a line past the text's end at the text's end.
  void PlaceCaret(std::int32_t line, std::int32_t column);

  // The last save command wrote its file.
  bool SaveSucceeded = true;

  QToolBar* ToolBar1;
  QLabel* LabelInfo;
  QFrame* Panel3;
  QLabel* Label2;
  QLineEdit* MaskEditEdit;
  QFrame* Bevel1;
  QLabel* Label3;
  QLineEdit* MaskEditOpen;
  QPlainTextEdit* RichEditKNBText;
  QMenu* PopupMenuEdit;

  QAction* ActionLoadKNB;
  QAction* ActionSaveKNB;
  // Saves to the file the text came from, without the dialog (Ctrl+S).
  QAction* ActionQuickSave;
  QAction* ActionCheckKNB;
  QAction* ActionUserGuide;
  QAction* EditCopy;
  QAction* EditCut;
  QAction* EditDelete;
  QAction* EditPaste;
  QAction* EditSelectAll;
  QAction* EditUndo;
  QAction* EditRedo;
  QAction* EditFind;
  QAction* EditReplace;
  QAction* ActionClose;
  QAction* HelpAbout1;

  TTextSearch* Search;
  // Go to line and back after a jump.
  TEditorNavigation* Navigation;
  // The file's name and whether the text is modified, in the status bar.
  QLabel* LabelFile;
  // The live check, the warnings, the colouring and the evidence lookup.
  TEditorAssist* Assist;
  // The "Случаи" menu: learning from cases and the rules they disagree with.
  TCaseLearningMenu* Cases;
  TAboutBox* AboutBox;
  TFormEnterPassword* PasswordForm;

  // The text's document: its file, form and rules (tests read its check's engine).
  const okb::TKnowledgeBaseDocument& Document() const { return document_; }

 public slots:
  void ActionLoadKNBExecute();
  void ActionSaveKNBExecute();
  void ActionQuickSaveExecute();
  void ActionCheckKNBExecute();
  void ActionUserGuideExecute();
  void HelpAbout1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The tool bar belongs to the window: no menu to hide it.
  QMenu* createPopupMenu() override { return nullptr; }

 private:
  void CreateActions();
  void CreateMenus();
  void CreateControls();

  // True when the window may close (the modified-text question answered).
  bool FormCloseQuery();
  void ShowError(const QString& text);
  // How the document asks and tells the user: through dialogs_.
  okb::TDocumentDialogs DocumentDialogs();

  // The control the standard edit actions act on: a password entry when it
  // has the focus, otherwise the text.
  QWidget* EditTarget() const;
  void EditCopyExecute();
  void EditCutExecute();
  void EditDeleteExecute();
  void EditPasteExecute();
  void EditSelectAllExecute();
  void EditUndoExecute();

  void UpdateCaretLabel();
  void UpdateEditActions();
  void UpdateCheckAction();
  void UpdateFileLabel();
  void EditRedoExecute();
  // The save command: the document decides, from the text and the entries;
  // quick saves into its file without the dialog while that file exists.
  void SaveText(bool quick);
  // The text as the document takes it: its bytes, or where they fail.
  void GatherText(okb::TSaveInput& input) const;

  TUserDialogs& dialogs_;
  // The text's file, its form and the rules of loading and saving it.
  okb::TKnowledgeBaseDocument document_;
  bool textCanUndo_ = false;
  bool textCanRedo_ = false;
  bool textHasSelection_ = false;
};
