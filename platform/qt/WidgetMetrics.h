// Sizes taken from the fonts in use rather than from fixed pixels: the
// programs' design sizes were made for a smaller font than the system's
// sans, and a text cut at its end reads as a fault.
#pragma once

class QMessageBox;
class QPlainTextEdit;
class QWidget;
class QString;

namespace okb {

// The outer height at which a text control shows exactly this many whole
// lines of its font (its frame and the document's top margin included);
// lines beyond them are scrolled to, never shown in part.
int PlainTextHeightForLines(QPlainTextEdit* edit, int lines);

// Raises the window's minimum width to what its layout needs in its fonts,
// so that no label of it is cut at the smallest width; the design minimum
// stays where it is larger.
void KeepMinimumWidthForLayout(QWidget* window, int designWidth);

// Widens a message box so that its caption shows whole in a window title
// (the window manager draws captions bold, beside an icon and three
// buttons); a box made for a short text is otherwise narrower than its caption.
void WidenForCaption(QMessageBox& box);

// A width at which a line edit shows the given text whole, frame included.
int LineEditWidthFor(const QWidget* edit, const QString& text);

}  // namespace okb
