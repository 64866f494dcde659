// The commands of the consultation window: every action with its caption,
// hint, shortcut and image, the ten images of the window's image list, and
// the glyphs of the evidence buttons. Menus, tool bar and buttons show these
// actions; the window connects their handlers.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

class QAction;
class QObject;

struct TMainActions {
  // Creates the actions as children of owner, with their start states.
  explicit TMainActions(QObject* owner);

  QAction* ActionLoadKNB;
  QAction* ActionRun;
  QAction* ActionSaveLog;
  QAction* ActionResultsSortAlph;
  QAction* ActionResultsSortP;
  QAction* ActionUndo;
  QAction* ActionHelpAbout;
  QAction* ActionHelpUserGuide;
  QAction* ActionFileExit;
  QAction* ActionSettings;
  QAction* ActionLoadCFG;
  QAction* ActionSaveCFG;
  QAction* ActionResetMainForm;
  QAction* ActionPToK;
  // Ours: "Пропустить вопрос", the asked evidence switched off unanswered.
  QAction* ActionSkip;

  // Every action, in the order of the table above.
  std::vector<QAction*> All() const;
};

// The images of the window's image list, by their numbers.
enum TMainImage : int {
  kImageLoadKNB = 0,
  kImageRun = 1,
  kImageReset = 2,
  kImageSaveLog = 3,
  kImageLoadCFG = 4,
  kImageSaveCFG = 5,
  kImageSettings = 6,
  kImageUserGuide = 7,
  kImageUndo = 8,
  kImagePToK = 9,
};
QIcon MainImage(int image);
// Glyphs of BitBtnDeactive and BitBtnActive.
QIcon DeactivateGlyph();
QIcon ActivateGlyph();

// Sets caption, hint (tool tip and status tip) of an action; a hint that is
// empty leaves both tips empty.
void SetActionTexts(QAction* action, const QString& caption, const QString& hint);
