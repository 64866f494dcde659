// The query area's height follows the asked evidence: a text that wraps in a
// narrow window gets the lines it needs, so the question is read whole
// however small the window is made.
#pragma once

class QPlainTextEdit;

namespace okb {

// Keeps edit's minimum height at the lines its text takes at its present
// width, no fewer than minLines and no more than maxLines (beyond them it
// scrolls). Follows every change of the text and of the width.
void KeepTextLinesShown(QPlainTextEdit* edit, int minLines, int maxLines);

}  // namespace okb
