/*
 * Filters the application's key presses so that Enter on the focused, enabled button clicks it and
 * goes no further.
 */
#include "ui/enter_clicks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace mrv::ui {

EnterClicks::EnterClicks(QObject* owner) : QObject(owner) {
    qApp->installEventFilter(this);
}

bool EnterClicks::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || watched != QApplication::focusWidget()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    // Enter on the numeric keypad carries KeypadModifier, so that one is allowed.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    // Repeats from a held key are swallowed without another click.
    if (!key->isAutoRepeat()) button->click();
    return true;
}

}  // namespace mrv::ui
