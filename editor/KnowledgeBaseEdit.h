// The editor's text control: a plain-text edit that knows the sections of a
// knowledge base. It numbers the lines in a gutter (with each evidence's
// number beside its line), marks the caret's line, colours the text by its
// structure, underlines the fault the live check found, and looks up the
// evidence an outcome's rule names (tooltip, Ctrl+click). None of this
// touches the text, its undo history or its modified flag.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstdint>

namespace okb {
class TTextStructure;
}

class TLineNumberGutter;

class TKnowledgeBaseEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit TKnowledgeBaseEdit(QWidget* parent = nullptr);
  ~TKnowledgeBaseEdit() override;

  okb::TTextStructure& Structure() const { return *structure_; }

  // Colouring by structure on or off (on at start).
  void SetColouring(bool on);
  bool Colouring() const { return colouring_; }

  // Underlines the field at the 1-based line and column (or marks the line)
  // and shows message as its tooltip; an empty message takes the mark away.
  void SetFault(std::int32_t line, std::int32_t column, const QString& message);
  QString FaultMessage() const { return faultMessage_; }

  // The evidence whose number the rule field at the caret (or under pos, in
  // viewport coordinates) names, or -1.
  std::int32_t EvidenceAtCaret() const;
  std::int32_t EvidenceAt(const QPoint& pos) const;
  // The caret to the line of evidence number; false when there is none.
  bool GoToEvidence(std::int32_t number);
  // The text of a tooltip for pos, or an empty string.
  QString ToolTipAt(const QPoint& pos) const;

  // Pastes the clipboard's text; an empty clipboard (or one without text)
  // pastes nothing. Ctrl+V and the paste command both come here: the text
  // control's own paste dereferences an absent clipboard on some desktops.
  void PasteText();

  // For the gutter.
  int GutterWidth() const;
  void PaintGutter(QWidget* gutter, const QRect& area);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ColourVisibleBlocks();
  void ColourBlock(const QTextBlock& block);
  void UpdateGutterWidth();
  void UpdateSelections();
  std::int32_t EvidenceAtCursor(const QTextCursor& cursor) const;

  okb::TTextStructure* structure_;
  TLineNumberGutter* gutter_;
  bool colouring_ = true;
  std::uint64_t colouringGeneration_ = 1;
  QTextCursor fault_;
  QString faultMessage_;
  bool faultLine_ = false;  // the mark covers the whole line
};
