// Keeps a window's command shortcuts ahead of its text fields: a line edit
// claims the keys of its own editing commands (Ctrl+Z undoes its text, Ctrl+A
// selects it), so a window's command on one of those keys would fire only
// while the focus is elsewhere. A program whose commands act wherever the
// focus is in the window needs them first.
#pragma once

class QWidget;

namespace okb {

// From now on, a key that is the shortcut of one of window's enabled actions
// (QWidget::actions(), looked at when the key comes, so actions added later
// count too) runs that action wherever the focus is in the window, even in a
// field that would take the key itself. Keys of no enabled action are left
// to the field. The filter lives as long as window.
void GiveWindowShortcutsPrecedence(QWidget* window);

}  // namespace okb
