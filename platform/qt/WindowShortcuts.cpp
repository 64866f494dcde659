/*
 * Filters the application's events so that a key matching an enabled shortcut of a window runs the
 * action, even when the focused field would use the key itself. Each call adds one filter for one
 * window.
 */
#include "WindowShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace okb {

namespace {

class TShortcutPrecedence : public QObject {
 public:
  explicit TShortcutPrecedence(QWidget* window) : QObject(window), window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || window_ == nullptr || widget->window() != window_) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction* action : window_->actions()) {
      // A WidgetShortcut action works only while its own widget has the focus, so it must not take
      // keys from other fields.
      if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut) continue;
      for (const QKeySequence& shortcut : action->shortcuts()) {
        if (shortcut.matches(pressed) == QKeySequence::ExactMatch) {
          // Not taken by the field: the shortcut map then runs the action.
          event->ignore();
          return true;
        }
      }
    }
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace

void GiveWindowShortcutsPrecedence(QWidget* window) {
  // The window owns the filter, and Qt drops a destroyed filter from the application by itself.
  qApp->installEventFilter(new TShortcutPrecedence(window));
}

}  // namespace okb
