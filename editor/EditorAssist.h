// What helps the author write a base in the editor's window, beside the
// commands of the text: the live check with its fault in the text and the
// status bar, the "Замечания" list, the colouring switch, the evidence
// lookup commands and the outcomes that use an evidence, and the settings
// these keep. The window creates it once and hands it its text control.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QAction;
class QLabel;
class QMainWindow;
class QMenu;
class QPoint;
class TFormEditor;
class TKnowledgeBaseEdit;
class TLocationDock;

namespace okb {
class TLiveCheck;
struct TLiveCheckResult;
}  // namespace okb

class TEditorAssist : public QObject {
  Q_OBJECT

 public:
  // window owns this object and its text control, a TKnowledgeBaseEdit;
  // settingsFolder keeps the settings (empty: none are kept).
  TEditorAssist(TFormEditor* window, TKnowledgeBaseEdit* edit, const QString& settingsFolder);
  ~TEditorAssist() override;

  okb::TLiveCheck& LiveCheck() const { return *liveCheck_; }

  QAction* ActionColouring;
  // Checked: saving a text the loader refuses asks first.
  QAction* ActionCheckBeforeSaving;
  QAction* ActionGoToEvidence;
  QAction* ActionEvidenceUses;
  QLabel* LabelCheck;
  TLocationDock* DockWarnings;
  TLocationDock* DockEvidenceUses;

  // The outcomes whose rules name the evidence of the caret's line (or of
  // the rule field at the caret) in the uses list; false when the caret
  // names no evidence.
  bool ActionEvidenceUsesExecute();
  // The window replaced the whole text (a load): lists of the old one go.
  void TextReplaced();
  bool ActionGoToEvidenceExecute();

  // The text's context menu at at (viewport coordinates): the commands of
  // editMenu, then the lookup commands for the place clicked.
  void ShowContextMenu(QMenu* editMenu, const QPoint& at);

 private:
  void ShowResult(const okb::TLiveCheckResult& result);
  // The uses list for evidence, shown (show) or refreshed in place.
  void ListEvidenceUses(std::int32_t evidence, bool show);
  void SaveSettings();
  void UpdateDockTabs();

  TFormEditor* window_;
  TKnowledgeBaseEdit* edit_;
  QString settingsFolder_;
  okb::TLiveCheck* liveCheck_;
  // The evidence the uses list is for; -1 when it lists nothing.
  std::int32_t usesEvidence_ = -1;
};
